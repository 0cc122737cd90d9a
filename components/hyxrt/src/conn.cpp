// The chip connection: the platform and offline operation tables, the register accessors over the
// register device, the I2C transfers and the chip identity.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>

#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "internal.h"
#include "kshim/devcall.h"
#include "sim/regbus.h"

namespace {

const char kRegDevice[] = "/dev/veltrareg";
const char kI2cDevice[] = "/dev/i2c-0";
// Matches the 64 KB block mask in Begin, so an address belongs to a window exactly when its upper
// 16 bits equal those of the window's physical address.
const uint32_t kWindowSize = 0x10000;
const uint32_t kWindowPhys[3] = {0x14010000, 0x15020000, 0x1B000000};
const int kI2cAttempts = 5;

// State shared by both operation tables. The platform table owns the descriptors and windows,
// while the callbacks serve the offline table as well. A descriptor of -1 means not open.
struct Connection {
  int reg_fd = -1;
  int i2c_fd = -1;
  bool connected = false;
  // Stays set after a disconnect, so a later hyxConnInit keeps the tables chosen in the meantime.
  bool type_set = false;
  int users = 0;
  bool dont_check = false;
  // Packed identity: the high nibble is the family, bit 3 the flag tested by hyxIsChipVeltra, and
  // bits 0 to 2 the revision.
  uint8_t chip_id = 0;
  // The high byte is the model and the low five bits the revision; 0 when the model is not
  // recognised.
  uint16_t veltra_chip_id = 0;
  // Same index as kWindowPhys. A null entry is allowed: Begin then maps the block for each access.
  uint8_t* windows[3] = {nullptr, nullptr, nullptr};
  HyxRegCallback write_callback = nullptr;
  HyxRegCallback read_callback = nullptr;
};
Connection g_conn;

// Serves connecting, attributes and callback installation. Register and I2C calls go through the
// two pointers below, so either can be sent to another table without touching this one.
const ConnOperations* g_conn_ops = nullptr;
// Atomic so that a table can be exchanged while other threads make calls. A call already under way
// finishes on the table it loaded.
std::atomic<const ConnOperations*> g_reg_ops{nullptr};
std::atomic<const ConnOperations*> g_i2c_ops{nullptr};

// ------------------------------------------------------------------ reaching an address

// A host pointer for [address, address + bytes): inside a mapped window, or through a mapping made
// for this access alone (removed by Finish).
struct Reach {
  uint8_t* p = nullptr;
  // Null when the address lies in a permanent window, which tells Finish to leave that window
  // mapped.
  void* mapping = nullptr;
  size_t mapping_length = 0;
};

bool Begin(uint32_t address, uint64_t bytes, Reach* r) {
  // For 4 bytes at 0x1401FFFC the offset is 0xFFFC and the end 0x10000, which still fits the
  // window. For 8 bytes the end is 0x10004, so the access gets its own mapping of 0x20000 bytes.
  const uint32_t block = address & 0xFFFF0000u;
  const uint32_t offset = address - block;
  for (int i = 0; i < 3; i++) {
    // A transfer that runs past the window's end is mapped on its own instead.
    if (g_conn.windows[i] && kWindowPhys[i] == block && offset + bytes <= kWindowSize) {
      r->p = g_conn.windows[i] + offset;
      return true;
    }
  }
  if (g_conn.reg_fd < 0) return false;
  uint64_t length = (uint64_t(offset) + bytes + 0xFFFF) & ~uint64_t(0xFFFF);
  // Zero bytes at the start of a block would ask for an empty mapping, and a span past 4 GB would
  // leave the 32-bit physical space. Both are refused.
  if (length == 0 || block + length > 0x100000000ull) return false;
  void* m = DevMmap(nullptr, size_t(length), PROT_READ | PROT_WRITE, MAP_SHARED, g_conn.reg_fd, off_t(block));
  if (m == MAP_FAILED) return false;
  r->mapping = m;
  r->mapping_length = size_t(length);
  r->p = static_cast<uint8_t*>(m) + offset;
  return true;
}

// Must follow each successful Begin once the pointer is no longer needed, or a mapping made for
// the access would stay behind.
void Finish(Reach* r) {
  if (r->mapping) DevMunmap(r->mapping, r->mapping_length);
}

// The high nibble of a code selects the address space and the low nibble is the unit size in
// bytes, so the space is compared with the size masked off.
bool SpaceServed(uint8_t code) { return (code & 0xF0) == HYX_SPACE_REG || (code & 0xF0) == HYX_SPACE_MEM; }
unsigned UnitSize(uint8_t code) { return code & 0x0F; }
bool KnownUnit(unsigned size) { return size == 1 || size == 2 || size == 4; }

// The 2 and 4 byte cases copy through memcpy because the caller's buffer need not be aligned. An
// unknown size gives 0.
uint32_t LoadValue(const void* p, unsigned size) {
  switch (size) {
    case 1: return *static_cast<const uint8_t*>(p);
    case 2: { uint16_t v; memcpy(&v, p, 2); return v; }
    case 4: { uint32_t v; memcpy(&v, p, 4); return v; }
    default: return 0;
  }
}

// Keeps the low bytes of the value: 0x1234 stored with size 1 writes 0x34. An unknown size writes
// nothing.
void StoreValue(void* p, unsigned size, uint32_t value) {
  switch (size) {
    case 1: *static_cast<uint8_t*>(p) = uint8_t(value); break;
    case 2: { uint16_t v = uint16_t(value); memcpy(p, &v, 2); break; }
    case 4: memcpy(p, &value, 4); break;
    default: break;
  }
}

// Moves `count` units between the chip and `buffer`.
int Transfer(uint8_t code, uint32_t address, uint32_t count, void* buffer, bool write) {
  // A space this table does not serve is a failure, and the buffer stays untouched.
  if (!SpaceServed(code)) return 0;
  const unsigned size = UnitSize(code);
  // An unknown unit size moves nothing, yet the result is 1. A result of 1 therefore says that
  // data moved only when the size is 1, 2 or 4.
  if (!KnownUnit(size)) return 1;
  Reach r;
  // The byte count is formed in 64 bits: 0x40000001 units of 4 bytes are 0x100000004 bytes, which
  // Begin refuses, where a 32-bit product would wrap to 4.
  if (!Begin(address, uint64_t(count) * size, &r)) return 0;
  auto* data = static_cast<uint8_t*>(buffer);
  // Memory may be copied in whatever pieces memcpy chooses. Registers go one unit at a time at
  // their own width, in rising address order, since memcpy promises neither.
  if ((code & 0xF0) == HYX_SPACE_MEM) {
    if (write) memcpy(r.p, data, size_t(count) * size);
    else memcpy(data, r.p, size_t(count) * size);
  } else {
    for (uint32_t i = 0; i < count; i++) {
      if (write) sim::WriteWidth(r.p + i * size, size, LoadValue(data + i * size, size));
      else StoreValue(data + i * size, size, sim::ReadWidth(r.p + i * size, size));
    }
  }
  Finish(&r);
  return 1;
}

// ------------------------------------------------------------------ the platform table

int PlatSetAttr(const char*, const char*) { return 1; }
// Reports success without writing to the buffer, so a caller must give the buffer a defined
// content first.
int PlatGetAttr(const char*, char*) { return 1; }

// Opens what is not open yet, so it can be called again after a partial start. Failing to open the
// register device is the one failure it returns; a missing window or I2C device is just printed.
int PlatInit(void) {
  if (g_conn.reg_fd < 0) {
    g_conn.reg_fd = DevOpen(kRegDevice, O_RDWR | O_CLOEXEC);
    if (g_conn.reg_fd < 0) {
      fprintf(stderr, "[Veltra_InitConnection] open %s failed\n", kRegDevice);
      return 0;
    }
  }
  for (int i = 0; i < 3; i++) {
    if (g_conn.windows[i]) continue;
    void* m = DevMmap(nullptr, kWindowSize, PROT_READ | PROT_WRITE, MAP_SHARED, g_conn.reg_fd, off_t(kWindowPhys[i]));
    // Not fatal, since Begin falls back to a mapping for each access through the register
    // descriptor.
    if (m == MAP_FAILED) fprintf(stderr, "[Veltra_InitConnection] mapping 0x%08X failed\n", kWindowPhys[i]);
    else g_conn.windows[i] = static_cast<uint8_t*>(m);
  }
  if (g_conn.i2c_fd < 0) {
    g_conn.i2c_fd = DevOpen(kI2cDevice, O_RDWR | O_CLOEXEC);
    if (g_conn.i2c_fd < 0) fprintf(stderr, "[Veltra_InitConnection] open %s failed\n", kI2cDevice);
  }
  // Has to come after the open above, because it is handed the register descriptor.
  hyxTVInit(g_conn.reg_fd);
  hyxDemuxInit();
  // Reads the chip through the register table, so the device must be open and the table set by
  // now. Its result is not used: an unknown chip does not stop the connection.
  hyxInitChipID();
  return 1;
}

// Resets each pointer and descriptor after closing it, so that a second call closes nothing twice
// and PlatInit opens everything anew.
int PlatTerm(void) {
  for (int i = 0; i < 3; i++) {
    if (g_conn.windows[i]) DevMunmap(g_conn.windows[i], kWindowSize);
    g_conn.windows[i] = nullptr;
  }
  if (g_conn.i2c_fd >= 0) DevClose(g_conn.i2c_fd);
  g_conn.i2c_fd = -1;
  hyxTVFinal();
  hyxDemuxTerm();
  // The register device goes last: the display services held it as their memory handle.
  if (g_conn.reg_fd >= 0) DevClose(g_conn.reg_fd);
  g_conn.reg_fd = -1;
  return 1;
}

int PlatReadReg(uint8_t code, uint32_t address, void* out) {
  if (!out || !Transfer(code, address, 1, out, false)) return 0;
  // Runs after the read with the caller's own buffer, so the callback sees the value and can
  // replace what the caller receives. It is skipped when the read fails.
  if (g_conn.read_callback) g_conn.read_callback(code, address, out);
  return 1;
}

int PlatWriteReg(uint8_t code, uint32_t address, const void* value) {
  if (!value) return 0;
  // Runs before the write and on the same buffer that Transfer then sends, so a change made by the
  // callback reaches the chip. It also runs for writes that fail afterwards.
  if (g_conn.write_callback) g_conn.write_callback(code, address, const_cast<void*>(value));
  return Transfer(code, address, 1, const_cast<void*>(value), true);
}

// Read, merge and write back: set mask bits take the new value and clear ones keep the old. With
// old 0xAB, mask 0x0F and value 0xCD the result is 0x0D | 0xA0 = 0xAD. Both callbacks run. No lock
// is taken here, so threads sharing a register must exclude each other around the call.
int PlatWriteRegMask(uint8_t code, uint32_t address, const void* mask, const void* value) {
  if (!mask || !value) return 0;
  const unsigned size = UnitSize(code);
  uint32_t old = 0;
  if (!PlatReadReg(code, address, &old)) return 0;
  // The read filled just the first `size` bytes of the variable. Loading them at that width gives
  // the number whatever the byte order.
  old = LoadValue(&old, size);
  uint32_t m = LoadValue(mask, size), v = LoadValue(value, size);
  uint32_t merged = (m & v) | (old & ~m);
  uint32_t unit = 0;
  StoreValue(&unit, size, merged);
  return PlatWriteReg(code, address, &unit);
}

// Offsets are in bytes and added to the base, while results are packed at the unit size. The first
// failure ends the loop with the earlier results already stored.
int PlatReadRegs(uint8_t code, uint32_t base, uint32_t count, const uint32_t* offsets, void* out) {
  if (!offsets || !out) return 0;
  const unsigned size = UnitSize(code);
  for (uint32_t i = 0; i < count; i++)
    if (!PlatReadReg(code, base + offsets[i], static_cast<uint8_t*>(out) + i * size)) return 0;
  return 1;
}

// Not all or nothing: when one write fails, those before it have already reached the chip.
int PlatWriteRegs(uint8_t code, uint32_t base, uint32_t count, const uint32_t* offsets, const void* values) {
  if (!offsets || !values) return 0;
  const unsigned size = UnitSize(code);
  for (uint32_t i = 0; i < count; i++)
    if (!PlatWriteReg(code, base + offsets[i], static_cast<const uint8_t*>(values) + i * size)) return 0;
  return 1;
}

// Each entry has its own mask and goes through its own read, merge and write, in list order.
int PlatWriteRegsMask(uint8_t code, uint32_t base, uint32_t count, const uint32_t* offsets, const void* masks,
                      const void* values) {
  if (!offsets || !masks || !values) return 0;
  const unsigned size = UnitSize(code);
  for (uint32_t i = 0; i < count; i++)
    if (!PlatWriteRegMask(code, base + offsets[i], static_cast<const uint8_t*>(masks) + i * size,
                          static_cast<const uint8_t*>(values) + i * size))
      return 0;
  return 1;
}

// A null buffer is accepted when there is nothing to move. Bulk transfers go straight to Transfer,
// so the register callbacks do not see them.
int PlatReadBulk(uint8_t code, uint32_t address, uint32_t count, void* dst) {
  return dst || count == 0 ? Transfer(code, address, count, dst, false) : 0;
}

int PlatWriteBulk(uint8_t code, uint32_t address, uint32_t count, const void* src) {
  return src || count == 0 ? Transfer(code, address, count, const_cast<void*>(src), true) : 0;
}

int I2cCall(unsigned long command, uint8_t device, uint32_t subLength, const uint8_t* sub, uint32_t dataLength,
            uint8_t* data, int expected) {
  // The record holds this length in one byte; 0x100 would be stored as 0.
  if (subLength > 0xFF) return 0;
  I2cTransfer record;
  // Callers pass the address in its 8-bit form, with the direction bit lowest. The record takes
  // the 7-bit form: 0xA0 becomes 0x50.
  record.address = uint8_t(device >> 1);
  record.subLength = uint8_t(subLength);
  record.sub = sub;
  record.dataLength = dataLength;
  record.data = data;
  // Tries up to five times without a pause. Any result other than the expected count, a short
  // transfer included, counts as a failed attempt.
  for (int attempt = 0; attempt < kI2cAttempts; attempt++)
    if (DevIoctl(g_conn.i2c_fd, command, &record) == expected) return 1;
  return 0;
}

int PlatI2CRead(uint8_t device, uint32_t dataLength, uint32_t subLength, const uint8_t* sub, uint8_t* data) {
  // A complete read returns the number of data bytes; the sub-address is not counted.
  return I2cCall(HYX_I2C_READ_COMMAND, device, subLength, sub, dataLength, data, int(dataLength));
}

int PlatI2CWrite(uint8_t device, uint32_t dataLength, uint32_t subLength, const uint8_t* sub, const uint8_t* data) {
  // A complete write returns sub-address and data bytes together: 1 and 4 give 5.
  return I2cCall(HYX_I2C_WRITE_COMMAND, device, subLength, sub, dataLength, const_cast<uint8_t*>(data),
                 int(subLength + dataLength));
}

// Here a set mask bit keeps the byte read from the device and a clear one takes the new value, the
// opposite sense to PlatWriteRegMask. With old 0xAB, mask 0xF0 and value 0xCD the byte written is
// 0xAD.
int PlatI2CWriteMask(uint8_t device, uint32_t dataLength, uint32_t subLength, const uint8_t* sub, const uint8_t* mask,
                     const uint8_t* value) {
  if (!mask || !value) return 0;
  uint8_t small[64];
  // Up to 64 bytes use the stack. A longer buffer comes from the heap and is freed below on both
  // outcomes.
  uint8_t* bytes = dataLength <= sizeof small ? small : new uint8_t[dataLength];
  int ok = PlatI2CRead(device, dataLength, subLength, sub, bytes);
  if (ok) {
    for (uint32_t i = 0; i < dataLength; i++) bytes[i] = uint8_t((bytes[i] & mask[i]) | (value[i] & ~mask[i]));
    ok = PlatI2CWrite(device, dataLength, subLength, sub, bytes);
  }
  if (bytes != small) delete[] bytes;
  return ok;
}

int PlatReadRegsIndex(uint8_t, uint32_t base, uint32_t count, uint32_t indexRegister, uint32_t dataRegister,
                      const uint8_t* indexes, uint8_t* out) {
  if (!indexes || !out) return 0;
  // Each index must be written before its data register is read, and nobody else may change the
  // index register in between. Both accesses are one byte wide, whatever code was passed.
  for (uint32_t i = 0; i < count; i++) {
    PlatWriteReg(1, base + indexRegister, &indexes[i]);
    PlatReadReg(1, base + dataRegister, &out[i]);
  }
  return 1;
}

int PlatInstallCallback(int kind, HyxRegCallback function) {
  // Kind 0 is the write callback and any other kind the read callback. A null function removes the
  // one installed.
  if (kind == 0) g_conn.write_callback = function;
  else g_conn.read_callback = function;
  return 1;
}

// The entries are matched by position, so their order must follow the members of ConnOperations.
// Operations this table lacks are null.
const ConnOperations kPlatformOps = {
    PlatSetAttr,  PlatGetAttr,   PlatInit,          PlatTerm,          PlatReadReg,     PlatWriteReg,
    PlatWriteRegMask, PlatReadRegs, PlatWriteRegs,  PlatWriteRegsMask, PlatReadBulk,    PlatWriteBulk,
    PlatI2CRead,  PlatI2CWrite,  PlatI2CWriteMask,  PlatReadRegsIndex, PlatInstallCallback,
    nullptr,      nullptr,       nullptr,
};

// ------------------------------------------------------------------ the offline table

int OffOk0(void) { return 1; }
int OffAttr(const char*, const char*) { return 1; }
int OffGetAttr(const char*, char*) { return 1; }
// Leaves the output alone unless a read callback fills it, which lets a callback stand in for the
// chip. ReadUnit starts from 0, so without one a register reads as 0.
int OffReadReg(uint8_t code, uint32_t address, void* out) {
  if (g_conn.read_callback && out) g_conn.read_callback(code, address, out);
  return 1;
}
int OffWriteReg(uint8_t code, uint32_t address, const void* value) {
  if (g_conn.write_callback && value) g_conn.write_callback(code, address, const_cast<void*>(value));
  return 1;
}
// The mask is dropped and nothing is merged: the callback gets the value as passed.
int OffWriteRegMask(uint8_t code, uint32_t address, const void*, const void* value) {
  return OffWriteReg(code, address, value);
}
// List reads succeed without filling the output or running a callback.
int OffRegs(uint8_t, uint32_t, uint32_t, const uint32_t*, void*) { return 1; }
int OffWriteRegs(uint8_t, uint32_t, uint32_t, const uint32_t*, const void*) { return 1; }
int OffWriteRegsMask(uint8_t, uint32_t, uint32_t, const uint32_t*, const void*, const void*) { return 1; }
int OffBulk(uint8_t, uint32_t, uint32_t, void*) { return 1; }
int OffWriteBulk(uint8_t, uint32_t, uint32_t, const void*) { return 1; }
int OffI2CRead(uint8_t, uint32_t, uint32_t, const uint8_t*, uint8_t*) { return 1; }
int OffI2CWrite(uint8_t, uint32_t, uint32_t, const uint8_t*, const uint8_t*) { return 1; }
int OffI2CWriteMask(uint8_t, uint32_t, uint32_t, const uint8_t*, const uint8_t*, const uint8_t*) { return 1; }
int OffRegsIndex(uint8_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*, uint8_t*) { return 1; }

// Shares PlatInstallCallback with the platform table, so installed callbacks stay in force when
// the table changes.
const ConnOperations kOfflineOps = {
    OffAttr,     OffGetAttr,  OffOk0,          OffOk0,       OffReadReg,   OffWriteReg,
    OffWriteRegMask, OffRegs, OffWriteRegs,    OffWriteRegsMask, OffBulk,  OffWriteBulk,
    OffI2CRead,  OffI2CWrite, OffI2CWriteMask, OffRegsIndex, PlatInstallCallback,
    nullptr,     nullptr,     nullptr,
};

// Callers load the pointer once and keep it, so the null test and the call use the same table.
const ConnOperations* Regs() { return g_reg_ops.load(); }

}  // namespace

namespace hyxrt {
const ConnOperations* I2cOps() { return g_i2c_ops.load(); }
}  // namespace hyxrt

// ------------------------------------------------------------------ tables

const ConnOperations* platformInitConnOperations(void) {
  // Selecting the table also makes it the one used for connecting and attributes, not just the one
  // returned.
  g_conn_ops = &kPlatformOps;
  return g_conn_ops;
}
const ConnOperations* GetOfflineConnOperations(void) { return &kOfflineOps; }
// With a null table ReadUnit gives 0 and the write helpers report 0.
void SetRegConnOperationPointer(const ConnOperations* table) { g_reg_ops = table; }
void SetI2CConnOperationPointer(const ConnOperations* table) { g_i2c_ops = table; }

// ------------------------------------------------------------------ connection

int hyxConnInit(void) {
  // The first call sets the operation tables and replaces any that were set before it. This has to
  // precede Init, which already reads registers through them.
  if (!g_conn.type_set) {
    g_conn.type_set = true;
    hyxConnSetAttr("hyxConn.Type", "Auto");
  }
  // Each further init adds a user and must be matched by one hyxConnTerm.
  if (g_conn.connected) {
    g_conn.users++;
    return 1;
  }
  // On failure the connection stays marked as closed with no user counted, so the call can be
  // repeated.
  if (!g_conn_ops || !g_conn_ops->Init || !g_conn_ops->Init()) return 0;
  g_conn.connected = true;
  if (!g_conn.dont_check) hyxInitChipID();
  g_conn.users = 1;
  return 1;
}

// The last user's end disconnects (register device and windows, I2C, display and demultiplexer handles); the next
// hyxConnInit connects anew.
void hyxConnTerm(void) {
  if (!g_conn.connected) return;
  // After two inits the count is 2: the first end lowers it to 1 and returns, the second reaches 0
  // and disconnects.
  if (--g_conn.users > 0) return;
  if (g_conn_ops && g_conn_ops->Term) g_conn_ops->Term();
  g_conn.connected = false;
  g_conn.users = 0;
}

// Shares the user count with hyxConnInit, so it needs its own kdTermVyroI2C.
int kdInitVyroI2C(void) { return hyxConnInit() ? 1 : 0; }
void kdTermVyroI2C(void) { hyxConnTerm(); }

int hyxConnSetAttr(const char* name, const char* value) {
  if (!name) return 0;
  if (strcmp(name, "hyxConn.Type") == 0) {
    // The value is not looked at. Registers and I2C both move to the same table, overriding
    // earlier calls of the two setters.
    const ConnOperations* table = platformInitConnOperations();
    if (!table) table = g_conn_ops = GetOfflineConnOperations();
    SetRegConnOperationPointer(table);
    SetI2CConnOperationPointer(table);
    // The new table is told the current flag, which may have been set before the table was chosen.
    table->SetAttr("hyxConn.DontCheckCorvaneChip", g_conn.dont_check ? "1" : "0");
    return 1;
  }
  if (strcmp(name, "hyxConn.DontCheckCorvaneChip") == 0) {
    // Stored before forwarding, so the flag holds even when the table refuses it. A null value, or
    // text not starting with '1', clears it.
    g_conn.dont_check = value && value[0] == '1';
    return g_conn_ops && g_conn_ops->SetAttr ? g_conn_ops->SetAttr(name, value) : 0;
  }
  if (strcmp(name, "hyxConnn.ChipID") == 0) {
    unsigned v = 0;
    if (!value || sscanf(value, "0x%x", &v) != 1) return 0;
    // Replaces the whole packed byte, not just the family. "0x1D9" keeps 0xD9: family 0xD0, bit 3
    // set, revision 1.
    hyxSetChipIDDirect(uint8_t(v & 0xFF));
    return 1;
  }
  return g_conn_ops && g_conn_ops->SetAttr ? g_conn_ops->SetAttr(name, value) : 0;
}

int hyxConnGetAttr(const char* name, char* buffer) {
  return g_conn_ops && g_conn_ops->GetAttr ? g_conn_ops->GetAttr(name, buffer) : 0;
}

int hyxInstallRegWriteCallback(HyxRegCallback function) {
  return g_conn_ops && g_conn_ops->InstallCallback ? g_conn_ops->InstallCallback(0, function) : 0;
}
int hyxInstallRegReadCallback(HyxRegCallback function) {
  return g_conn_ops && g_conn_ops->InstallCallback ? g_conn_ops->InstallCallback(1, function) : 0;
}
// Both tables here leave their last three entries null, hence the test of the entry before the
// call.
int hyxConnReadRawData(void) { return g_conn_ops && g_conn_ops->ReadRawData ? g_conn_ops->ReadRawData() : 0; }
int hyxConnWriteRawData(void) { return g_conn_ops && g_conn_ops->WriteRawData ? g_conn_ops->WriteRawData() : 0; }
int hyxCompareDDRdata(void) { return g_conn_ops && g_conn_ops->CompareDDRdata ? g_conn_ops->CompareDDRdata() : 0; }

// ------------------------------------------------------------------ chip identity

int hyxInitChipID(void) {
  // Starts with just bit 3 set. An unknown model returns 0 and leaves this value, so hyxGetChipID
  // then gives 0 while hyxIsChipVeltra gives 1.
  g_conn.chip_id = 0x08;
  g_conn.veltra_chip_id = 0;
  // The two identity registers are read with this page selected, so it must come first. The former
  // page is not put back here.
  kdSetVyroLogicalPage(16);
  const uint8_t model = kdReadReg(0x30);
  const uint8_t variant = kdReadReg(0x32) & 0xF0;
  uint8_t family = 0;
  switch (model) {
    case 0x71: family = 0x60; break;
    case 0x72: family = 0xB0; break;
    case 0x73: family = 0xA0; break;
    case 0x76: family = 0xC0; break;
    case 0x75:
      // Model 0x75 covers several families, told apart by the high nibble of register 0x32. A
      // value of 0x93, for example, is masked to 0x90 and gives family 0xE0.
      if (variant == 0x10 || variant == 0x80) {
        family = 0xD0;
      } else if (variant == 0x90 || variant == 0xB0) {
        family = 0xE0;
        const uint16_t id = hyxReadVelxRegWord(0x1B00001E);
        uint16_t model_code = 0;
        // The high byte selects the model and the low five bits are the revision. An id of 0x8A03
        // gives 0x400 + 3 = 0x403, which the getters split into 0x400 and 3.
        switch (id >> 8) {
          case 0x88: model_code = 0x100; break;
          case 0x89: model_code = 0x200; break;
          case 0x90: model_code = 0x300; break;
          case 0x8A: model_code = 0x400; break;
          case 0x91: model_code = 0x500; break;
          default: break;
        }
        g_conn.veltra_chip_id = model_code ? uint16_t(model_code + (id & 0x1F)) : 0;
      } else {
        family = 0xB0;
      }
      break;
    default: return 0;
  }
  // The parts occupy separate bits, so adding them cannot carry: 0x08 + 0xE0 + 2 = 0xEA, read back
  // as family 0xE0, bit 3 set and revision 2.
  g_conn.chip_id = uint8_t(g_conn.chip_id + family + (hyxReadReg(0x15508100, 0x32) & 0x07));
  return 1;
}

uint8_t hyxGetChipID(void) { return g_conn.chip_id & 0xF0; }
uint8_t hyxGetRevID(void) { return g_conn.chip_id & 0x07; }
uint8_t hyxIsChipVeltra(void) { return (g_conn.chip_id & 0x08) ? 1 : 0; }
uint16_t hyxGetVeltraChipID(void) { return g_conn.veltra_chip_id & 0xFF00; }
uint16_t hyxGetVeltraRevID(void) { return g_conn.veltra_chip_id & 0x1F; }
void hyxSetChipIDDirect(uint8_t id) { g_conn.chip_id = id; }
uint8_t hyxGetChipIDDirect(void) { return g_conn.chip_id; }
// Clears bit 3 too, unlike the start value in hyxInitChipID, so hyxIsChipVeltra gives 0 until the
// identity is set again.
void hyxClearChipID(void) { g_conn.chip_id = 0; }
int kdInitChipID(void) { return hyxInitChipID(); }
uint8_t kdGetChipID(void) { return hyxGetChipID(); }
uint8_t kdGetRevID(void) { return hyxGetRevID(); }
uint8_t kdIsChipVeltra(void) { return hyxIsChipVeltra(); }
uint16_t kdGetVeltraChipID(void) { return hyxGetVeltraChipID(); }

// ------------------------------------------------------------------ absolute register functions

namespace {

// A missing table or a failed read gives 0, which cannot be told from a register holding 0.
uint32_t ReadUnit(uint8_t code, uint32_t address) {
  const ConnOperations* ops = Regs();
  uint32_t value = 0;
  if (!ops || !ops->ReadReg || !ops->ReadReg(code, address, &value)) return 0;
  return LoadValue(&value, UnitSize(code));
}

int WriteUnit(uint8_t code, uint32_t address, uint32_t value) {
  const ConnOperations* ops = Regs();
  uint32_t unit = 0;
  // The table reads `size` bytes from the pointer. Storing at the unit's width puts the right
  // bytes first on any byte order.
  StoreValue(&unit, UnitSize(code), value);
  return ops && ops->WriteReg ? ops->WriteReg(code, address, &unit) : 0;
}

int WriteUnitMask(uint8_t code, uint32_t address, uint32_t mask, uint32_t value) {
  const ConnOperations* ops = Regs();
  uint32_t m = 0, v = 0;
  // Mask and value are both cut to the unit size, as the table expects two buffers of that width.
  StoreValue(&m, UnitSize(code), mask);
  StoreValue(&v, UnitSize(code), value);
  return ops && ops->WriteRegMask ? ops->WriteRegMask(code, address, &m, &v) : 0;
}

int ReadList(uint8_t code, uint32_t base, uint32_t count, const uint32_t* offsets, void* out) {
  const ConnOperations* ops = Regs();
  return ops && ops->ReadRegs ? ops->ReadRegs(code, base, count, offsets, out) : 0;
}

int WriteList(uint8_t code, uint32_t base, uint32_t count, const uint32_t* offsets, const void* values) {
  const ConnOperations* ops = Regs();
  return ops && ops->WriteRegs ? ops->WriteRegs(code, base, count, offsets, values) : 0;
}

int WriteListMask(uint8_t code, uint32_t base, uint32_t count, const uint32_t* offsets, const void* masks,
                  const void* values) {
  const ConnOperations* ops = Regs();
  return ops && ops->WriteRegsMask ? ops->WriteRegsMask(code, base, count, offsets, masks, values) : 0;
}

int ReadBulk(uint8_t code, uint32_t address, uint32_t count, void* dst) {
  const ConnOperations* ops = Regs();
  return ops && ops->ReadBulk ? ops->ReadBulk(code, address, count, dst) : 0;
}

int WriteBulk(uint8_t code, uint32_t address, uint32_t count, const void* src) {
  const ConnOperations* ops = Regs();
  return ops && ops->WriteBulk ? ops->WriteBulk(code, address, count, src) : 0;
}

// A non-zero flag sets every bit named in `bits`, zero clears them, and the rest keep their value.
// With old 0x50 and bits 0x0C, flag 1 gives 0x5C and flag 0 gives 0x50.
int WriteBits(uint8_t code, uint32_t address, uint32_t bits, int flag) {
  return WriteUnitMask(code, address, bits, flag ? 0xFFFFFFFFu : 0);
}

}  // namespace

// In the fixed-width functions from here on, the code is the unit size alone, with a space nibble
// of 0.
uint8_t hyxReadVelxRegByte(uint32_t a) { return uint8_t(ReadUnit(1, a)); }
uint16_t hyxReadVelxRegWord(uint32_t a) { return uint16_t(ReadUnit(2, a)); }
uint32_t hyxReadVelxRegDword(uint32_t a) { return ReadUnit(4, a); }
int hyxWriteVelxRegByte(uint32_t a, uint8_t v) { return WriteUnit(1, a, v); }
int hyxWriteVelxRegWord(uint32_t a, uint16_t v) { return WriteUnit(2, a, v); }
int hyxWriteVelxRegDword(uint32_t a, uint32_t v) { return WriteUnit(4, a, v); }
int hyxWriteVelxRegMaskByte(uint32_t a, uint8_t m, uint8_t v) { return WriteUnitMask(1, a, m, v); }
int hyxWriteVelxRegMaskWord(uint32_t a, uint16_t m, uint16_t v) { return WriteUnitMask(2, a, m, v); }
int hyxWriteVelxRegMaskDword(uint32_t a, uint32_t m, uint32_t v) { return WriteUnitMask(4, a, m, v); }
// Gives 1 when at least one of the named bits is set: bits 0x03 on a register holding 0x02 answer
// 1.
int hyxReadVelxRegBitByte(uint32_t a, uint8_t bits) { return (ReadUnit(1, a) & bits) ? 1 : 0; }
int hyxReadVelxRegBitWord(uint32_t a, uint16_t bits) { return (ReadUnit(2, a) & bits) ? 1 : 0; }
int hyxReadVelxRegBitDword(uint32_t a, uint32_t bits) { return (ReadUnit(4, a) & bits) ? 1 : 0; }
int hyxWriteVelxRegBitByte(uint32_t a, uint8_t bits, int flag) { return WriteBits(1, a, bits, flag); }
int hyxWriteVelxRegBitWord(uint32_t a, uint16_t bits, int flag) { return WriteBits(2, a, bits, flag); }
int hyxWriteVelxRegBitDword(uint32_t a, uint32_t bits, int flag) { return WriteBits(4, a, bits, flag); }
// The offsets count bytes for the word and dword forms too; they are not scaled by the width.
int hyxReadVelxRegsByte(uint32_t b, uint32_t n, const uint32_t* o, uint8_t* out) { return ReadList(1, b, n, o, out); }
int hyxReadVelxRegsWord(uint32_t b, uint32_t n, const uint32_t* o, uint16_t* out) { return ReadList(2, b, n, o, out); }
int hyxReadVelxRegsDword(uint32_t b, uint32_t n, const uint32_t* o, uint32_t* out) { return ReadList(4, b, n, o, out); }
int hyxWriteVelxRegsByte(uint32_t b, uint32_t n, const uint32_t* o, const uint8_t* v) { return WriteList(1, b, n, o, v); }
int hyxWriteVelxRegsWord(uint32_t b, uint32_t n, const uint32_t* o, const uint16_t* v) { return WriteList(2, b, n, o, v); }
int hyxWriteVelxRegsDword(uint32_t b, uint32_t n, const uint32_t* o, const uint32_t* v) { return WriteList(4, b, n, o, v); }
int hyxWriteVelxRegsMaskByte(uint32_t b, uint32_t n, const uint32_t* o, const uint8_t* m, const uint8_t* v) {
  return WriteListMask(1, b, n, o, m, v);
}
int hyxWriteVelxRegsMaskWord(uint32_t b, uint32_t n, const uint32_t* o, const uint16_t* m, const uint16_t* v) {
  return WriteListMask(2, b, n, o, m, v);
}
int hyxWriteVelxRegsMaskDword(uint32_t b, uint32_t n, const uint32_t* o, const uint32_t* m, const uint32_t* v) {
  return WriteListMask(4, b, n, o, m, v);
}
// The count is in units, not bytes: 4 words move 8 bytes.
int hyxReadVelxRegBulkByte(uint32_t a, uint32_t n, uint8_t* d) { return ReadBulk(1, a, n, d); }
int hyxReadVelxRegBulkWord(uint32_t a, uint32_t n, uint16_t* d) { return ReadBulk(2, a, n, d); }
int hyxReadVelxRegBulkDword(uint32_t a, uint32_t n, uint32_t* d) { return ReadBulk(4, a, n, d); }
int hyxWriteVelxRegBulkByte(uint32_t a, uint32_t n, const uint8_t* s) { return WriteBulk(1, a, n, s); }
int hyxWriteVelxRegBulkWord(uint32_t a, uint32_t n, const uint16_t* s) { return WriteBulk(2, a, n, s); }
int hyxWriteVelxRegBulkDword(uint32_t a, uint32_t n, const uint32_t* s) { return WriteBulk(4, a, n, s); }

int hyxReadVelxRegsByteIndex(uint32_t base, uint32_t count, uint32_t indexRegister, uint32_t dataRegister,
                             const uint8_t* indexes, uint8_t* out) {
  const ConnOperations* ops = Regs();
  return ops && ops->ReadRegsIndex ? ops->ReadRegsIndex(1, base, count, indexRegister, dataRegister, indexes, out) : 0;
}

namespace {
// Guards the cast of a width to a code. Without it a width of 0x11 would pass as a unit of 1 in
// another address space.
bool Width(int w) { return w == 1 || w == 2 || w == 4; }
}  // namespace

uint32_t hyxReadVelxReg(int w, uint32_t a) { return Width(w) ? ReadUnit(uint8_t(w), a) : 0; }
int hyxWriteVelxReg(int w, uint32_t a, uint32_t v) { return Width(w) ? WriteUnit(uint8_t(w), a, v) : 0; }
int hyxWriteVelxRegMask(int w, uint32_t a, uint32_t m, uint32_t v) {
  return Width(w) ? WriteUnitMask(uint8_t(w), a, m, v) : 0;
}
int hyxReadVelxRegs(int w, uint32_t b, uint32_t n, const uint32_t* o, void* out) {
  return Width(w) ? ReadList(uint8_t(w), b, n, o, out) : 0;
}
int hyxWriteVelxRegs(int w, uint32_t b, uint32_t n, const uint32_t* o, const void* v) {
  return Width(w) ? WriteList(uint8_t(w), b, n, o, v) : 0;
}
int hyxWriteVelxRegsMask(int w, uint32_t b, uint32_t n, const uint32_t* o, const void* m, const void* v) {
  return Width(w) ? WriteListMask(uint8_t(w), b, n, o, m, v) : 0;
}
// An unsupported width writes nothing but returns 1, whereas hyxWriteVelxReg returns 0 for it.
int hyxWriteVelxRegBit(int w, uint32_t a, uint32_t bits, int flag) {
  return Width(w) ? WriteBits(uint8_t(w), a, bits, flag) : 1;
}
int hyxReadVelxRegBit(int w, uint32_t a, uint32_t bits) {
  return Width(w) ? ((ReadUnit(uint8_t(w), a) & bits) ? 1 : 0) : 0;
}
// Takes a full code, space nibble included, and leaves checking it to the table.
int hyxReadVelxRegBulk(uint8_t code, uint32_t a, uint32_t n, void* d) { return ReadBulk(code, a, n, d); }
int hyxWriteVelxRegBulk(uint8_t code, uint32_t a, uint32_t n, const void* s) { return WriteBulk(code, a, n, s); }
uint32_t kdReadVeltraRegister(int w, uint32_t a) { return hyxReadVelxReg(w, a); }
// Returns 1 for an unsupported width, so it is not interchangeable with hyxWriteVelxReg where the
// result is tested.
int kdWriteVeltraRegister(int w, uint32_t a, uint32_t v) { return Width(w) ? WriteUnit(uint8_t(w), a, v) : 1; }
int kdWriteVeltraRegisterMask(int w, uint32_t a, uint32_t m, uint32_t v) {
  return Width(w) ? WriteUnitMask(uint8_t(w), a, m, v) : 1;
}
int kdVeltraWrite(uint32_t a, uint8_t w, const void* src, uint32_t n) { return Width(w) ? WriteBulk(w, a, n, src) : 1; }

// The width fills the low nibble and the space constant is added above it. The table in use
// decides whether that space is served.
uint32_t hyxReadCPU2Reg(int w, uint32_t a) { return Width(w) ? ReadUnit(uint8_t(HYX_SPACE_CPU2 | w), a) : 0; }
int hyxWriteCPU2Reg(int w, uint32_t a, uint32_t v) { return Width(w) ? WriteUnit(uint8_t(HYX_SPACE_CPU2 | w), a, v) : 0; }
uint32_t hyxReadDRXReg(int w, uint32_t a) { return Width(w) ? ReadUnit(uint8_t(HYX_SPACE_DRX | w), a) : 0; }
int hyxWriteDRXReg(int w, uint32_t a, uint32_t v) { return Width(w) ? WriteUnit(uint8_t(HYX_SPACE_DRX | w), a, v) : 0; }
int hyxReadDRXRegBulk(uint8_t code, uint32_t a, uint32_t n, void* d) {
  // Adds the space to a code that should carry just the unit size; space bits already in it would
  // be mixed in.
  return ReadBulk(uint8_t(code | HYX_SPACE_DRX), a, n, d);
}
int hyxWriteDRXRegBulk(uint8_t code, uint32_t a, uint32_t n, const void* s) {
  return WriteBulk(uint8_t(code | HYX_SPACE_DRX), a, n, s);
}
uint32_t kdReadVeltraCPU2Register(int w, uint32_t a) { return hyxReadCPU2Reg(w, a); }
int kdWriteVeltraCPU2Register(int w, uint32_t a, uint32_t v) { return hyxWriteCPU2Reg(w, a, v); }
int kdWriteVeltraCPU2RegisterMask(int, uint32_t, uint32_t, uint32_t) { return 0; }
