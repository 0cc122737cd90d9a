/*
 * Makes a fresh TCEC for each test, hands it reports and decodes the bytes it writes to the FIFO.
 * Hand copies a report into a packet for HandleMessage; what the component writes in answer waits
 * in the FIFO until Drain splits it into records. Messages and Commands then sort those records by
 * command 111, which carries a CEC message. Reading consumes the bytes, so a test drains between
 * steps to tell their output apart.
 */
#include "cec_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

// The tests make TCEC objects without a component library around them.
ZUNO_NO_MODULE()

namespace cectest {

std::string Describe(const std::vector<Record>& records) {
  std::ostringstream out;
  for (const Record& r : records) {
    out << "[" << r.event;
    if (r.event == 1) {
      out << " cmd " << int(r.command) << ":";
      for (uint8_t b : r.payload) out << " " << std::hex << int(b) << std::dec;
    }
    out << "]";
  }
  return out.str();
}

// O_NONBLOCK lets the open succeed before there is a writer, and lets Bytes stop at an empty FIFO
// instead of waiting for more.
RawReader::RawReader() { fd_ = open(MCUCECTransPipePath(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

RawReader::~RawReader() {
  if (fd_ >= 0) close(fd_);
}

std::vector<uint8_t> RawReader::Bytes() {
  std::vector<uint8_t> bytes;
  uint8_t buffer[4096];
  ssize_t n;
  while (fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  return bytes;
}

std::vector<Record> RawReader::Drain() {
  const std::vector<uint8_t> bytes = Bytes();
  std::vector<Record> records;
  for (size_t i = 0; i < bytes.size();) {
    Record r;
    r.event = bytes[i++];
    if (r.event == 1) {
      EXPECT_LE(i + 28, bytes.size()) << "a frame cut short";
      // EXPECT_LE only records the failure, so this break is what keeps the reads below inside the
      // buffer.
      if (i + 28 > bytes.size()) break;
      const uint8_t* f = &bytes[i];
      EXPECT_EQ(0xF0, f[0]);
      EXPECT_GE(f[1], 1);
      EXPECT_LE(f[1], 25);
      // The length counts the command and its payload: with f[1] = 3 the command is f[2], the
      // payload f[3] and f[4], and the end mark f[5].
      EXPECT_EQ(0xAF, f[2 + f[1]]);
      r.command = f[2];
      r.payload.assign(f + 3, f + 2 + f[1]);
      i += 28;
    }
    records.push_back(r);
  }
  return records;
}

void CecFixture::SetUp() {
  ZunoObj<TCEC>* made = new ZunoObj<TCEC>();
  cec = made;
  api = made;
  api->AddRef();
  reader = new RawReader();
}

void CecFixture::TearDown() {
  delete reader;
  api->Release();
  const std::string path = MCUCECTransPipePath();
  MCUCloseCECTransPipe();
  unlink(path.c_str());
}

int32_t CecFixture::Hand(const sim::CecReport& report) {
  TCECPacket packet;
  static_assert(sizeof packet == 28, "a report is 28 bytes");
  memcpy(&packet, report.data(), sizeof packet);
  return api->HandleMessage(&packet);
}

std::vector<std::vector<uint8_t>> CecFixture::Messages(const std::vector<Record>& records) {
  std::vector<std::vector<uint8_t>> out;
  for (const Record& r : records)
    if (r.event == 1 && r.command == 111) out.push_back(r.payload);
  return out;
}

std::vector<std::vector<uint8_t>> CecFixture::Commands(const std::vector<Record>& records) {
  std::vector<std::vector<uint8_t>> out;
  for (const Record& r : records) {
    if (r.event != 1 || r.command == 111) continue;
    std::vector<uint8_t> c{r.command};
    c.insert(c.end(), r.payload.begin(), r.payload.end());
    out.push_back(c);
  }
  return out;
}

}  // namespace cectest
