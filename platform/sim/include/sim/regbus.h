// The register bus of the simulated board.
//
// Every register access of drivers and user-space code goes through the accessors below. An
// address is a pointer into a mapping of the physical space (sim/physmem.h: the primary mapping that
// ioremap and the Utility register windows hand out, or an alias that a program mapped through a
// driver). When a model has hooked the register there, the model sees the access; otherwise the
// access is a plain (volatile, single) load or store of memory. Addresses outside any mapping of
// the physical space are plain memory accesses too, so code also runs over an ordinary buffer.
//
// Registers are stored in the host's byte order: a 32-bit register at offset o holds bits 0-7 at
// byte o on the PC. Code accesses each register with its own width.
//
// Models describe their registers with a RegisterBlock: a physical range, attached to the bus,
// whose registers are plain storage unless a behaviour is set for them:
//   - write-one-to-clear status: writing 1 to a bit clears it; the model sets bits with SetBits32;
//   - read-only: writes are ignored;
//   - a write handler ("go" registers, command ports): the handler runs instead of the store and
//     decides what is stored (Store) and what happens;
//   - a read handler (data ports, live counters): the handler's value is returned instead of the
//     stored one.
// Handlers run on the thread of the accessing code, with no bus lock a model could deadlock on,
// except that a handler must not attach or detach blocks. Inside a handler the model uses
// Load/Store/SetBits32/ClearBits32 on its own block, not the bus accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// --- accessors ---
uint8_t Read8(const volatile void* address);
uint16_t Read16(const volatile void* address);
uint32_t Read32(const volatile void* address);
void Write8(volatile void* address, uint8_t value);
void Write16(volatile void* address, uint16_t value);
void Write32(volatile void* address, uint32_t value);
// Width 1, 2 or 4; other widths read 0 and write nothing.
uint32_t ReadWidth(const volatile void* address, unsigned width);
void WriteWidth(volatile void* address, unsigned width, uint32_t value);
// `count` 32-bit words written one after another to the one register at `address` (a data port),
// as `count` calls of Write32 would write them, in one pass: the bus finds the register once and
// a model that takes runs (RegisterBlock::BusWriteRep32) consumes them in one go.
void WriteRep32(volatile void* address, const uint32_t* values, size_t count);
// By physical address (drivers' fixed registers, tests).
uint32_t ReadPhys(uint32_t phys, unsigned width);
void WritePhys(uint32_t phys, unsigned width, uint32_t value);

// --- hooked register blocks ---
class RegisterBlock {
 public:
  using WriteHandler = std::function<void(uint32_t offset, unsigned width, uint32_t value)>;
  using ReadHandler = std::function<uint32_t(uint32_t offset, unsigned width)>;

  // A block over [phys_base, phys_base + size) of the physical space; not attached yet.
  RegisterBlock(std::string name, uint32_t phys_base, uint32_t size);
  virtual ~RegisterBlock();  // detaches
  RegisterBlock(const RegisterBlock&) = delete;
  RegisterBlock& operator=(const RegisterBlock&) = delete;

  const std::string& name() const { return name_; }
  uint32_t base() const { return base_; }
  uint32_t size() const { return size_; }
  // Address of the block's first register in the primary mapping.
  uint8_t* address() const { return mem_; }

  // Behaviours, set before Attach, for the registers in [offset, offset + length).
  void SetWriteOneToClear(uint32_t offset, uint32_t length);
  void SetReadOnly(uint32_t offset, uint32_t length);
  void SetWriteHandler(uint32_t offset, uint32_t length, WriteHandler fn);
  void SetReadHandler(uint32_t offset, uint32_t length, ReadHandler fn);

  // A block whose reads are plain loads of its storage (the default BusRead, no read handler) may
  // say so before Attach: the bus then reads its registers without taking the bus's lock or
  // looking the block up, each thread remembering the last such block it read until a block is
  // attached or detached. A read handler set as well cancels it. Writes are not affected.
  void SetPlainReads() { plain_reads_ = true; }
  bool plain_reads() const { return plain_reads_ && !read_handlers_; }

  // Hooks the block on the bus. False when it overlaps an attached block.
  bool Attach();
  // Unhooks it; returns once no access is running in it (a plain read runs none of its code).
  void Detach();
  bool attached() const { return attached_; }

  // The storage behind the registers, for the model (no behaviour runs). Aligned accesses are
  // single atomic loads and stores; SetBits32/ClearBits32 are atomic read-modify-writes of the
  // aligned 32-bit word, so a model setting status bits never loses a concurrent clear.
  uint32_t Load(uint32_t offset, unsigned width) const;
  void Store(uint32_t offset, unsigned width, uint32_t value);
  void SetBits32(uint32_t offset, uint32_t bits);
  void ClearBits32(uint32_t offset, uint32_t bits);
  // The same for a model that makes every change of its registers under a lock of its own (its
  // BusWrite takes it too): release stores, and read-modify-writes that lock nothing on the bus. A
  // lock-free reader still sees each register whole, and what the model wrote before it (a
  // section's bytes before its write pointer). They cost a plain store where the others cost a
  // locked instruction on a cache line the software's thread keeps reading.
  void StoreOwned(uint32_t offset, unsigned width, uint32_t value);
  void SetBits32Owned(uint32_t offset, uint32_t bits);
  void ClearBits32Owned(uint32_t offset, uint32_t bits);

  // What the bus calls for an access at `offset` (inside the block). The default applies the
  // behaviours above; a model may override these instead.
  virtual uint32_t BusRead(uint32_t offset, unsigned width);
  virtual void BusWrite(uint32_t offset, unsigned width, uint32_t value);
  // A run of 32-bit writes to the one register at `offset` (WriteRep32). The default is BusWrite
  // for each word in turn; a model overriding it must leave the same registers and memory.
  virtual void BusWriteRep32(uint32_t offset, const uint32_t* values, size_t count);

 private:
  enum class Kind { kWriteOneToClear, kReadOnly, kWriteHandler, kReadHandler };
  struct Behaviour {
    uint32_t offset;
    uint32_t length;
    Kind kind;
    WriteHandler write;
    ReadHandler read;
  };
  void Add(Behaviour b);
  const Behaviour* Find(uint32_t offset, bool for_write) const;

  std::string name_;
  uint32_t base_;
  uint32_t size_;
  uint8_t* mem_;
  bool attached_ = false;
  bool plain_reads_ = false;
  bool read_handlers_ = false;
  std::vector<Behaviour> behaviours_;  // sorted by offset
};

// Names of the attached blocks (diagnostics).
std::vector<std::string> AttachedBlocks();

}  // namespace sim
