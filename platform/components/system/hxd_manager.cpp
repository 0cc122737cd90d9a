// The attribute database of the libSystem stand-in: loading a settings database file (checked
// whole, then catalogued in place), defaults, the dictionary, module lookups, WriteModules and the
// write notices to subscribers.
#include "hxd_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "system_internal.h"

namespace hyxsys {

namespace {

HYX_Logger* Log() {
  // The logger is fetched on the first call and kept, so nothing asks the log manager for it while
  // static objects are still being set up.
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("THXDManager");
  return s_log;
}

}  // namespace

// ------------------------------------------------------------------ loading

ZuResult THXDManager::Load(TIStream* stream) {
  if (!stream) return ZU_E_POINTER;
  TIMemoryStream* memory = nullptr;
  // A memory stream hands over its buffer directly, which saves a second copy. This path takes the
  // buffer from its start and ignores the stream position, while the path below reads from the
  // current position to the end.
  if (ZU_SUCCEEDED(stream->QueryInterface(IID_TIMemoryStream, reinterpret_cast<void**>(&memory))) && memory) {
    uint32_t size = 0;
    memory->Get_Size(&size);
    const void* buffer = memory->GetBuffer();
    // LoadBuffer copies the bytes, so the stream can be released right after. A null buffer goes
    // in with size 0, which passes LoadBuffer's pointer check and leaves the verdict to the
    // parser.
    ZuResult r = LoadBuffer(buffer, buffer ? size : 0);
    memory->Release();
    return r;
  }
  // A position past the end is refused here because size - position is unsigned and would wrap to
  // a huge number. With size 100 and position 40, 60 bytes are read.
  uint32_t size = 0, position = 0;
  if (ZU_FAILED(stream->Get_Size(&size)) || ZU_FAILED(stream->Get_Position(&position)) || position > size) {
    m_loadError = "the stream's size can not be read";
    return ZU_E_FAIL;
  }
  // Checked before the allocation, so an oversized stream costs no memory.
  if (size - position > hxd::kMaxFileSize) {
    m_loadError = "larger than the size limit";
    return ZU_E_FAIL;
  }
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(size - position);
  } catch (const std::bad_alloc&) {
    m_loadError = "no memory";
    return ZU_E_OUTOFMEMORY;
  }
  uint32_t done = 0;
  // A short read counts as a failure even when Read reports success; otherwise the zero-filled
  // tail would be parsed as file content.
  if (ZU_FAILED(stream->Read(bytes.data(), uint32_t(bytes.size()), &done)) || done != bytes.size()) {
    m_loadError = "the stream could not be read whole";
    return ZU_E_FAIL;
  }
  return LoadBuffer(bytes.data(), uint32_t(bytes.size()));
}

ZuResult THXDManager::LoadBuffer(const void* data, uint32_t size) {
  DisplayLock lock;
  // A non-empty image is the mark of a loaded database. A second load is refused because callers
  // may hold borrowed parts that point into the first. A refused load empties the image again, so
  // another attempt is possible.
  if (!m_image.empty()) {
    m_loadError = "a database is loaded already";
    return ZU_E_FAIL;
  }
  if (!data && size) return ZU_E_POINTER;
  if (size > hxd::kMaxFileSize) {
    m_loadError = "larger than the size limit";
    return ZU_E_FAIL;
  }
  try {
    // The copy comes before parsing because the catalogue holds views into m_image, not into the
    // caller's buffer.
    m_image.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    if (!hxd::Parse(m_image.data(), m_image.size(), m_catalog, &m_loadError)) {
      // Forget leaves m_loadError alone, so the parser's reason survives for the log line and for
      // GetLoadError.
      Forget();
      HYX_LOG(Log(), HYX_LOG_SEVERE, "Settings database refused: %s", m_loadError.c_str());
      return ZU_E_FAIL;
    }
    // Build stays inside the try block: its vectors can run out of memory halfway, and the handler
    // then drops the partial result.
    Build();
  } catch (const std::bad_alloc&) {
    Forget();
    m_loadError = "no memory";
    return ZU_E_OUTOFMEMORY;
  }
  m_loadError.clear();
  return ZU_OK;
}

// The parts over the catalogue. Every vector gets its final size first: parts point at each
// other and must not move.
void THXDManager::Build() {
  const hxd::Catalog& c = m_catalog;
  m_states.reserve(c.states.size());
  m_modules.reserve(c.modules.size());
  m_fields.reserve(c.fields.size());
  m_tables.reserve(c.tables.size());
  for (const hxd::ModuleView& mv : c.modules) {
    // The address where this module's states are about to land. With modules of 3 and 2 states,
    // the second module gets data() + 3. This holds only while the modules' state counts add up to
    // no more than the reserved size.
    HxdState* first = m_states.data() + m_states.size();
    // The states are made before their module exists, so they start with a null module pointer.
    for (uint32_t s = 0; s < mv.stateCount; s++) m_states.emplace_back(Self(), nullptr, s, &c.states[mv.firstState + s]);
    m_modules.emplace_back(Self(), this, &mv, first);
  }
  for (const hxd::TableView& tv : c.tables) {
    HxdField* first = m_fields.data() + m_fields.size();
    for (uint16_t f = 0; f < tv.fieldCount; f++) m_fields.emplace_back(Self(), &c.fields[tv.firstField + f]);
    m_tables.emplace_back(Self(), &tv, first);
  }
  // Pairs of id and position are sorted rather than the modules themselves, which must keep their
  // addresses and their catalogue order.
  for (size_t i = 0; i < m_modules.size(); i++) m_moduleIndex.emplace_back(m_modules[i].GetModuleID(), uint32_t(i));
  std::sort(m_moduleIndex.begin(), m_moduleIndex.end());
  for (const hxd::ItemView& item : c.items) m_itemsById.push_back(&item);
  std::sort(m_itemsById.begin(), m_itemsById.end(), [](const hxd::ItemView* a, const hxd::ItemView* b) { return a->id < b->id; });
  for (const hxd::GroupView& g : c.groups) m_groupsById.push_back(&g);
  std::sort(m_groupsById.begin(), m_groupsById.end(), [](const hxd::GroupView* a, const hxd::GroupView* b) { return a->id < b->id; });
  m_relations = c.relations;
  std::sort(m_relations.begin(), m_relations.end());
  // For an attribute listed twice the later entry wins, and a file default replaces a value set
  // earlier through SetDefaultAttr.
  for (const auto& d : c.defaults) m_defaults[d.first] = d.second;
}

void THXDManager::Forget() {
  // The parts go first, then the catalogue they point into, and last the image under the
  // catalogue.
  m_states.clear();
  m_modules.clear();
  m_fields.clear();
  m_tables.clear();
  m_moduleIndex.clear();
  m_itemsById.clear();
  m_groupsById.clear();
  m_relations.clear();
  m_defaults.clear();
  m_catalog = hxd::Catalog();
  m_image.clear();
}

// ------------------------------------------------------------------ defaults and modules

ZuResult THXDManager::SetDefaultAttr(uint16_t attribute, uint32_t value) {
  DisplayLock lock;
  m_defaults[attribute] = value;
  return ZU_OK;
}

ZuResult THXDManager::GetDefaultAttr(uint16_t attribute, uint32_t* value) {
  if (!value) return ZU_E_POINTER;
  DisplayLock lock;
  auto it = m_defaults.find(attribute);
  if (it == m_defaults.end()) return ZU_E_FAIL;
  *value = it->second;
  return ZU_OK;
}

TIHXDFilter* THXDManager::CreateFilter() {
  TIHXDFilter* filter = nullptr;
  if (ZU_FAILED(ZunoCreator<ZunoObj<THXDFilter>>::CreateInstance(nullptr, IID_TIHXDFilter, reinterpret_cast<void**>(&filter))))
    return nullptr;
  return filter;
}

HxdModule* THXDManager::FindModule(uint32_t id) {
  // The pair (id, 0) sorts at or before each entry with that id. With entries (5, 2) and (9, 0),
  // id 5 gives m_modules[2], while id 7 lands on (9, 0) and fails the id comparison.
  auto it = std::lower_bound(m_moduleIndex.begin(), m_moduleIndex.end(), std::make_pair(id, uint32_t(0)));
  return it != m_moduleIndex.end() && it->first == id ? &m_modules[it->second] : nullptr;
}

TIHXDModule* THXDManager::GetModuleByName(const char* name) {
  if (!name || !*name) return nullptr;
  for (HxdModule& m : m_modules)
    if (strcmp(m.GetName(), name) == 0) return &m;
  return nullptr;
}

ZuResult THXDManager::GetModuleStateCount(uint32_t module, uint32_t* count) {
  if (!count) return ZU_E_POINTER;
  HxdModule* m = FindModule(module);
  if (!m) return ZU_E_FAIL;
  *count = m->GetStateCount();
  return ZU_OK;
}

ZuResult THXDManager::GetModuleData(uint32_t state, uint32_t module, const void** data, uint32_t* length) {
  HxdModule* m = FindModule(module);
  if (!m) return ZU_E_FAIL;
  return m->GetStateData(state, data, length);
}

ZuResult THXDManager::WriteModules(TIHXDFilter* filter) {
  DisplayLock lock;
  ZuResult result = ZU_OK;
  for (HxdModule& m : m_modules) {
    // Modules on hold are skipped, and so are those whose selectors name no attribute of the
    // filter, so a filter on one attribute leaves unrelated modules untouched.
    if (m.GetWriteMode() == HXD_WRITE_HOLD || !m.DependsOn(filter)) continue;
    TIHXDState* state = m.SelectByFilter(filter);
    if (!state) continue;
    ZuResult r = m.WriteState(state->GetStateIndex(), filter);
    // A failed module does not stop the others; the first failure is kept as the result.
    if (ZU_FAILED(r) && ZU_SUCCEEDED(result)) result = r;
  }
  return result;
}

ZuResult THXDManager::FireBeforeWrite(uint32_t module, uint8_t* proceed) {
  // The sinks share one proceed flag, so a later sink sees what an earlier one stored in it.
  return FireEach([&](TIHXDManagerEvent* sink) { return sink->OnBeforeWriteModule(module, proceed); });
}

void THXDManager::FireAfterWrite(uint32_t module, uint8_t written) {
  FireEach([&](TIHXDManagerEvent* sink) {
    sink->OnAfterWriteModule(module, written);
    // The write is already over, so a sink's own result is dropped.
    return ZU_OK;
  });
}

// ------------------------------------------------------------------ dictionary

const hxd::ItemView* THXDManager::FindItem(uint32_t id) const {
  auto it = std::lower_bound(m_itemsById.begin(), m_itemsById.end(), id,
                             [](const hxd::ItemView* a, uint32_t v) { return a->id < v; });
  return it != m_itemsById.end() && (*it)->id == id ? *it : nullptr;
}

std::pair<size_t, size_t> THXDManager::ItemRange(uint16_t attribute) const {
  auto less = [](const hxd::ItemView* a, uint64_t v) { return a->id < v; };
  // An item id carries its attribute in the upper 16 bits: attribute 0x0012 owns 0x00120000 to
  // 0x0012FFFF. The bounds are 64-bit because for attribute 0xFFFF the upper one is 0x100000000,
  // which would wrap to 0 in 32 bits. The result is half-open and empty for an unknown attribute.
  auto first = std::lower_bound(m_itemsById.begin(), m_itemsById.end(), uint64_t(attribute) << 16, less);
  auto last = std::lower_bound(first, m_itemsById.end(), (uint64_t(attribute) + 1) << 16, less);
  return {size_t(first - m_itemsById.begin()), size_t(last - m_itemsById.begin())};
}

bool THXDManager::GroupContains(uint32_t group, uint32_t item) const {
  auto it = std::lower_bound(m_groupsById.begin(), m_groupsById.end(), group,
                             [](const hxd::GroupView* g, uint32_t v) { return g->id < v; });
  if (it == m_groupsById.end() || (*it)->id != group) return false;
  const hxd::U32Array& members = (*it)->members;
  // The members are searched one by one, since nothing here sorts them.
  for (uint32_t k = 0; k < members.count; k++)
    if (members[k] == item) return true;
  return false;
}

uint16_t THXDManager::GetAttrAt(uint32_t index) {
  return index < m_catalog.attributes.size() ? m_catalog.attributes[index].id : 0;
}

uint8_t THXDManager::CheckAttrGroupContains(uint16_t attribute, uint32_t group, uint32_t item) {
  // Group ids carry their attribute in the upper half too; a group of another attribute gives 0
  // without a search.
  return (group >> 16) == attribute && GroupContains(group, item) ? 1 : 0;
}

uint8_t THXDManager::CheckRelationShip(uint16_t attribute1, uint32_t item1, uint16_t attribute2, uint32_t item2) {
  if ((item1 >> 16) != attribute1 || (item2 >> 16) != attribute2) return 0;
  // The order of the pair matters: (item1, item2) is found only as the file lists it, not swapped.
  return std::binary_search(m_relations.begin(), m_relations.end(), std::make_pair(item1, item2)) ? 1 : 0;
}

uint32_t THXDManager::GetAttrItemCount(uint16_t attribute) {
  auto range = ItemRange(attribute);
  return uint32_t(range.second - range.first);
}

uint32_t THXDManager::GetAttrItemAt(uint16_t attribute, uint32_t index) {
  auto range = ItemRange(attribute);
  // The index counts in ascending id order, not file order; past the end the result is 0.
  return index < range.second - range.first ? m_itemsById[range.first + index]->id : 0;
}

const char* THXDManager::GetAttrName(uint16_t attribute) {
  for (const hxd::AttributeView& a : m_catalog.attributes)
    if (a.id == attribute) return a.name;
  return "";
}

const char* THXDManager::GetAttrItemName(uint32_t item) {
  const hxd::ItemView* i = FindItem(item);
  return i ? i->name : "";
}

ZuResult THXDManager::GetAttrID(const char* name, uint16_t* attribute) {
  if (!name || !attribute) return ZU_E_POINTER;
  for (const hxd::AttributeView& a : m_catalog.attributes) {
    if (strcmp(a.name, name) != 0) continue;
    *attribute = a.id;
    return ZU_OK;
  }
  return ZU_E_FAIL;
}

ZuResult THXDManager::GetAttrItemID(const char* attribute, const char* item, uint32_t* out) {
  uint16_t id = 0;
  if (!item || !out) return ZU_E_POINTER;
  // A null attribute name is caught by GetAttrID, which returns ZU_E_POINTER.
  ZuResult r = GetAttrID(attribute, &id);
  if (ZU_FAILED(r)) return r;
  // Only this attribute's items are compared, so the same item name under another attribute can
  // not match.
  auto range = ItemRange(id);
  for (size_t i = range.first; i < range.second; i++) {
    if (strcmp(m_itemsById[i]->name, item) != 0) continue;
    *out = m_itemsById[i]->id;
    return ZU_OK;
  }
  return ZU_E_FAIL;
}

TIMvbTable* THXDManager::GetMvbTable(uint32_t table) {
  for (HxdTable& t : m_tables)
    if (t.GetTableID() == table) return &t;
  return nullptr;
}

uint8_t THXDManager::IsCheckedAttrItem(uint16_t attribute, uint32_t item) {
  const hxd::ItemView* i = FindItem(item);
  return i && (item >> 16) == attribute && (i->flags & hxd::kItemChecked) ? 1 : 0;
}

ZuResult CreateHXDManager(void* outer, uint32_t iid, void** out) {
  return THXDManager::_CreatorClass::CreateInstance(outer, iid, out);
}

}  // namespace hyxsys
