// Module registry, parameters and insmod.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "internal.h"
#include "kshim/control.h"
#include "platform/paths.h"

namespace {

// Keeps a registry of modules, filled by registration constructors, and loads and unloads them as
// insmod and rmmod would. A load puts the parameters back to their built-in values, applies the
// words of the argument string and then calls the module's init; an unload clears the loaded mark
// and calls its exit. A start-up script is handled by turning its insmod lines into such loads.
// One mutex guards the whole registry, but it is released before init or exit runs, so module code
// may call back into functions here that take it.
struct Param {
  std::string name;
  std::string type;
  void* address;
  size_t size;
  unsigned perm;
  std::vector<uint8_t> initial;  // the built-in value, restored at every load
};

// An entry may exist with only parameters or info; without an init it cannot be loaded. The loaded
// mark is set only after init has returned 0.
struct Module {
  int (*init)(void) = nullptr;
  void (*exit)(void) = nullptr;
  std::vector<Param> params;
  std::map<std::string, std::string> info;
  // A deque, because push_back does not move the strings already stored: pointers handed out for
  // earlier charp parameters stay valid.
  std::deque<std::string> strings;  // charp values live here
  bool loaded = false;
};

std::mutex g_mutex;
// Built on first use, so registration constructors that run during static initialisation find it
// ready whatever their order. It is never destroyed.
std::map<std::string, Module>& Modules() {
  static auto* modules = new std::map<std::string, Module>;
  return *modules;
}

// Gives 0 for a type it does not know. The two bool types are absent because they may be one of
// two widths, which the parameter constructor checks itself.
size_t SizeOfType(const std::string& type) {
  if (type == "ulong" || type == "long") return sizeof(long);
  if (type == "uint" || type == "int") return sizeof(int);
  if (type == "ushort" || type == "short") return sizeof(short);
  if (type == "byte") return 1;
  if (type == "charp") return sizeof(char*);
  return 0;
}

// Base 0 lets the text choose: "16", "0x10" and "020" all give 16. The whole text must be used, so
// "16k" is refused.
bool ParseNumber(const std::string& text, bool is_signed, long long* out) {
  if (text.empty()) return false;
  // A successful conversion leaves errno as it was, so an old value would look like an overflow.
  errno = 0;
  char* end = nullptr;
  if (is_signed) {
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno || *end) return false;
    *out = v;
  } else {
    // strtoull accepts a minus sign and would turn "-1" into the largest unsigned value.
    if (text[0] == '-') return false;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno || *end) return false;
    *out = static_cast<long long>(v);
  }
  return true;
}

// Writes the module's variable through its raw address, with the type name deciding the width.
// Anything but 0 means -EINVAL and an untouched variable. A bare name without "=" is accepted for
// the bool types only, where it means true.
int SetParam(Module& m, Param& p, const std::string& value, bool has_value) {
  const std::string& t = p.type;
  if (t == "bool" || t == "invbool") {
    bool v;
    if (!has_value || value == "y" || value == "Y" || value == "1") v = true;
    else if (value == "n" || value == "N" || value == "0") v = false;
    else return -EINVAL;
    // The variable holds the opposite of what the user says: "y" stores false. ShowParam turns it
    // round again.
    if (t == "invbool") v = !v;
    if (p.size == sizeof(bool)) *static_cast<bool*>(p.address) = v;
    else *static_cast<int*>(p.address) = v ? 1 : 0;
    return 0;
  }
  if (!has_value) return -EINVAL;
  if (t == "charp") {
    // The variable points into this copy, which lasts until the next load of the module clears the
    // strings.
    m.strings.push_back(value);
    *static_cast<char**>(p.address) = const_cast<char*>(m.strings.back().c_str());
    return 0;
  }
  const bool is_signed = t == "long" || t == "int" || t == "short";
  long long v;
  // An unsigned value travels in v by its bits: the largest ulong passes through as -1 and is cast
  // back unchanged where it is stored.
  if (!ParseNumber(value, is_signed, &v)) return -EINVAL;
  if (t == "ulong") *static_cast<unsigned long*>(p.address) = static_cast<unsigned long>(v);
  else if (t == "long") *static_cast<long*>(p.address) = static_cast<long>(v);
  else if (t == "uint") {
    if (static_cast<unsigned long long>(v) > UINT32_MAX) return -EINVAL;
    *static_cast<unsigned int*>(p.address) = static_cast<unsigned int>(v);
  } else if (t == "int") {
    if (v < INT32_MIN || v > INT32_MAX) return -EINVAL;
    *static_cast<int*>(p.address) = static_cast<int>(v);
  } else if (t == "ushort") {
    // Out-of-range values are refused, not cut: 70000 would otherwise be stored as 4464.
    if (static_cast<unsigned long long>(v) > UINT16_MAX) return -EINVAL;
    *static_cast<unsigned short*>(p.address) = static_cast<unsigned short>(v);
  } else if (t == "short") {
    if (v < INT16_MIN || v > INT16_MAX) return -EINVAL;
    *static_cast<short*>(p.address) = static_cast<short>(v);
  } else if (t == "byte") {
    if (static_cast<unsigned long long>(v) > UINT8_MAX) return -EINVAL;
    *static_cast<unsigned char*>(p.address) = static_cast<unsigned char>(v);
  } else {
    return -EINVAL;
  }
  return 0;
}

// Reads the variable itself, so a value the driver changed after loading is shown as it is now.
std::string ShowParam(const Param& p) {
  const std::string& t = p.type;
  char buf[64];
  if (t == "ulong") std::snprintf(buf, sizeof buf, "%lu", *static_cast<unsigned long*>(p.address));
  else if (t == "long") std::snprintf(buf, sizeof buf, "%ld", *static_cast<long*>(p.address));
  else if (t == "uint") std::snprintf(buf, sizeof buf, "%u", *static_cast<unsigned int*>(p.address));
  else if (t == "int") std::snprintf(buf, sizeof buf, "%d", *static_cast<int*>(p.address));
  else if (t == "ushort") std::snprintf(buf, sizeof buf, "%u", unsigned(*static_cast<unsigned short*>(p.address)));
  else if (t == "short") std::snprintf(buf, sizeof buf, "%d", int(*static_cast<short*>(p.address)));
  else if (t == "byte") std::snprintf(buf, sizeof buf, "%u", unsigned(*static_cast<unsigned char*>(p.address)));
  else if (t == "bool" || t == "invbool") {
    bool v = p.size == sizeof(bool) ? *static_cast<bool*>(p.address) : *static_cast<int*>(p.address) != 0;
    if (t == "invbool") v = !v;
    return v ? "Y" : "N";
  } else if (t == "charp") {
    const char* s = *static_cast<char**>(p.address);
    return s ? s : "(null)";
  } else {
    return "";
  }
  return buf;
}

// Splits an insmod argument string into words; double quotes group a value with spaces.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  // `any` tells an empty quoted word from no word at all: a "" b gives three words, while extra
  // spaces between a and b give none. Quotes may open inside a word, so name="x y" is one word,
  // name=x y.
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
      if (any) words.push_back(w);
      w.clear();
      any = false;
    } else {
      w += c;
      any = true;
    }
  }
  if (any) words.push_back(w);
  return words;
}

}  // namespace

// A null pointer leaves the earlier entry alone, so init and exit can be registered by separate
// objects in either order.
kshim_module_reg::kshim_module_reg(const char* module, int (*init)(void), void (*exit)(void)) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Module& m = Modules()[module];
  if (init) m.init = init;
  if (exit) m.exit = exit;
}

kshim_param_reg::kshim_param_reg(const char* module, const char* name, const char* type, void* address, size_t size,
                                 unsigned perm) {
  std::string t = type;
  size_t want = SizeOfType(t);
  // A wrong size is fatal at registration, since SetParam would later write past the variable or
  // fill only part of it.
  bool ok = (t == "bool" || t == "invbool") ? (size == sizeof(bool) || size == sizeof(int)) : want == size;
  if (!ok) {
    std::fprintf(stderr, "kernel: module %s: parameter %s of type %s has the wrong size %zu\n", module, name, type, size);
    std::abort();
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  Param p{name, t, address, size, perm, {}};
  // These are the variable's raw bytes; for a charp that is the pointer, not the text.
  p.initial.assign(static_cast<uint8_t*>(address), static_cast<uint8_t*>(address) + size);
  Modules()[module].params.push_back(std::move(p));
}

kshim_info_reg::kshim_info_reg(const char* module, const char* key, const char* param, const char* value) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string k = key;
  // Info about a parameter gets a joined key: key "a" with param "b" is stored, and must be asked
  // for, as "a:b".
  if (param) k += std::string(":") + param;
  Modules()[module].info[k] = value ? value : "";
}

namespace kshim {

// Gives -ENOENT for an unknown module or parameter, -EEXIST when already loaded, -EINVAL for a bad
// value, and otherwise the result of init. After a bad argument the earlier ones stay applied,
// until the next load attempt restores the built-in values.
int Insmod(const std::string& module, const std::string& args) {
  int (*init)(void) = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Modules().find(module);
    if (it == Modules().end() || !it->second.init) {
      printk("<3>insmod: %s: no such module\n", module.c_str());
      return -ENOENT;
    }
    Module& m = it->second;
    if (m.loaded) return -EEXIST;
    // Restoring comes before the strings are cleared, so no charp variable is left pointing at a
    // freed string from the last load.
    for (Param& p : m.params) std::memcpy(p.address, p.initial.data(), p.size);
    m.strings.clear();
    for (const std::string& word : Words(args)) {
      size_t eq = word.find('=');
      std::string name = word.substr(0, eq);
      // "name" and "name=" both give an empty value; the last argument of SetParam tells them
      // apart.
      std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
      Param* param = nullptr;
      for (Param& p : m.params)
        if (p.name == name) param = &p;
      if (!param) {
        printk("<3>%s: Unknown parameter `%s'\n", module.c_str(), name.c_str());
        return -ENOENT;
      }
      int r = SetParam(m, *param, value, eq != std::string::npos);
      if (r) {
        printk("<3>%s: `%s' invalid for parameter `%s'\n", module.c_str(), value.c_str(), name.c_str());
        return r;
      }
    }
    init = m.init;
  }
  int r = init();
  if (r == 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Modules()[module].loaded = true;
  }
  return r;
}

int Rmmod(const std::string& module) {
  void (*exit)(void) = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = Modules().find(module);
    if (it == Modules().end() || !it->second.loaded) return -ENOENT;
    // Cleared before exit runs, so a second Rmmod meanwhile gets -ENOENT and exit is not called
    // twice.
    it->second.loaded = false;
    exit = it->second.exit;
  }
  if (exit) exit();
  bool any_loaded = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& m : Modules()) any_loaded = any_loaded || m.second.loaded;
  }
  // Only the last module to leave stops the deferred work, as it is shared by those still loaded.
  // The registry lock is not held here.
  if (!any_loaded) StopDeferredWork();
  return 0;
}

bool ModuleLoaded(const std::string& module) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Modules().find(module);
  return it != Modules().end() && it->second.loaded;
}

// A failed module does not stop the script: later lines still run, and the first error is what the
// caller gets. Blank lines, comments and commands other than insmod are skipped.
int LoadModules(const std::string& script_path) {
  std::ifstream in(plat::Path(script_path));
  if (!in) return -ENOENT;
  int first_error = 0;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words = Words(line);
    if (words.size() < 2 || words[0].empty() || words[0][0] == '#') continue;
    // Only the last part of the path counts, so "/sbin/insmod" is taken as "insmod".
    std::string command = words[0].substr(words[0].rfind('/') == std::string::npos ? 0 : words[0].rfind('/') + 1);
    if (command != "insmod") continue;
    std::string name = words[1].substr(words[1].rfind('/') == std::string::npos ? 0 : words[1].rfind('/') + 1);
    // With the path cut off above, "/lib/tuner.ko" loads "tuner". A name that is just ".ko" is
    // kept whole.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".ko") == 0) name.resize(name.size() - 3);
    std::string args;
    for (size_t i = 2; i < words.size(); i++) args += (i > 2 ? " " : "") + words[i];
    int r = Insmod(name, args);
    if (r && !first_error) first_error = r;
  }
  return first_error;
}

// The module need not be loaded. An empty result can mean an unknown module, an unknown parameter
// or an empty value.
std::string ModuleParam(const std::string& module, const std::string& param) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Modules().find(module);
  if (it == Modules().end()) return "";
  for (const Param& p : it->second.params)
    if (p.name == param) return ShowParam(p);
  return "";
}

std::string ModuleInfo(const std::string& module, const std::string& key) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Modules().find(module);
  if (it == Modules().end()) return "";
  auto info = it->second.info.find(key);
  return info == it->second.info.end() ? "" : info->second;
}

}  // namespace kshim
