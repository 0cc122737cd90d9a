// The font cache key functions of libozmo: a key is four 32-bit words; the cache calls hand their
// arguments to libimagepool's hash tables.
#include <cstdint>

#include "imagepool.h"
#include "ozmo.h"

extern "C" {

unsigned int hash_from_key_fn(void* key) {
  const uint32_t* k = static_cast<const uint32_t*>(key);
  if (!k) return 0;
  return (k[3] << 24) | (k[1] << 16) | (k[2] << 8) | k[0];
}

int keys_equal_fn(void* a, void* b) {
  const uint32_t* x = static_cast<const uint32_t*>(a);
  const uint32_t* y = static_cast<const uint32_t*>(b);
  if (!x || !y) return x == y;
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3];
}

int insert_font_cache(struct hashtable* table, void* key, void* value) { return hashtable_insert(table, key, value); }
void* search_font_cache(struct hashtable* table, void* key) { return hashtable_search(table, key); }
void* remove_font_cache(struct hashtable* table, void* key) { return hashtable_remove(table, key); }

}  // extern "C"
