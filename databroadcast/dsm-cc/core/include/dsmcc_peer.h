/*
 * What the DSM-CC carousel engine needs of its host: the porting functions the data-broadcast host
 * layer implements. The engine calls them only on its own task, except DsmccPeer_SndMessage,
 * DsmccPeer_RcvMessage and the pool functions, which its interface (dsmcc_api.h) calls on the
 * caller's thread.
 *
 * Messages: the queue element is the 16-byte DsmccMessage; the body stays in the host's message
 * pool and travels as its pool index. DsmccPeer_MemAddress resolves an index on receipt and refuses
 * one that names no block in use or a block smaller than the size the header gives.
 */
#ifndef DSMCC_PEER_H
#define DSMCC_PEER_H

#include <stdint.h>

#include "dsmcc_api.h"

#ifdef __cplusplus
extern "C" {
#endif

int DsmccPeer_Initialize(void); /* queues 257 (receiver 0) and 258 (receiver 2), the message pool */
void DsmccPeer_Finalize(void);
/* Sends the header on the queue of its receiver id without waiting: the body size, or -1. */
int DsmccPeer_SndMessage(DsmccMessage* msg, int ignored);
/* Waits for a header on the queue of msg->receiver: 0, or -1. */
int DsmccPeer_RcvMessage(DsmccMessage* msg, int ignored);

/* The message pool: 150 blocks of 32 bytes, 25 of 512 and 3 of 2048, the first free one that is
 * large enough. */
void* DsmccPeer_MemAlloc(int32_t size);
void DsmccPeer_MemFree(void* block); /* an address that is no block of the pool is ignored */
int32_t DsmccPeer_MemIndex(const void* block); /* pool index of a block in use, or -1 */
void* DsmccPeer_MemAddress(int32_t index, int32_t size); /* the block in use of that index, or null */

/* The engine's area (10 MiB): 0 with its address and size, or -1 with size 0. */
int DsmccPeer_Memory_Initialize(void** area, int32_t* size);
void DsmccPeer_Memory_Finalize(void);

void DsmccPeer_DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
int DsmccPeer_NotifyStatus(int32_t status, int32_t detail);

/* Section filters matching a PID and a table id; the extension and version are not applied. */
int DsmccPeer_FilterInitialize(void);
void DsmccPeer_FilterFinalize(void);
int DsmccPeer_FilterStart(uint32_t pid, int32_t table_id, int32_t table_id_extension, int32_t version);
int DsmccPeer_FilterStop(uint32_t pid, int32_t table_id); /* 0, or -3 when none runs */
/* Copies the announced section (`length` bytes, at most `capacity`) into `buffer`: 0 with *outLength
 * = length and the PID when its table id is 0x3B, 0x3C or 0x3D, else -1 and *outLength 0. */
int DsmccPeer_FilterRead(int32_t filterId, uint32_t section, int32_t length, uint32_t* pid, uint8_t* buffer,
                         int32_t capacity, int32_t* outLength);

/* One-shot timers of 20 ms resolution: an id above 0, -3 for ms below 1, -1 when none is free. The
 * expiry comes back as DsmccAPI_NotifyTimer(id). */
int DsmccPeer_TimerOpen(int32_t ms);
void DsmccPeer_TimerClose(int32_t id);

/* Hands an engine event (request id, DSMCC_EVENT_BODY bytes) to the browser: 0, -1 or -3. */
int DsmccPeer_AddEvent(int32_t requestId, const uint8_t* body);
/* The service's STC: bit 32 in stc[0], bits 31..0 in stc[1]. */
int DsmccPeer_GetSTC(uint32_t stc[2]);

#ifdef __cplusplus
}
#endif

#endif /* DSMCC_PEER_H */
