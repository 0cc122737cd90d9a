// Inside the k_ container library: the argument check and the shared node pools.
#pragma once

#include <pthread.h>

#include <cstdio>

#include "k_container.h"

// Prints the system's assertion line for a failed argument check and makes the caller return.
#define K_RETURN_IF_FAIL(module, expr)                                                              \
  do {                                                                                              \
    if (!(expr)) {                                                                                  \
      std::printf("\nfile %s: line %d: assertion `%s' failed!\n", module, __LINE__, #expr);         \
      std::fflush(stdout);                                                                          \
      return;                                                                                       \
    }                                                                                               \
  } while (0)
#define K_RETURN_VAL_IF_FAIL(module, expr, val)                                                     \
  do {                                                                                              \
    if (!(expr)) {                                                                                  \
      std::printf("\nfile %s: line %d: assertion `%s' failed!\n", module, __LINE__, #expr);         \
      std::fflush(stdout);                                                                          \
      return (val);                                                                                 \
    }                                                                                               \
  } while (0)

namespace kcont {

// Nodes of one size from an alloc-only chunk, recycled through a free list; never returned to the
// system. Every pool lives for the life of the process.
class NodePool {
 public:
  NodePool(const char* name, unsigned int node_size, unsigned long area_size);
  void* Alloc();  // zero-filled, or null when no area can be had
  void Free(void* node);
  void Destroy();  // gives every node back to the system (no node may be in use)

 private:
  struct FreeNode {
    FreeNode* next;
  };
  const char* name_;
  unsigned int node_size_;
  unsigned long area_size_;
  pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;
  KMemChunk* chunk_ = nullptr;  // made on first use
  FreeNode* free_ = nullptr;
};

}  // namespace kcont
