// The microcontroller mailbox driver over the mailbox model: fragments out, packages in, read
// packing and poll.
#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "kshim/control.h"
#include "kshim/devcall.h"
#include "kshim/kernel.h"
#include "sim/mcu_mailbox.h"
#include "sublink/sublink.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

class Sublink : public testing::Test {
 protected:
  void SetUp() override {
    model_.reset(new sim::McuMailboxModel);
    ASSERT_EQ(kshim::Insmod(kshim_module_sublink()), 0);
    fd_ = DevOpen(MCUCOMM_DEVICE, O_RDWR);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) DevClose(fd_);
    if (kshim::ModuleLoaded("sublink")) kshim::Rmmod("sublink");
    model_.reset();
    kshim::ClearBadUserAddresses();
  }

  int Transmit(uint32_t length, const Bytes& data) {
    McuCommPackage p;
    std::memset(&p, 0, sizeof p);
    p.length = length;
    if (!data.empty()) std::memcpy(p.data, data.data(), std::min(data.size(), sizeof p.data));
    return DevIoctl(fd_, MCUCOMM_IOC_TRANSMIT, &p);
  }
  // Delivers a package and waits until the driver has acknowledged all of its fragments.
  void Deliver(const Bytes& data) {
    const uint64_t before = model_->Acknowledged();
    const uint64_t fragments = (data.size() + 13) / 14;
    model_->DeliverPackage(data);
    ASSERT_TRUE(model_->WaitFor([&] { return model_->Acknowledged() >= before + fragments; }));
    FlushTasklets();
  }
  // The handler scheduled the driver's receive tasklet before it acknowledged the last fragment;
  // tasklets run in the order they were scheduled, so once one scheduled now has run, the
  // fragments are joined.
  static void FlushTasklets() {
    struct completion done;
    init_completion(&done);
    struct tasklet_struct marker;
    tasklet_init(&marker, [](unsigned long d) { complete(reinterpret_cast<struct completion*>(d)); },
                 reinterpret_cast<unsigned long>(&done));
    tasklet_schedule(&marker);
    wait_for_completion(&done);
    tasklet_kill(&marker);
  }
  // Waits until poll reports the readiness asked for.
  short Poll(int timeout_ms) {
    struct pollfd p = {fd_, POLLIN | POLLRDNORM, 0};
    return poll(&p, 1, timeout_ms) > 0 ? p.revents : 0;
  }

  std::unique_ptr<sim::McuMailboxModel> model_;
  kshim::KernelLogCapture log_;
  int fd_ = -1;
};

TEST_F(Sublink, PackagesAreCutIntoFragmentsOfFourteenBytes) {
  struct Case {
    uint32_t length;
    std::vector<uint8_t> lengths;  // of the fragments sent
  };
  const Case cases[] = {
      {0, {}},
      {1, {1}},
      {14, {14}},
      {15, {14, 1}},
      {210, {14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14}},
  };
  for (const Case& c : cases) {
    const size_t before = model_->Sent().size();
    const Bytes data = Pattern(c.length, static_cast<uint8_t>(c.length));
    ASSERT_EQ(Transmit(c.length, data), 0) << c.length;
    const std::vector<sim::McuFragment> sent = model_->Sent();
    ASSERT_EQ(sent.size() - before, c.lengths.size()) << c.length;
    Bytes joined;
    for (size_t k = 0; k < c.lengths.size(); k++) {
      const sim::McuFragment& f = sent[before + k];
      EXPECT_EQ(f.count, c.lengths.size()) << c.length;
      EXPECT_EQ(f.number, k + 1) << c.length;
      EXPECT_EQ(f.length, c.lengths[k]) << c.length;
      joined.insert(joined.end(), f.data.begin(), f.data.end());
    }
    EXPECT_EQ(joined, data) << c.length;
  }
}

TEST_F(Sublink, TooLargePackagesAreRefusedWhole) {
  for (uint32_t length : {211u, 224u, 3598u, 0xFFFFFFFFu}) {
    log_.Clear();
    EXPECT_EQ(Transmit(length, Pattern(212, 1)), -1) << length;
    EXPECT_EQ(errno, EINVAL) << length;
    EXPECT_TRUE(log_.Contains("task data is too large! len:")) << length;
  }
  EXPECT_TRUE(model_->Sent().empty());
  // The entries went back: twenty more packages still find room.
  for (int i = 0; i < 25; i++) ASSERT_EQ(Transmit(3, {1, 2, 3}), 0);
  EXPECT_EQ(model_->Sent().size(), 25u);
}

TEST_F(Sublink, UnreadablePackageAndUnknownCode) {
  McuCommPackage p = {};
  kshim::InjectBadUserAddress(&p, sizeof p);
  EXPECT_EQ(DevIoctl(fd_, MCUCOMM_IOC_TRANSMIT, &p), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(DevIoctl(fd_, 0xC0D85F03u, &p), -1);
  EXPECT_EQ(errno, ENOTTY);
}

TEST_F(Sublink, ReceivedFragmentsAreJoinedIntoPackages) {
  const Bytes data = Pattern(200, 3);
  Deliver(data);
  McuCommPackage p;
  ASSERT_EQ(DevIoctl(fd_, MCUCOMM_IOC_RECEIVE, &p), 0);
  EXPECT_EQ(p.length, 200u);
  EXPECT_EQ(Bytes(p.data, p.data + 200), data);
}

TEST_F(Sublink, FragmentsOutsideAPackageAreDropped) {
  // A second fragment with nothing being collected, then a whole one-fragment package.
  sim::McuFragment stray;
  stray.count = 2;
  stray.number = 2;
  stray.length = 3;
  stray.data = {9, 9, 9};
  model_->Deliver(stray);
  ASSERT_TRUE(model_->WaitFor([this] { return model_->Acknowledged() == 1; }));
  Deliver({0x41, 0x42});
  McuCommPackage p;
  ASSERT_EQ(DevIoctl(fd_, MCUCOMM_IOC_RECEIVE, &p), 0);
  EXPECT_EQ(p.length, 2u);
  EXPECT_EQ(p.data[0], 0x41);
  // Nothing else is queued.
  const int fd = DevOpen(MCUCOMM_DEVICE, O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(DevIoctl(fd, MCUCOMM_IOC_RECEIVE, &p), -1);
  EXPECT_EQ(errno, EAGAIN);
  DevClose(fd);
}

TEST_F(Sublink, ReadPacksWholePackagesThatFit) {
  Deliver({1, 2, 3});
  Deliver(Pattern(20, 5));
  Deliver({7});
  // Room for the first two (4 + 21 bytes) but not the third.
  uint8_t buf[30];
  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(DevRead(fd_, buf, 26), 25);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{3, 1, 2, 3}));
  EXPECT_EQ(buf[4], 20);
  EXPECT_EQ(Bytes(buf + 5, buf + 25), Pattern(20, 5));
  EXPECT_EQ(buf[25], 0xEE);
  EXPECT_TRUE(log_.Contains("little buffer, cant read all data!\n"));
  // A buffer too small for the next package returns nothing and keeps it.
  EXPECT_EQ(DevRead(fd_, buf, 1), 0);
  ASSERT_EQ(DevRead(fd_, buf, sizeof buf), 2);
  EXPECT_EQ(Bytes(buf, buf + 2), (Bytes{1, 7}));
}

TEST_F(Sublink, PollReportsQueuedPackages) {
  EXPECT_EQ(Poll(0), 0);
  Deliver(Pattern(15, 1));
  EXPECT_NE(Poll(5000) & POLLIN, 0);
  uint8_t buf[64];
  ASSERT_EQ(DevRead(fd_, buf, sizeof buf), 16);
  EXPECT_EQ(Poll(0), 0);
  // A waiting reader is woken by the last fragment.
  std::thread reader([this] {
    uint8_t b[64];
    EXPECT_EQ(DevRead(fd_, b, sizeof b), 4);
  });
  Deliver({4, 5, 6});
  reader.join();
}

TEST_F(Sublink, NonBlockingReadWithNothingQueued) {
  const int fd = DevOpen(MCUCOMM_DEVICE, O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  uint8_t buf[8];
  EXPECT_EQ(DevRead(fd, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EAGAIN);
  DevClose(fd);
}

TEST_F(Sublink, ConcurrentSendersKeepTheirFragmentsTogether) {
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; t++)
    senders.emplace_back([this, t] {
      for (int i = 0; i < 5; i++) ASSERT_EQ(Transmit(40, Pattern(40, static_cast<uint8_t>(t * 16 + i))), 0);
    });
  for (std::thread& s : senders) s.join();
  const std::vector<sim::McuFragment> sent = model_->Sent();
  ASSERT_EQ(sent.size(), 4u * 5u * 3u);
  for (size_t i = 0; i < sent.size(); i += 3) {
    EXPECT_EQ(sent[i].number, 1);
    EXPECT_EQ(sent[i + 1].number, 2);
    EXPECT_EQ(sent[i + 2].number, 3);
    // The three fragments carry one package.
    Bytes joined = sent[i].data;
    joined.insert(joined.end(), sent[i + 1].data.begin(), sent[i + 1].data.end());
    joined.insert(joined.end(), sent[i + 2].data.begin(), sent[i + 2].data.end());
    EXPECT_EQ(joined, Pattern(40, joined[0])) << i;
  }
}

}  // namespace
