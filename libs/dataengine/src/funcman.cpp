// The function manager: presentation functions loaded by name from shared libraries.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dataengine.h"
#include "dataengine_internal.h"
#include "gfxshm/gfxshm.h"

namespace {

// Keeps a table of opened shared libraries, each slot with a list of the functions resolved from
// it. A request for a function opens the library if needed, looks in the slot's list, and asks the
// dynamic linker only when the function is not there yet. Slots stay in place once taken, so an
// index remains good for the manager's lifetime.
const char kSource[] = "corv_ozmo_funcman";

using dataengine::ListAddTail;
using dataengine::ListDel;
using dataengine::ListInit;

// Leaves the head as an empty list, so the slot can take new functions after a reload.
void FreeFunctions(FmLibrary* lib) {
  while (!dataengine::ListEmpty(&lib->funcs)) {
    auto* f = reinterpret_cast<FmFunction*>(lib->funcs.next);
    ListDel(&f->link);
    free(f->name);
    free(f);
  }
}

int FindLibrary(FuncManager* fm, const char* path) {
  if (!path || fm->used == 0) return -1;
  const size_t n = strlen(path);
  for (int i = 0; i < fm->used; i++)
    if (strncmp(fm->libs[i].path, path, n) == 0) return i;
  return -1;
}

// An unloaded library's list is empty, so no stale address is returned for it.
void* FindFunction(FuncManager* fm, const char* name, const char* path) {
  const int slot = FindLibrary(fm, path);
  if (slot < 0 || !name) return nullptr;
  const size_t n = strlen(name);
  FmLibrary* lib = &fm->libs[slot];
  for (DeList* l = lib->funcs.next; l != &lib->funcs; l = l->next) {
    auto* f = reinterpret_cast<FmFunction*>(l);
    if (strncmp(f->name, name, n) == 0) return f->address;
  }
  return nullptr;
}

int LoadLibrary(FuncManager* fm, const char* path) {
  if (!path) return -1;
  int slot = FindLibrary(fm, path);
  if (slot >= 0 && fm->libs[slot].handle) return slot;
  // A full table refuses new paths only; a known path can still be opened again in its slot.
  if (slot < 0 && fm->used >= FM_LIBRARIES) return -1;
  void* handle = dlopen(path, RTLD_LAZY);
  if (!handle) {
    fprintf(stderr, "%s\n", dlerror());
    return -1;
  }
  // A slot is claimed after dlopen has succeeded, so a failed load uses none up.
  if (slot < 0) {
    slot = fm->used++;
    FmLibrary* lib = &fm->libs[slot];
    snprintf(lib->path, sizeof lib->path, "%s", path);
    ListInit(&lib->funcs);
  }
  fm->libs[slot].handle = handle;  // a library unloaded before comes back in its own slot
  return slot;
}

// After unloading, the slot keeps its path but forgets the handle and the functions' addresses.
int UnloadLibrary(FuncManager* fm, const char* path) {
  const int slot = FindLibrary(fm, path);
  if (slot < 0) return 1;
  FmLibrary* lib = &fm->libs[slot];
  if (!lib->handle) return -1;
  if (dlclose(lib->handle) != 0) return -1;
  lib->handle = nullptr;
  FreeFunctions(lib);
  return 1;
}

void* LoadFunc(FuncManager* fm, const char* name, const char* path) {
  GFX_TRACE(kSource, 6, "func %s in module %s will be reg\n", name ? name : "", path ? path : "");
  if (!name) return nullptr;
  const int slot = LoadLibrary(fm, path);
  if (slot < 0) return nullptr;
  if (void* known = FindFunction(fm, name, path)) return known;
  FmLibrary* lib = &fm->libs[slot];
  // Clears any earlier error, so that the check after dlsym reports on this lookup alone.
  dlerror();
  void* address = dlsym(lib->handle, name);
  if (dlerror() != nullptr) return nullptr;
  auto* f = static_cast<FmFunction*>(calloc(1, sizeof(FmFunction)));
  char* copy = strdup(name);
  // Either allocation may have failed; free accepts null, so both can be released the same way.
  if (!f || !copy) {
    free(f);
    free(copy);
    return nullptr;
  }
  f->name = copy;
  f->address = address;
  ListAddTail(&f->link, &lib->funcs);
  GFX_TRACE(kSource, 6, "a new function %s in module %s is registered\n", name, path);
  return address;
}

// Frees the records but does not close the handles, so the libraries stay loaded.
int FreeManager(FuncManager* fm) {
  for (int i = 0; i < fm->used; i++) FreeFunctions(&fm->libs[i]);
  free(fm);
  return 1;
}

}  // namespace

FuncManager* new_module(void) {
  auto* fm = static_cast<FuncManager*>(calloc(1, sizeof(FuncManager)));
  if (!fm) return nullptr;
  fm->find_library = FindLibrary;
  fm->find_function = FindFunction;
  fm->load_func = LoadFunc;
  fm->load_library = LoadLibrary;
  fm->unload_library = UnloadLibrary;
  fm->free = FreeManager;
  return fm;
}
