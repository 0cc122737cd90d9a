// What the data-set tests share: a root object with the description's slots by name (each a real
// data slot that counts its redraws), a resource that keeps the chosen string table and a count of
// the root's updates (installing it makes it the program's root, _OSD, until the end of the test);
// and the system's iconv as the judge of GB2312 and EUC-JP bytes.
#pragma once

#include <iconv.h>

#include <map>
#include <memory>
#include <string>

#include "app_globals.h"
#include "pelo/data.h"
#include "pelo_testing/stand_ins.h"

namespace apptest {

// `text` converted by iconv from charset `from` into `to`; "<iconv failed>" when it cannot (also
// for a character cut short at the end).
inline std::string Iconv(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<iconv failed>";
  std::string in = text, out(text.size() * 4 + 8, '\0');
  char* src = &in[0];
  char* dst = &out[0];
  size_t srcLeft = in.size(), dstLeft = out.size();
  const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return "<iconv failed>";
  out.resize(out.size() - dstLeft);
  return out;
}

// `utf8` converted by iconv into `charset` ("GB2312", "EUC-JP"); "<iconv failed>" when it cannot.
inline std::string Iconv(const char* charset, const std::string& utf8) { return Iconv(charset, "UTF-8", utf8); }

// A data set's text as bytes, by the length it reports, and its encoding when asked.
inline std::string TextOf(peloxx::IDataSet& set, int item, int field, int* encoding = nullptr) {
  unsigned int bytes = 99;
  peloxx::TextEncoding e = peloxx::TextEncoding(99);
  const void* data = set.GetString(item, field, &bytes, &e);
  if (encoding) *encoding = static_cast<int>(e);
  return data ? std::string(static_cast<const char*>(data), bytes) : std::string();
}

class CountingSlot : public peloxx::DataSlot {
 public:
  using DataSlot::DataSlot;
  void Update() override {
    ++updates;
    DataSlot::Update();
  }
  int updates = 0;
};

class ResourceProbe : public peloxx::PELOObject<peloxx::IResource, ResourceProbe> {
 public:
  peloxx::IStringTable* OpenStringTable(unsigned short) override { return nullptr; }
  peloxx::IImage* OpenImage(unsigned short) override { return nullptr; }
  peloxx::IPalette* OpenPalette(unsigned short) override { return nullptr; }
  peloxx::IFont* OpenFont(unsigned short) override { return nullptr; }
  peloxx::IBinary* OpenBinary(unsigned short) override { return nullptr; }
  void SetCurrentStringTable(unsigned short index) override { stringTable = index; }
  void Close(unsigned short) override {}
  int stringTable = -1;
};

class RootProbe : public peloxx::PELOObject<pelotest::OsdStandIn, RootProbe> {
 public:
  RootProbe() { resource_.Hold(); }
  ~RootProbe() override {
    for (auto& entry : slots_) entry.second->Release();
  }
  // The slot of that name, made on first use (held by the root).
  CountingSlot& Slot(const std::string& name) {
    auto found = slots_.find(name);
    if (found != slots_.end()) return *found->second;
    auto* slot = new CountingSlot(name.c_str());
    slot->Hold();
    slots_[name] = slot;
    return *slot;
  }
  // Slots the description "lacks" answer null.
  void Lacks(const std::string& name) { lacking_[name] = true; }

  peloxx::IDataSlot* GetDataSlot(const char* name) override {
    if (!name || lacking_.count(name)) return nullptr;
    return &Slot(name);
  }
  peloxx::IResource* GetResource() override { return &resource_; }
  void Update(bool repaint, bool wait) override {
    ++updates;
    lastRepaint = repaint;
    lastWait = wait;
  }

  ResourceProbe& resource() { return resource_; }
  int updates = 0;
  bool lastRepaint = false;
  bool lastWait = true;

 private:
  std::map<std::string, CountingSlot*> slots_;
  std::map<std::string, bool> lacking_;
  ResourceProbe resource_;
};

// Makes a RootProbe the program's root for its lifetime.
class InstalledRoot {
 public:
  InstalledRoot() : root_(new RootProbe) { _OSD = root_; }
  ~InstalledRoot() { _OSD = nullptr; }
  InstalledRoot(const InstalledRoot&) = delete;
  InstalledRoot& operator=(const InstalledRoot&) = delete;
  RootProbe& operator*() { return *root_; }
  RootProbe* operator->() { return root_; }

 private:
  RootProbe* root_;
};

}  // namespace apptest
