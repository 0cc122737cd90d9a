// Inside libtablefeed: the register map, the shared state and small helpers.
#pragma once

#include <mutex>

#include "MessageLimit.h"
#include "tablefeed.h"

#define TF_TRACE(level, ...) MSG_TRACE(TABLEFEED_TRACE_MODULE, level, __VA_ARGS__)
// For lines that damaged sections or a confused filter can repeat at will: one a second.
#define TF_TRACE_LIMITED(level, ...) MSG_TRACE_LIMITED(TABLEFEED_TRACE_MODULE, level, __VA_ARGS__)

namespace tablefeed {

// Register offsets from the register window.
constexpr uint32_t kWritePtr0 = 0x8140;
constexpr uint32_t kCompleteEn0 = 0x81C0;
constexpr uint32_t kCompleteSt0 = 0x81C4;
constexpr uint32_t kWritePtr1 = 0x8200;
constexpr uint32_t kBufStart = 0x846C;
constexpr uint32_t kBufStartCmd = 0x846E;
constexpr uint32_t kBufMid = 0x8470;
constexpr uint32_t kBufSizeCmd = 0x8472;
constexpr uint32_t kBufEnd = 0x8474;
constexpr uint32_t kBufFullEn0 = 0x8504;
constexpr uint32_t kBufFullEn1 = 0x850C;
constexpr uint32_t kHalf1St0 = 0x8510;
constexpr uint32_t kHalf2St0 = 0x8514;
constexpr uint32_t kBlockCfg0 = 0x8540;
constexpr uint32_t kBlockCfg1 = 0x85C0;
constexpr uint32_t kBlockOcc1 = 0x85E0;
constexpr uint32_t kHalf1St1 = 0x8668;
constexpr uint32_t kHalf2St1 = 0x866C;
constexpr uint32_t kPattern = 0x9000;
constexpr uint32_t kControlByte = 0xB008;
constexpr uint32_t kControlWord = 0xB0C0;

constexpr uint32_t kCwPidMask = 0x1FFF;
constexpr uint32_t kCwInput = 1u << 13;
constexpr uint32_t kCwEnable = 1u << 15;
constexpr uint32_t kCwDontCareShift = 16;
constexpr uint32_t kCwBufferMode = 1u << 21;
constexpr uint32_t kCwSingle = 1u << 22;
constexpr uint32_t kCwWord5 = 1u << 23;

// The whole library's state.
extern TablefeedIOHandle g_io;
extern SecDeviceObject g_device;
extern uint32_t g_control_extra;  // the family's extra bits of the section control byte
extern bool g_double_buffer;      // the family programs buffers with start, middle and end registers
extern bool g_second_bank;        // filters 32-63 exist
// Serialises the read-modify-writes of the interrupt enable registers shared by all filters.
extern std::mutex g_enable_mutex;

uint32_t RegRead(uint32_t offset, int width);
void RegWrite(uint32_t offset, int width, uint32_t value);
inline uint32_t ControlWordReg(int id) { return kControlWord + 8u * static_cast<uint32_t>(id); }
inline uint32_t WritePtrReg(int id) { return id < 32 ? kWritePtr0 + 4u * id : kWritePtr1 + 4u * (id - 32); }
uint32_t BlockCfgReg(int id);
uint32_t BlockOccReg(int id);
// Filled blocks of a block filter, and their release.
uint32_t BlockOccupancy(int id);
void ReleaseBlocks(int id, uint32_t count);
// Releases every filled block of a block filter unread (a stop, a new set-up) and counts their
// sections as discarded (Corv_Tablefeed_BlockSectionsDiscarded).
void DiscardBlocks(int id);
// Counts one section of a block filter released unread (a bad length).
void NoteBlockDiscarded();
bool BlockLayoutA();

inline bool ValidFilter(int id) { return id >= 0 && id < DEMUX_MAX_SECFILTER; }
inline SecFilterObject* Filter(int id) { return &g_device.filters[id]; }
inline bool IsBlockKind(const SecFilterObject* f) {
  return f->kind == SEC_FILTER_KIND_BLOCK4K || f->kind == SEC_FILTER_KIND_BLOCK1K;
}

// Sets the chip family state from a chip id (the table of families).
void SetFamily(int chip);

// Corv_Tablefeed_ObjGetSecData and Corv_Tablefeed_BlockGetSecData, with the section's CRC-32/MPEG-2
// taken in the same pass as its copy when `crc` is not null.
int ObjGetSecData(int dev, int id, SecQueueElement* element, uint8_t* buffer, uint32_t* crc);
int BlockGetSecData(int dev, int id, SecQueueElement* element, uint8_t* buffer, uint32_t* crc);

}  // namespace tablefeed
