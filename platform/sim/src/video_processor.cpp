// The video processor's paged registers: physical pages, bank selects, index ports, scripted reads,
// acknowledge bits and the access log.
#include "sim/video_processor.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "sim/regbus.h"

namespace sim {

namespace {

// Turns accesses to a 0x1000-byte physical window into accesses of logical pages and registers.
// The bus handlers split an access into bytes, WriteByte and ReadByte use the layout table to tell
// select, index, data and direct registers apart, and Store and Load apply masks, scripts and
// hooks to one byte array. Bank selects and port indexes live in that same array, so they must be
// written before the access that depends on them. Get and Set reach the array directly, without
// masks, scripts, hooks or logging. One mutex guards the registers, scripts, hooks and log.
constexpr uint8_t kNone = 0xFF;

// Registers [first, last] of a physical page show one of up to four banks, chosen by the bits
// `mask` of register `select` (bank = value & mask; kNone: the page's plain registers).
struct BankedRange {
  uint8_t first, last;
  uint8_t select, mask;
  // Indexed by the masked select value, so `mask` must not exceed 3. A kNone entry falls back to
  // the plain page.
  uint8_t pages[4];
};

// An index port; `select` kNone when it needs no bank, else bank `bank` of (select & mask).
struct PortView {
  uint8_t index, data;
  uint8_t select, mask, bank;
  uint8_t page;
};

struct PhysicalPage {
  uint32_t offset;  // from kPagesPhys
  uint8_t plain;    // the logical page of the registers outside banks and ports
  std::vector<BankedRange> banked;
  std::vector<PortView> ports;
};

std::vector<PhysicalPage> MakeLayout() {
  std::vector<PhysicalPage> pages;
  // Select 0x01 (page 0 shares these registers).
  PhysicalPage p1{0x000, 1, {}, {}};
  // With bit 0 of register 0x00 clear, registers 0x01 to 0xBF are page 3; with it set they are
  // page 0.
  p1.banked.push_back({0x01, 0xBF, 0x00, 0x01, {3, 0, kNone, kNone}});
  // Entries may share an index register: 0x01/0x02 reaches page 14 in bank 1 and page 15 in bank
  // 0. The index is latched once, in the plain page, so it survives a bank change.
  p1.ports = {
      {0x01, 0x02, 0x00, 0x01, 1, 14}, {0x01, 0x02, 0x00, 0x01, 0, 15}, {0x03, 0x04, 0x00, 0x01, 1, 17},
      {0x03, 0x04, 0x00, 0x01, 0, 18}, {0x65, 0x66, 0x00, 0x01, 1, 19}, {0x67, 0x68, kNone, 0, 0, 20},
      {0x69, 0x6A, 0x00, 0x01, 1, 21}, {0x6C, 0x6D, kNone, 0, 0, 22},   {0x6E, 0x6F, 0x00, 0x01, 1, 23},
      {0x6E, 0x6F, 0x00, 0x01, 0, 24}, {0x7E, 0x7F, kNone, 0, 0, 25},   {0x90, 0x91, 0x00, 0x01, 1, 26},
      {0x90, 0x91, 0x00, 0x01, 0, 27}, {0x8E, 0x8F, 0x00, 0x01, 1, 35}, {0x99, 0x9A, 0x00, 0x01, 1, 39},
      {0x70, 0x71, kNone, 0, 0, 49},   {0x72, 0x73, kNone, 0, 0, 50},
  };
  pages.push_back(p1);
  pages.push_back({0x100, 2, {}, {}});
  // Select 0x04: plane banks and the picture-processing ports.
  PhysicalPage p4{0x200, 4, {}, {}};
  // The range is split around 0x2E because the select register itself must stay the same in all
  // four banks.
  p4.banked.push_back({0x00, 0x2D, 0x2E, 0x03, {7, 9, 10, 11}});
  p4.banked.push_back({0x2F, 0x2F, 0x2E, 0x03, {7, 9, 10, 11}});
  p4.banked.push_back({0x41, 0x7C, 0x40, 0x01, {6, 5, kNone, kNone}});
  p4.ports = {
      {0x6B, 0x6C, 0x40, 0x01, 1, 28}, {0x6B, 0x6C, 0x40, 0x01, 0, 29}, {0x79, 0x7A, 0x40, 0x01, 1, 30},
      {0x79, 0x7A, 0x40, 0x01, 0, 31}, {0x7E, 0x7F, kNone, 0, 0, 33},   {0x34, 0x35, kNone, 0, 0, 38},
      {0x30, 0x31, kNone, 0, 0, 40},   {0x32, 0x33, kNone, 0, 0, 41},   {0x36, 0x37, kNone, 0, 0, 42},
  };
  pages.push_back(p4);
  // Select 0x08: the analog decoder's banks.
  PhysicalPage p8{0x300, 8, {}, {}};
  p8.banked.push_back({0x00, 0xDE, 0xDF, 0x03, {13, 12, 51, kNone}});
  pages.push_back(p8);
  pages.push_back({0x400, 16, {}, {}});
  pages.push_back({0x500, 32, {}, {{0x00, 0x01, kNone, 0, 0, 34}}});
  // For the first two ports the data register 0x80 lies below the index 0x83, so no ascending
  // multi-byte write can set the index and then the data.
  pages.push_back({0x600,
                   52,
                   {},
                   {{0x83, 0x80, 0x82, 0x01, 0, 43},
                    {0x83, 0x80, 0x82, 0x01, 1, 44},
                    {0xA0, 0xA1, kNone, 0, 0, 45},
                    {0xA2, 0xA3, kNone, 0, 0, 46},
                    {0xA6, 0xA7, kNone, 0, 0, 47},
                    {0xA8, 0xA9, kNone, 0, 0, 48},
                    {0xAA, 0xAB, kNone, 0, 0, 58},
                    {0xAC, 0xAD, kNone, 0, 0, 59},
                    {0xAE, 0xAF, kNone, 0, 0, 60},
                    {0xB0, 0xB1, kNone, 0, 0, 61},
                    {0xB2, 0xB3, kNone, 0, 0, 62}}});
  pages.push_back({0x700, 53, {}, {}});
  pages.push_back({0xB00, 0x81, {}, {}});
  pages.push_back({0xF00, 0x84, {}, {}});
  return pages;
}

// Logical pages that are other names of the same registers.
uint8_t Storage(uint8_t page) {
  // Registers, scripts, masks and hooks are all keyed by the result, so what is set under page 36
  // also acts on page 21. A key built without this mapping would miss the shared entry.
  switch (page) {
    case 36: return 21;
    case 37: return 33;
    case 54: return 45;
    case 55: return 46;
    case 56: return 47;
    case 57: return 48;
    default: return page;
  }
}

bool IsSelect(const PhysicalPage& p, uint8_t reg) {
  for (const BankedRange& b : p.banked)
    if (b.select == reg) return true;
  for (const PortView& v : p.ports)
    if (v.select == reg) return true;
  return false;
}

}  // namespace

struct VideoProcessorModel::State {
  std::vector<PhysicalPage> layout = MakeLayout();
  std::unique_ptr<RegisterBlock> block;
  std::vector<std::unique_ptr<RegisterBlock>> absolute;
  mutable std::mutex mutex;
  // Everything starts at zero, so bank 0 is selected everywhere until a select register is written
  // or Set.
  std::array<std::array<uint8_t, 256>, 256> regs{};  // by storage page
  std::map<uint16_t, std::deque<uint8_t>> scripts;    // by storage page << 8 | reg
  std::map<uint16_t, uint8_t> acknowledge;
  std::map<uint16_t, uint8_t> keep;
  std::map<uint16_t, ReadHook> hooks;  // by storage page << 8 | reg
  std::vector<Access> log;
  bool logReads = false;

  const PhysicalPage* PageAt(uint32_t offset) const {
    for (const PhysicalPage& p : layout)
      if (p.offset == (offset & 0xF00)) return &p;
    return nullptr;
  }
  // Selects are read from the plain page, which is where WriteByte stores them, so no bank switch
  // can hide them.
  uint8_t Bank(const PhysicalPage& p, uint8_t select, uint8_t mask) const { return regs[p.plain][select] & mask; }

  // The port of a page whose index or data register is `reg`, with the bank selected now (null
  // when `reg` is no port register); `page` is its logical page, kNoPage without its bank.
  const PortView* Port(const PhysicalPage& p, uint8_t reg, bool data, uint8_t* page) const {
    // Remembers a port whose register matches but whose bank is not selected. Register 0x65 of the
    // first page shows the difference: in bank 1 it is the index of page 19, in bank 0 the loop
    // finds no active port and the banked range makes it page 3's own register.
    const PortView* any = nullptr;
    for (const PortView& v : p.ports) {
      if ((data ? v.data : v.index) != reg) continue;
      any = &v;
      if (v.select == kNone || Bank(p, v.select, v.mask) == v.bank) {
        *page = v.page;
        return &v;
      }
    }
    *page = kNoPage;
    // Without its bank a port register inside a banked range is that bank's own register.
    for (const BankedRange& b : p.banked)
      if (reg >= b.first && reg <= b.last) return nullptr;
    return any;
  }

  // Where a direct register of a physical page lives: its logical page.
  uint8_t DirectPage(const PhysicalPage& p, uint8_t reg) const {
    for (const BankedRange& b : p.banked) {
      if (reg < b.first || reg > b.last) continue;
      // With register 0x2E holding 2, register 0x10 of physical page 0x200 is in logical page 10.
      // With 0xDF holding 3 on page 0x300, the entry is kNone and page 8 is used.
      const uint8_t page = b.pages[Bank(p, b.select, b.mask)];
      return page == kNone ? p.plain : page;
    }
    return p.plain;
  }

  // The logical page an access of a port's data register names (21 shows as 36 while its hidden
  // register 0x0B has bit 0 set).
  uint8_t PortName(uint8_t page) const { return page == 21 && (regs[21][0x0B] & 1) ? 36 : page; }

  void Store(uint8_t page, uint8_t reg, uint8_t value) {
    const uint8_t s = Storage(page);
    auto ack = acknowledge.find(uint16_t(s << 8 | reg));
    // Ones written to acknowledge bits clear them, zeros leave them, and other bits are stored as
    // written. With mask 0x0F, old value 0xA5 and 0x31 written, the high half becomes 0x30 and the
    // low half 0x05 & ~0x31 = 0x04, giving 0x34.
    if (ack != acknowledge.end()) value = uint8_t((value & ~ack->second) | (regs[s][reg] & ack->second & ~value));
    auto kept = keep.find(uint16_t(s << 8 | reg));
    // Runs after the acknowledge step and still sees the old register, so a bit in both masks
    // keeps its old value. Continuing the example with keep mask 0x80, 0x34 becomes 0xB4.
    if (kept != keep.end()) value = uint8_t((value & ~kept->second) | (regs[s][reg] & kept->second));
    regs[s][reg] = value;
  }
  uint8_t Load(uint8_t page, uint8_t reg) {
    const uint8_t s = Storage(page);
    auto it = scripts.find(uint16_t(s << 8 | reg));
    // A pending script value wins over a hook and is consumed by the read. It is also stored, so
    // the last one stays in the register when the script runs out and no hook is set.
    if (it != scripts.end() && !it->second.empty()) {
      regs[s][reg] = it->second.front();
      it->second.pop_front();
      return regs[s][reg];
    }
    auto hook = hooks.find(uint16_t(s << 8 | reg));
    if (hook != hooks.end()) {
      // The hook runs with the mutex held, so it must look at registers through `peek`. Calling
      // Get or another locking method from it would lock the same non-recursive mutex again.
      // Peeking consumes no script and runs no other hook.
      const Peek peek = [this](uint8_t p, uint8_t r) { return regs[Storage(p)][r]; };
      regs[s][reg] = hook->second(peek);
    }
    return regs[s][reg];
  }

  void WriteByte(uint32_t offset, uint8_t value) {
    const PhysicalPage* p = PageAt(offset);
    if (!p) {
      block->Store(offset, 1, value);
      return;
    }
    const uint8_t reg = uint8_t(offset);
    uint8_t page = kNoPage;
    // Selects and index registers are tested before direct ones because many index registers also
    // lie inside a banked range, and DirectPage would place them in the bank.
    if (IsSelect(*p, reg)) {
      Store(p->plain, reg, value);
      log.push_back({Kind::kSelect, p->plain, reg, value, false});
    } else if (Port(*p, reg, false, &page)) {
      // The index goes to the plain page, where the data access looks it up, while the log names
      // the logical page the port leads to.
      Store(p->plain, reg, value);
      log.push_back({Kind::kSelect, page, reg, value, false});
    } else if (const PortView* port = Port(*p, reg, true, &page)) {
      const uint8_t index = regs[p->plain][port->index];
      Store(page, index, value);
      // The name is taken after the store, so writing 1 to register 0x0B of page 21 is already
      // logged as page 36, and writing 0 there as page 21.
      log.push_back({Kind::kWrite, PortName(page), index, value, true});
    } else {
      page = DirectPage(*p, reg);
      Store(page, reg, value);
      log.push_back({Kind::kWrite, page, reg, value, false});
    }
  }

  uint8_t ReadByte(uint32_t offset) {
    const PhysicalPage* p = PageAt(offset);
    if (!p) return uint8_t(block->Load(offset, 1));
    const uint8_t reg = uint8_t(offset);
    uint8_t page = kNoPage;
    uint8_t value = 0;
    bool indexed = false;
    uint32_t logged = reg;
    // Reading a select or index register also goes through Load, so scripts and hooks can act on
    // it. It is reported under the plain page, unlike an index write.
    if (IsSelect(*p, reg) || Port(*p, reg, false, &page)) {
      page = p->plain;
      value = Load(page, reg);
    } else if (const PortView* port = Port(*p, reg, true, &page)) {
      const uint8_t index = regs[p->plain][port->index];
      value = Load(page, index);
      page = PortName(page);
      indexed = true;
      logged = index;
    } else {
      page = DirectPage(*p, reg);
      value = Load(page, reg);
    }
    // Scripts advance and hooks run whether or not reads are logged.
    if (logReads) log.push_back({Kind::kRead, page, logged, value, indexed});
    return value;
  }
};

VideoProcessorModel::VideoProcessorModel() : state_(new State) {
  State* s = state_.get();
  s->block.reset(new RegisterBlock("video-processor", kPagesPhys, 0x1000));
  // The handlers keep a raw pointer to the State, which stays at one heap address until the
  // destructor has detached the block.
  s->block->SetWriteHandler(0, 0x1000, [s](uint32_t offset, unsigned width, uint32_t value) {
    std::lock_guard<std::mutex> lock(s->mutex);
    // Bytes go out lowest address first, each with its full effect. A 16-bit write of 0x5512 at
    // 0x7E therefore sets the index to 0x12 and then writes 0x55 to register 0x12 of page 25.
    // Bytes past the window are dropped.
    for (unsigned i = 0; i < width && offset + i < 0x1000; i++) s->WriteByte(offset + i, uint8_t(value >> (8 * i)));
  });
  s->block->SetReadHandler(0, 0x1000, [s](uint32_t offset, unsigned width) {
    std::lock_guard<std::mutex> lock(s->mutex);
    uint32_t value = 0;
    // Each byte is a separate read in ascending order, so a wide read can consume one script value
    // for each register it covers.
    for (unsigned i = 0; i < width && offset + i < 0x1000; i++) value |= uint32_t(s->ReadByte(offset + i)) << (8 * i);
    return value;
  });
  if (!s->block->Attach()) {
    std::fprintf(stderr, "sim: the video processor's pages are held by another model\n");
    std::abort();
  }
}

VideoProcessorModel::~VideoProcessorModel() {
  // Blocks are detached before the State is freed, because their handlers point into it.
  state_->block->Detach();
  for (auto& b : state_->absolute) b->Detach();
}

uint8_t VideoProcessorModel::Get(uint8_t page, uint8_t reg) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Gives the stored byte, which for a scripted or hooked register is the result of the last read
  // or store, not the next one.
  return state_->regs[Storage(page)][reg];
}

void VideoProcessorModel::Set(uint8_t page, uint8_t reg, uint8_t value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Bypasses the acknowledge and keep masks, so a test can raise status bits that a bus write
  // could only clear. Setting a select register this way does switch the bank.
  state_->regs[Storage(page)][reg] = value;
}

void VideoProcessorModel::Script(uint8_t page, uint8_t reg, std::vector<uint8_t> values) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Replaces values still pending for the register; an empty vector cancels the script.
  state_->scripts[uint16_t(Storage(page) << 8 | reg)] = std::deque<uint8_t>(values.begin(), values.end());
}

void VideoProcessorModel::OnRead(uint8_t page, uint8_t reg, ReadHook hook) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  const uint16_t key = uint16_t(Storage(page) << 8 | reg);
  // An empty hook removes the present one, and the register keeps the last value that hook
  // returned.
  if (hook) state_->hooks[key] = std::move(hook);
  else state_->hooks.erase(key);
}

void VideoProcessorModel::AcknowledgeOnWrite(uint8_t page, uint8_t reg, uint8_t bits) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Replaces an earlier mask instead of adding to it; zero bits restore plain writes.
  state_->acknowledge[uint16_t(Storage(page) << 8 | reg)] = bits;
}

void VideoProcessorModel::KeepOnWrite(uint8_t page, uint8_t reg, uint8_t bits) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->keep[uint16_t(Storage(page) << 8 | reg)] = bits;
}

void VideoProcessorModel::WatchAbsolute(uint32_t phys, uint32_t size) {
  State* s = state_.get();
  std::unique_ptr<RegisterBlock> block(new RegisterBlock("video-processor-absolute", phys, size));
  RegisterBlock* b = block.get();
  // Logs the access once with its whole value and width, unlike the paged registers, which log
  // byte by byte. No read handler is set, so reads here leave no log entry even with LogReads on.
  b->SetWriteHandler(0, size, [s, b, phys](uint32_t offset, unsigned width, uint32_t value) {
    std::lock_guard<std::mutex> lock(s->mutex);
    b->Store(offset, width, value);
    s->log.push_back({Kind::kWrite, kAbsolute, phys + offset, value, false, uint8_t(width)});
  });
  if (!b->Attach()) {
    std::fprintf(stderr, "sim: registers at 0x%x are held by another model\n", phys);
    std::abort();
  }
  std::lock_guard<std::mutex> lock(s->mutex);
  // Moving the owner does not move the block, so the pointer `b` held by the handler stays valid.
  s->absolute.push_back(std::move(block));
}

uint32_t VideoProcessorModel::GetAbsolute(uint32_t phys) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (const auto& b : state_->absolute)
    if (phys - b->base() < b->size()) return b->Load(phys - b->base(), 4);
  return ReadPhys(phys, 4);
}

void VideoProcessorModel::SetAbsolute(uint32_t phys, uint32_t value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  for (const auto& b : state_->absolute) {
    if (phys - b->base() >= b->size()) continue;
    // Goes straight to the block's storage, so the write handler does not run and nothing is
    // logged.
    b->Store(phys - b->base(), 4, value);
    return;
  }
  WritePhys(phys, 4, value);
}

std::vector<VideoProcessorModel::Access> VideoProcessorModel::Log() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->log;
}

std::vector<VideoProcessorModel::Access> VideoProcessorModel::Writes() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  std::vector<Access> out;
  for (const Access& a : state_->log)
    if (a.kind == Kind::kWrite) out.push_back(a);
  return out;
}

std::vector<VideoProcessorModel::Access> VideoProcessorModel::Writes(uint8_t page) const {
  std::vector<Access> out;
  // Takes no lock itself, since Writes() locks the mutex and returns a copy. The comparison uses
  // the logged name without Storage: writes to page 21 logged as 36 are found only under 36, and
  // port writes to page 33 are not found under 37.
  for (const Access& a : Writes())
    if (a.page == page) out.push_back(a);
  return out;
}

void VideoProcessorModel::ClearLog() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Registers, scripts, masks and hooks stay as they are.
  state_->log.clear();
}

void VideoProcessorModel::LogReads(bool on) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->logReads = on;
}

std::string VideoProcessorModel::Describe(const Access& a) {
  char text[64];
  const char kind = a.kind == Kind::kWrite ? 'w' : a.kind == Kind::kRead ? 'r' : 's';
  if (a.page == kAbsolute) {
    // The width sets the number of digits: a two-byte write of 0xBEEF gives "w2 0x...=0xBEEF".
    // Entries with width zero use eight digits and show no width.
    if (a.width)
      std::snprintf(text, sizeof text, "%c%u 0x%08X=0x%0*X", kind, unsigned(a.width), a.reg, int(a.width) * 2, a.value);
    else
      std::snprintf(text, sizeof text, "%c 0x%08X=0x%08X", kind, a.reg, a.value);
  } else if (a.indexed) {
    // Brackets mark a register reached through a port, as in "w p25 [0x12]=0x55", while the index
    // write before it reads "s p25 0x7E=0x12".
    std::snprintf(text, sizeof text, "%c p%u [0x%02X]=0x%02X", kind, a.page, a.reg, a.value);
  } else {
    std::snprintf(text, sizeof text, "%c p%u 0x%02X=0x%02X", kind, a.page, a.reg, a.value);
  }
  return text;
}

std::string VideoProcessorModel::Describe(const std::vector<Access>& accesses) {
  std::string out;
  // Each access ends with a newline, the last included, and an empty list gives an empty string.
  for (const Access& a : accesses) out += Describe(a) + "\n";
  return out;
}

}  // namespace sim
