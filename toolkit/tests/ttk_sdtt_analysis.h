// Hand-made analyses of SDTTs, laid out as the base library lays out its own: for the cases a
// broadcast section cannot carry (more module records than an analysis buffer holds, links that
// point outside the analysis).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "corv_base.h"

namespace ttksdtt {

// Records of the base library's analysis placed at offsets of a buffer.
class Analysis {
 public:
  template <typename T>
  uint32_t Add(const T& record) {
    const uint32_t at = static_cast<uint32_t>(b_.size());
    b_.resize(at + sizeof record);
    std::memcpy(b_.data() + at, &record, sizeof record);
    return at;
  }
  template <typename T>
  void Set(uint32_t at, const T& record) {
    std::memcpy(b_.data() + at, &record, sizeof record);
  }
  std::vector<uint8_t> bytes() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

inline SdttDldAnaTable Head(uint8_t maker, uint8_t model) {
  SdttDldAnaTable h{};
  h.maker_id = maker;
  h.model_id = model;
  h.ids_valid = 1;
  h.component_tag = 0x50;
  return h;
}

// One content of `dlds` download contents that all name the same `modules` module records.
inline std::vector<uint8_t> SharedModules(uint32_t dlds, uint32_t modules, uint32_t time_out = 100) {
  Analysis a;
  SdttDldAnaTable h = Head(0x12, 0x34);
  a.Add(h);
  SdttSelectionInfo sel{0x7FE2, 0x7FE0, 0xFFF0, 0};
  h.selection = a.Add(sel);
  SdttGroupInfo g{};
  g.group = 1;
  g.target_version = 5;
  g.dld_num = static_cast<uint16_t>(dlds);
  h.group_num = 1;
  h.groups = a.Add(g);
  std::vector<uint32_t> at;
  for (uint32_t d = 0; d < dlds; d++) at.push_back(a.Add(SdttDldInfo{}));
  uint32_t first = 0;
  for (uint32_t m = 0; m < modules; m++) {
    SdttModuleInfo mod{};
    mod.module_id = static_cast<uint16_t>(m);
    mod.module_size = 100 + m;
    const uint32_t off = a.Add(mod);
    if (m == 0) first = off;
  }
  for (uint32_t d = 0; d < dlds; d++) {
    SdttDldInfo dld{};
    dld.download_id = 0x42;
    dld.time_out_value_DII = time_out;
    dld.num_of_modules = static_cast<uint16_t>(modules);
    dld.modules = first;
    a.Set(at[d], dld);
  }
  g.dlds = at.empty() ? 0 : at[0];
  a.Set(h.groups, g);
  a.Set(0, h);
  return a.bytes();
}

}  // namespace ttksdtt
