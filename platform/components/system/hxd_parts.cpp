// The objects of the attribute database: modules with their states and instances (selection by
// filter, writes with their notices and register groups, read-back), settings tables with their
// fields and rows, filters and attribute values.
#include <string.h>

#include <algorithm>

#include "hxd_manager.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "platform/bytes.h"
#include "system_internal.h"

namespace hyxsys {

namespace {

// Picks module states by matching their selectors against a filter, then sends the chosen state's
// register group to the chip. Filter-based, direct and value-replacing writes all end in
// ApplyState, which asks for permission, writes, records the current state and sends the closing
// notice. ReadState goes the other way: it rebuilds a state's group from chip values, and later
// writes of that state use the result. Tables decode their values once and serve them by column or
// row. Selectors and items are 32-bit numbers with the attribute in the upper half, which is how
// filters and states meet.
const uint32_t kNoState = 0xFFFFFFFFu;

// Appends an entry to a register group with another value.
void AddEntry(HYX_RegGroup* group, const HYX_RegGroupEntry& e, uint32_t value) {
  // Address and mask carry over unchanged; only the value is replaced, cut to the entry's width,
  // so 0x1FF in a byte entry becomes 0xFF. Widths other than 1 and 2 take the dword branch.
  switch (e.width) {
    case 1:
      if (e.masked) hyxRegGroupAddByteMask(group, e.address, uint8_t(value), uint8_t(e.mask));
      else hyxRegGroupAddByte(group, e.address, uint8_t(value));
      break;
    case 2:
      if (e.masked) hyxRegGroupAddWordMask(group, e.address, uint16_t(value), uint16_t(e.mask));
      else hyxRegGroupAddWord(group, e.address, uint16_t(value));
      break;
    default:
      if (e.masked) hyxRegGroupAddDwordMask(group, e.address, value, e.mask);
      else hyxRegGroupAddDword(group, e.address, value);
      break;
  }
}

// The group of `registers` with each entry's value from `valueOf(index, entry)`, built into `blob`;
// false when the group does not load or build.
template <class F>
bool RebuildGroup(const uint8_t* registers, uint32_t length, F valueOf, std::vector<uint8_t>* blob,
                  uint32_t* count) {
  // Both handles start null because the chained creation below may stop before the second is set,
  // yet both are passed to the deletes.
  HYX_RegGroup* stored = nullptr;
  HYX_RegGroup* built = nullptr;
  bool done = false;
  if (hyxRegGroupCreate(&stored) && hyxRegGroupCreate(&built) && hyxRegGroupLoad(stored, registers, length)) {
    HYX_RegGroupEntry e;
    uint32_t i = 0;
    // The loop ends at the first index that yields no entry, which leaves `i` equal to the number
    // of entries copied.
    for (; hyxRegGroupGet(stored, i, &e); i++) AddEntry(built, e, valueOf(i, e));
    *count = i;
    blob->assign(hyxRegGroupBuildSize(built), 0);
    // The blob is already sized here even if the build fails, so callers may use it only when the
    // result is true.
    done = hyxRegGroupBuild(built, blob->data()) != 0;
  }
  hyxRegGroupDelete(stored);
  hyxRegGroupDelete(built);
  return done;
}

const char kHueSaturationModule[] = "HSCB";

}  // namespace

// ------------------------------------------------------------------ states and instances

uint32_t HxdState::GetModuleID() { return m_module->GetModuleID(); }

ZuResult HxdState::GetData(const void** data, uint32_t* length) {
  // Empty data is reported as a null pointer, whatever the view's pointer holds.
  if (data) *data = m_view->dataLength ? m_view->data : nullptr;
  if (length) *length = m_view->dataLength;
  return ZU_OK;
}

ZuResult HxdState::Matches(TIHXDFilter* filter) { return m_module->Matches(*m_view, filter) ? ZU_OK : ZU_FALSE; }

ZuResult HxdState::WriteFilter(TIHXDFilter* filter) { return m_module->WriteState(m_index, filter); }

const uint8_t* HxdState::Registers(uint32_t* length) const {
  // A read-back replaces the stored registers for later writes and for later reads of this state.
  if (!m_readBack.empty()) {
    *length = uint32_t(m_readBack.size());
    return m_readBack.data();
  }
  *length = m_view->registerLength;
  return m_view->registers;
}

ZuResult HxdInstance::QueryInterface(uint32_t iid, void** out) {
  // The hue and saturation interface belongs to a separate object of the module, offered only when
  // the module's name fits; otherwise `*out` is null and the call fails.
  if (out && iid == IID_THSCBModule) {
    THSCBModule* block = m_module->HueSaturation();
    *out = block;
    if (!block) return ZU_E_NOINTERFACE;
    block->AddRef();
    return ZU_OK;
  }
  return HxdPart::QueryInterface(iid, out);
}

ZuResult HxdHueSaturation::SetHueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  // The order matters: each value replaces the register entry at the same position in state 0,
  // which must have exactly four entries.
  const uint32_t values[4] = {a, b, c, d};
  return m_module->WriteStateValues(0, values, 4);
}

uint32_t HxdInstance::GetModuleID() { return m_module->GetModuleID(); }
uint32_t HxdInstance::GetCurrentState() { return m_module->GetCurrentState(); }

ZuResult HxdInstance::GetStateData(uint32_t state, uint32_t* value) {
  if (!value) return ZU_E_POINTER;
  const void* data = nullptr;
  uint32_t length = 0;
  const ZuResult r = m_module->GetStateData(state, &data, &length);
  if (ZU_FAILED(r)) return r;
  // At least four bytes are needed and only the first four count, highest byte first: 00 00 01 02
  // gives 258.
  if (!data || length < 4) return ZU_E_FAIL;
  *value = plat::LoadBe32(static_cast<const uint8_t*>(data));
  return ZU_OK;
}

// ------------------------------------------------------------------ modules

HxdModule::HxdModule(TIUnknown* owner, THXDManager* db, const hxd::ModuleView* view, HxdState* states)
    : HxdPart(owner),
      m_db(db),
      m_view(view),
      m_states(states),
      m_instance(owner, this),
      m_hueSaturation(owner, this),
      m_writeMode(view->writeMode) {
  // The state array is kept by pointer, so it must hold at least `stateCount` entries. The loop
  // also gathers the distinct attributes of all selectors for DependsOn: selector 0x00120003 adds
  // attribute 0x0012 once, however many states use it.
  for (uint32_t s = 0; s < view->stateCount; s++) {
    states[s].SetModule(this);
    const hxd::U32Array& selectors = states[s].View().selectors;
    for (uint32_t k = 0; k < selectors.count; k++) {
      const uint16_t attribute = uint16_t(selectors[k] >> 16);
      if (std::find(m_attributes.begin(), m_attributes.end(), attribute) == m_attributes.end())
        m_attributes.push_back(attribute);
    }
  }
}

// True as soon as the filter has an item for one attribute used by the states' selectors, whether
// or not a state would match. A null filter gives false.
bool HxdModule::DependsOn(TIHXDFilter* filter) const {
  uint32_t item = 0;
  for (uint16_t attribute : m_attributes)
    if (filter && ZU_SUCCEEDED(filter->GetItem(attribute, &item))) return true;
  return false;
}

// Every selector needs the filter's item of its attribute: that item, or a group holding it.
bool HxdModule::Matches(const hxd::StateView& state, TIHXDFilter* filter) const {
  // All selectors must hold together. A state without selectors matches every filter, even a null
  // one.
  for (uint32_t k = 0; k < state.selectors.count; k++) {
    const uint32_t selector = state.selectors[k];
    uint32_t item = 0;
    if (!filter || ZU_FAILED(filter->GetItem(uint16_t(selector >> 16), &item))) return false;
    if (item == selector) continue;
    // Equality was tested first, so a group lookup happens only for a selector marked as a group
    // and a differing item.
    if ((selector & hxd::kGroupBit) && m_db->GroupContains(selector, item)) continue;
    return false;
  }
  return true;
}

TIHXDState* HxdModule::SelectByFilter(TIHXDFilter* filter) {
  // The first match in state order wins, so a state without selectors hides those after it.
  for (uint32_t s = 0; s < m_view->stateCount; s++)
    if (Matches(m_states[s].View(), filter)) return &m_states[s];
  return nullptr;
}

ZuResult HxdModule::WriteFilter(TIHXDFilter* filter) {
  TIHXDState* state = SelectByFilter(filter);
  // When no state matches, the call fails before any notice is sent.
  return state ? WriteState(state->GetStateIndex(), filter) : ZU_E_FAIL;
}

THSCBModule* HxdModule::HueSaturation() {
  return m_view->name && strcmp(m_view->name, kHueSaturationModule) == 0 ? &m_hueSaturation : nullptr;
}

ZuResult HxdModule::WriteState(uint32_t state, TIHXDFilter*) {
  if (state >= m_view->stateCount) return ZU_E_INVALIDARG;
  uint32_t length = 0;
  // The filter plays no part here, since the state is already chosen by index.
  const uint8_t* registers = m_states[state].Registers(&length);
  return ApplyState(state, registers, length);
}

ZuResult HxdModule::WriteStateValues(uint32_t state, const uint32_t* values, uint32_t count) {
  if (state >= m_view->stateCount) return ZU_E_INVALIDARG;
  // Held from fetching the registers until the write is done. ApplyState takes the lock again, so
  // this relies on its being re-entrant.
  DisplayLock lock;
  uint32_t length = 0;
  const uint8_t* registers = m_states[state].Registers(&length);
  std::vector<uint8_t> blob;
  uint32_t entries = 0;
  auto valueOf = [&](uint32_t i, const HYX_RegGroupEntry&) { return i < count ? values[i] : 0; };
  // The counts must agree exactly. With three values for four entries the fourth is filled with 0,
  // but 4 != 3 fails the call before anything is written. Unlike WriteState, a state without
  // registers is an error here.
  if (length == 0 || !RebuildGroup(registers, length, valueOf, &blob, &entries) || entries != count) return ZU_E_FAIL;
  return ApplyState(state, blob.data(), uint32_t(blob.size()));
}

ZuResult HxdModule::ApplyState(uint32_t state, const uint8_t* registers, uint32_t length) {
  DisplayLock lock;
  // Starts as 1, so the write goes ahead unless the notice clears it.
  uint8_t proceed = 1;
  ZuResult r = m_db->FireBeforeWrite(m_view->id, &proceed);
  if (ZU_FAILED(r)) return r;
  // A refused write leaves the current state and write count alone and sends no closing notice.
  if (!proceed) return ZU_FALSE;
  // A state without registers counts as written without touching the chip, so it still becomes
  // current.
  const bool written = length == 0 || hyxRegGroupWriteDirect(registers, length) == 1;
  if (written) {
    m_current = state;
    m_writes++;
  }
  // Sent after a failed write too, with 0, and only once the current state is updated, so
  // receivers find the new one.
  m_db->FireAfterWrite(m_view->id, written ? 1 : 0);
  return written ? ZU_OK : ZU_E_FAIL;
}

ZuResult HxdModule::ReadState(uint32_t state, TIHXDFilter*) {
  if (state >= m_view->stateCount) return ZU_E_INVALIDARG;
  DisplayLock lock;
  uint32_t length = 0;
  const uint8_t* registers = m_states[state].Registers(&length);
  if (length == 0) return ZU_FALSE;
  // Masked entries keep only their own bits: 0xAB read under mask 0x0F is stored as 0x0B.
  auto chip = [](uint32_t, const HYX_RegGroupEntry& e) {
    const uint32_t value = hyxReadVelxReg(int(e.width), e.address);
    return e.masked ? value & e.mask : value;
  };
  std::vector<uint8_t> blob;
  uint32_t entries = 0;
  if (!RebuildGroup(registers, length, chip, &blob, &entries)) return ZU_E_FAIL;
  // Reached only after a complete rebuild, so a failure keeps the earlier registers. The current
  // state does not change.
  m_states[state].SetRegisters(std::move(blob));
  return ZU_OK;
}

ZuResult HxdModule::GetStateData(uint32_t state, const void** data, uint32_t* length) {
  if (state >= m_view->stateCount) return ZU_E_INVALIDARG;
  return m_states[state].GetData(data, length);
}

ZuResult HxdModule::GetStateAttrValues(uint32_t state, uint16_t attribute, TIVector** values) {
  if (!values) return ZU_E_POINTER;
  *values = nullptr;
  if (state >= m_view->stateCount) return ZU_E_INVALIDARG;
  TIVector* vector = nullptr;
  ZuResult r = zuCreateInstance(CLSID_TVector, IID_TIVector, reinterpret_cast<void**>(&vector));
  if (ZU_FAILED(r)) return r;
  auto add = [&](const hxd::U32Array& items, bool selector) {
    // The shared result `r` stops this loop, and the second pass too, after the first failure.
    for (uint32_t k = 0; k < items.count && ZU_SUCCEEDED(r); k++) {
      if ((items[k] >> 16) != attribute) continue;
      TIHXDAttrValue* value = nullptr;
      r = ZunoCreator<ZunoObj<THXDAttrValue>>::CreateInstance(nullptr, IID_TIHXDAttrValue, reinterpret_cast<void**>(&value));
      if (ZU_FAILED(r)) return;
      static_cast<THXDAttrValue*>(value)->Set(items[k], selector);
      // On success the vector takes over the creation reference; on failure it is still ours and
      // is released here.
      r = vector->PushBackNoAddRef(value);
      if (ZU_FAILED(r)) value->Release();
    }
  };
  // Selectors come before values in the result, and an attribute with neither gives an empty
  // vector, not an error.
  add(m_states[state].View().selectors, true);
  add(m_states[state].View().values, false);
  if (ZU_FAILED(r)) {
    vector->Release();
    return r;
  }
  *values = vector;
  return ZU_OK;
}

ZuResult HxdModule::SetWriteMode(uint32_t mode) {
  if (mode > HXD_WRITE_FORCE) return ZU_E_INVALIDARG;
  DisplayLock lock;
  m_writeMode = mode;
  return ZU_OK;
}

ZuResult HxdModule::SetModuleState(uint32_t value) {
  // Zero is the sole accepted value: it forgets the current state without writing registers.
  if (value != 0) return ZU_E_INVALIDARG;
  DisplayLock lock;
  m_current = kNoState;
  return ZU_OK;
}

// ------------------------------------------------------------------ settings tables

HxdTable::HxdTable(TIUnknown* owner, const hxd::TableView* view, HxdField* fields)
    : HxdPart(owner), m_view(view), m_fields(fields) {
  // Values are stored big-endian and decoded once here, so GetValues can hand out pointers to
  // native numbers.
  m_values.resize(view->values.count);
  const uint8_t* p = view->values.at;
  for (uint32_t& v : m_values) {
    v = plat::LoadBe32(p);
    p += 4;
  }
  // Reserving first keeps the rows from being moved while they are added.
  m_rows.reserve(view->rowCount);
  for (uint32_t r = 0; r < view->rowCount; r++) m_rows.emplace_back(owner, this, r);
}

int32_t HxdTable::Column(uint32_t field) const {
  const uint32_t table = field >> 16;
  const uint32_t column = field & 0xFFFFu;
  // Table number 0 means this table; another number must equal the low half of its id. In table 5,
  // fields 0x00000002 and 0x00050002 both name column 2, while 0x00060002 gives -1.
  if (table != 0 && table != (m_view->id & 0xFFFFu)) return -1;
  return column < m_view->fieldCount ? int32_t(column) : -1;
}

ZuResult HxdTable::GetValue(uint32_t field, uint32_t* value) {
  if (!value) return ZU_E_POINTER;
  const int32_t column = Column(field);
  if (column < 0) return ZU_E_FAIL;
  *value = m_fields[column].View().tableValue;
  return ZU_OK;
}

ZuResult HxdTable::GetValues(uint32_t field, const uint32_t** values, uint32_t* count) {
  if (!values || !count) return ZU_E_POINTER;
  // Values lie column by column: with 3 rows, column 2 starts at index 6. The pointer leads into
  // this table's own storage, and is null when there are no rows.
  const int32_t column = Column(field);
  if (column < 0) return ZU_E_FAIL;
  *values = m_view->rowCount ? &m_values[size_t(column) * m_view->rowCount] : nullptr;
  *count = m_view->rowCount;
  return ZU_OK;
}

uint32_t HxdRow::GetValue(uint32_t field) {
  const int32_t column = m_table->Column(field);
  // An unknown field reads as 0, which a caller cannot tell from a stored 0.
  return column < 0 ? 0 : m_table->Value(uint32_t(column), m_index);
}

// ------------------------------------------------------------------ filters

ZuResult THXDFilter::AddCondition(uint16_t attribute, uint32_t item) {
  // An attribute appears at most once: adding it again replaces its item in place and keeps its
  // position.
  for (auto& pair : m_pairs) {
    if (pair.first != attribute) continue;
    pair.second = item;
    return ZU_OK;
  }
  m_pairs.emplace_back(attribute, item);
  return ZU_OK;
}

ZuResult THXDFilter::RemoveAttr(uint16_t attribute) {
  for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it) {
    if (it->first != attribute) continue;
    // Returning at once is sound because attributes are unique, and needed because the erase
    // invalidates the iterator.
    m_pairs.erase(it);
    return ZU_OK;
  }
  return ZU_FALSE;
}

ZuResult THXDFilter::Clear() {
  m_pairs.clear();
  return ZU_OK;
}

ZuResult THXDFilter::GetItem(uint16_t attribute, uint32_t* item) {
  for (const auto& pair : m_pairs) {
    if (pair.first != attribute) continue;
    // A null `item` turns the call into a test for presence; on failure `*item` is left untouched.
    if (item) *item = pair.second;
    return ZU_OK;
  }
  return ZU_E_FAIL;
}

ZuResult THXDFilter::GetCount(uint32_t* count) {
  if (!count) return ZU_E_POINTER;
  *count = uint32_t(m_pairs.size());
  return ZU_OK;
}

ZuResult THXDFilter::GetAt(uint32_t index, uint16_t* attribute, uint32_t* item) {
  // Indexes follow the order of adding and move down by one behind a removed attribute.
  if (index >= m_pairs.size()) return ZU_E_INVALIDARG;
  if (attribute) *attribute = m_pairs[index].first;
  if (item) *item = m_pairs[index].second;
  return ZU_OK;
}

}  // namespace hyxsys
