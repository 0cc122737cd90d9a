/*
 * Sets up a simulated demultiplexer board for the section-filter tests and keeps what its filters
 * deliver. Board loads the driver over a model, Init starts the library, StartFilter sets up a
 * filter, and Play pushes a stream through and waits for the board to fall idle. Deliveries come
 * back through the callbacks, which file them by filter id in one map under a mutex, where TakenBy
 * reads them. The remaining helpers build sections or parse raw bytes, so expected results do not
 * depend on the model.
 */
#include "board.h"

#include <cstdio>
#include <cstring>

#include "kshim/control.h"
#include "platform/crc.h"
#include "tvtest/section.h"
#include "sim/board.h"
#include "tsfilter.h"
#include "tvtest/tvtest.h"

namespace tftest {

std::string InsmodArgs(const Pools& p) {
  // Each product is taken in 64 bits, so large pools cannot wrap. The default pools give 0x10000 +
  // 0x8000 + 0x4000 + 0x8000 + 0x2000 = 0x26000.
  uint64_t total = uint64_t(p.large_num) * p.large_size + uint64_t(p.medium_num) * p.medium_size +
                   uint64_t(p.small_num) * p.small_size + uint64_t(p.block4k_num) * p.block4k_size +
                   uint64_t(p.block1k_num) * p.block1k_size;
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "tablefeed_phyaddr=0x%x tablefeed_size=0x%llx SECOutputL_num=%u SECOutputL_size=0x%x "
                "SECOutputM_num=%u SECOutputM_size=0x%x SECOutputS_num=%u SECOutputS_size=0x%x "
                "SECBlock4KFilter_num=%u SECBlock4KFilter_size=0x%x SECBlock1KFilter_num=%u "
                "SECBlock1KFilter_size=0x%x",
                p.base, static_cast<unsigned long long>(total), p.large_num, p.large_size, p.medium_num,
                p.medium_size, p.small_num, p.small_size, p.block4k_num, p.block4k_size, p.block1k_num,
                p.block1k_size);
  return buf;
}

Board::Board(const Pools& pools, uint16_t chip_register) {
  sim::SetChipIdRegister(chip_register);
  model_.reset(new sim::DemuxModel());
  EXPECT_TRUE(model_->Attach());
  EXPECT_EQ(kshim::Insmod(kshim_module_tsfilter(), InsmodArgs(pools)), 0);
  EXPECT_EQ(CorVeltraRegMap(), 0);
  source_.reset(new sim::TsSource(*model_));
}

Board::~Board() {
  // Feeding stops first, so no packet arrives while the library and driver go down. The members
  // then go in reverse order of declaration, source_ before the model_ it was built on.
  source_->Stop();
  Corv_Tablefeed_Exit(0);  // refused when the library is not running
  kshim::Rmmod("tsfilter");
  // The map outlives the board and filter ids repeat on the next one, where old entries would be
  // counted again.
  ClearTaken();
}

int Board::Init() {
  EXPECT_EQ(Corv_Tablefeed_StartTS(0, 0), 0);
  return Corv_Tablefeed_Init(0);
}

bool Board::Settle() {
  return tvtest::WaitFor([this] { return !model_->Busy(); });
}

void Board::Play(const Bytes& ts) {
  source_->Stop();
  source_->SetData(ts);
  ASSERT_TRUE(source_->Start(sim::TsSource::Pace::kConsumed));
  ASSERT_TRUE(source_->WaitFinished(20000));
  source_->Stop();
  ASSERT_TRUE(Settle());
}

// ------------------------------------------------------------------ collecting callbacks

namespace {
std::mutex g_mutex;
std::map<int, Taken> g_taken;
}  // namespace

int CollectCallback(int dev, int id, int event) {
  std::vector<uint8_t> buffer(65536);
  // Reads until the library returns anything but TABLEFEED_OK, so one call can take several
  // sections. The failing read that ends the loop adds the single event count for the call.
  for (;;) {
    uint32_t length = 0, flag = 0;
    int r = event == 1 ? Corv_Tablefeed_GetSecDataInCallback(dev, id, buffer.data(), &length, &flag)
                       : Corv_Tablefeed_GetSecData(dev, id, buffer.data(), &length, &flag);
    std::lock_guard<std::mutex> lock(g_mutex);
    Taken& t = g_taken[id];
    if (r != TABLEFEED_OK) {
      (event == 1 ? t.events1 : t.events2)++;
      return 0;
    }
    (event == 1 ? t.sections : t.halves).emplace_back(buffer.begin(), buffer.begin() + length);
  }
}

int CountCallback(int, int id, int event) {
  std::lock_guard<std::mutex> lock(g_mutex);
  (event == 1 ? g_taken[id].events1 : g_taken[id].events2)++;
  return 0;
}

Taken TakenBy(int id) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_taken[id];
}

size_t SectionsTaken(int id) { return TakenBy(id).sections.size(); }

void ClearTaken() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_taken.clear();
}

// ------------------------------------------------------------------ filters

FilterSpec MatchAll(uint32_t pid, int kind, uint32_t isCycle) {
  FilterSpec s;
  s.kind = kind;
  s.pid = pid;
  s.isCycle = isCycle;
  s.pattern.dontcare = 20;  // compare nothing
  return s;
}

// Bits set in equal must match value. Bits set in not_equal must differ, but one differing bit in
// the whole pattern is enough. The caller sets dontcare separately; it decides whether this index
// is compared.
void SetByte(SecFilterPattern& p, int index, uint8_t value, uint8_t equal, uint8_t not_equal) {
  p.pattern[index] = value;
  p.equalmask[index] = equal;
  p.notequalmask[index] = not_equal;
}

int StartFilter(const FilterSpec& desc) {
  int id = -1;
  int r = Corv_Tablefeed_ReqSecFilter(0, &id, desc.kind);
  EXPECT_EQ(r, TABLEFEED_OK) << "kind " << desc.kind;
  // Only a refused request gives -1. A failure in a later step is recorded and the id is still
  // returned.
  if (r != TABLEFEED_OK) return -1;
  EXPECT_EQ(Corv_Tablefeed_InstallCallback(0, id, desc.callback), TABLEFEED_OK);
  SecFilterSettings settings = {};
  settings.pid = desc.pid;
  settings.tabletype = 15;
  settings.isCycle = desc.isCycle;
  settings.onetimeonly = desc.onetimeonly;
  EXPECT_EQ(Corv_Tablefeed_CombineSecFilter(0, id, &settings, &desc.pattern), TABLEFEED_OK);
  EXPECT_EQ(Corv_Tablefeed_StartSecFilter(0, id), TABLEFEED_OK);
  return id;
}

// ------------------------------------------------------------------ sections and packets

Bytes MakeSection(uint8_t table_id, uint16_t extension, uint8_t version, uint8_t number, size_t body, uint8_t fill,
                  bool crc_ok) {
  return tvtest::LongSection(table_id, extension, version, number, number, tvtest::CountingBytes(body, fill), crc_ok);
}

Bytes SectionOf(const Bytes& d) {
  if (d.size() < 3) return {};
  // The 12-bit length counts what follows byte 2, hence the 3 added: 0xB0 0x31 gives 49 + 3 = 52
  // bytes. Padding after that is cut off.
  size_t length = (((d[1] & 0x0Fu) << 8) | d[2]) + 3;
  if (length > d.size()) return {};
  return Bytes(d.begin(), d.begin() + static_cast<long>(length));
}

// A plain reading of the packets: per PID, the payload unit start and pointer field begin
// sections, continuation packets extend them, 0xFF ends the sections of a packet.
std::map<uint16_t, std::vector<Bytes>> ReferenceSections(const Bytes& ts) {
  struct Partial {
    Bytes bytes;
    bool open = false;
    int last_cc = -1;
  };
  std::map<uint16_t, Partial> partial;
  std::map<uint16_t, std::vector<Bytes>> out;
  auto wanted = [](const Bytes& b) -> size_t { return b.size() < 3 ? 0 : (((b[1] & 0x0Fu) << 8) | b[2]) + 3; };
  // Feeds bytes to an open section; returns how many it took, closing the section when complete.
  auto feed = [&](uint16_t pid, Partial& s, const uint8_t* d, size_t n) {
    size_t used = 0;
    while (used < n && s.open) {
      s.bytes.push_back(d[used++]);
      size_t want = wanted(s.bytes);
      if (want && s.bytes.size() == want) {
        out[pid].push_back(s.bytes);
        s.bytes.clear();
        s.open = false;
      }
    }
    return used;
  };
  for (size_t off = 0; off + 188 <= ts.size(); off += 188) {
    const uint8_t* p = ts.data() + off;
    // Skips packets without the sync byte, with the transport error bit or scrambled. They leave
    // last_cc alone, so the next packet of the PID shows a gap.
    if (p[0] != 0x47 || (p[1] & 0x80) || (p[3] >> 6)) continue;
    uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    int afc = (p[3] >> 4) & 3;
    if (!(afc & 1)) continue;
    Partial& s = partial[pid];
    int cc = p[3] & 0x0F;
    // A gap means lost bytes, so the open section is given up. A repeated counter value is treated
    // the same; 15 is followed by 0.
    if (s.last_cc >= 0 && cc != ((s.last_cc + 1) & 0x0F)) {
      s.open = false;
      s.bytes.clear();
    }
    s.last_cc = cc;
    size_t at = 4 + ((afc & 2) ? 1 + p[4] : 0);
    if (at >= 188) continue;
    const uint8_t* d = p + at;
    size_t n = 188 - at;
    if (!(p[1] & 0x40)) {
      feed(pid, s, d, n);
      continue;
    }
    size_t pointer = d[0];
    d++;
    n--;
    if (pointer > n) continue;
    // These bytes belong to the section left open earlier. If they do not complete it, it is
    // dropped, as a new one begins after them.
    feed(pid, s, d, pointer);
    s.open = false;
    s.bytes.clear();
    d += pointer;
    n -= pointer;
    // Each round opens a section and takes at least one byte, so the loop ends. A section that
    // outlasts the packet stays open for the next one.
    while (n > 0 && d[0] != 0xFF) {
      s.open = true;
      size_t used = feed(pid, s, d, n);
      d += used;
      n -= used;
    }
  }
  return out;
}

std::vector<Bytes> SplitSections(const Bytes& dump) {
  std::vector<Bytes> out;
  size_t at = 0;
  while (at + 3 <= dump.size()) {
    size_t length = (((dump[at + 1] & 0x0Fu) << 8) | dump[at + 2]) + 3;
    if (at + length > dump.size()) break;
    out.emplace_back(dump.begin() + static_cast<long>(at), dump.begin() + static_cast<long>(at + length));
    at += length;
  }
  return out;
}

}  // namespace tftest
