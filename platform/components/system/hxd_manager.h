// Private to the libSystem stand-in: the attribute database THXDManager and the objects it owns
// (modules, their states and instances, settings tables with their fields and rows), and the
// objects it makes for callers (filters, attribute values).
//
// The database keeps the loaded file as one byte image and catalogues it in place; modules,
// states, fields and rows are parts of the database object: their AddRef and Release count on
// the database, so a borrowed part stays valid while the database lives.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hxd_format.h"
#include "hyx_system.h"
#include "zuno/zuno_obj_imp.h"

namespace hyxsys {

class THXDManager;

// A part of the database: answers its own interface and counts on its owner.
template <class I>
class HxdPart : public I {
 public:
  ZuResult QueryInterface(uint32_t iid, void** out) override {
    if (!out) return ZU_E_POINTER;
    if (iid != *zuTypeInfo<I>::GetIID() && iid != IID_TIUnknown) {
      *out = nullptr;
      return ZU_E_NOINTERFACE;
    }
    *out = static_cast<I*>(this);
    AddRef();
    return ZU_OK;
  }
  uint32_t AddRef() override { return m_owner->AddRef(); }
  uint32_t Release() override { return m_owner->Release(); }

 protected:
  explicit HxdPart(TIUnknown* owner) : m_owner(owner) {}
  TIUnknown* m_owner;
};

class HxdModule;

class HxdState : public HxdPart<TIHXDState> {
 public:
  HxdState(TIUnknown* owner, HxdModule* module, uint32_t index, const hxd::StateView* view)
      : HxdPart(owner), m_module(module), m_index(index), m_view(view) {}

  uint32_t GetStateIndex() override { return m_index; }
  uint32_t GetModuleID() override;
  ZuResult GetData(const void** data, uint32_t* length) override;
  uint32_t GetSelectorCount() override { return m_view->selectors.count; }
  uint32_t GetSelector(uint32_t index) override { return m_view->selectors[index]; }
  ZuResult Matches(TIHXDFilter* filter) override;
  ZuResult WriteFilter(TIHXDFilter* filter) override;

  const hxd::StateView& View() const { return *m_view; }
  // The register group a write applies: the file's, or what ReadState read back.
  const uint8_t* Registers(uint32_t* length) const;
  void SetRegisters(std::vector<uint8_t> blob) { m_readBack = std::move(blob); }
  void SetModule(HxdModule* module) { m_module = module; }

 private:
  HxdModule* m_module;
  uint32_t m_index;
  const hxd::StateView* m_view;
  std::vector<uint8_t> m_readBack;
};

// The hue and saturation block's side of an "HSCB" module's instance.
class HxdHueSaturation : public HxdPart<THSCBModule> {
 public:
  HxdHueSaturation(TIUnknown* owner, HxdModule* module) : HxdPart(owner), m_module(module) {}
  ZuResult SetHueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) override;

 private:
  HxdModule* m_module;
};

class HxdInstance : public HxdPart<TIHXDInstance> {
 public:
  HxdInstance(TIUnknown* owner, HxdModule* module) : HxdPart(owner), m_module(module) {}
  // Also the hue and saturation block, for a module named "HSCB".
  ZuResult QueryInterface(uint32_t iid, void** out) override;
  uint32_t GetModuleID() override;
  uint32_t GetCurrentState() override;
  ZuResult Reserved7() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved8() override { return ZU_E_NOTIMPL; }
  ZuResult GetStateData(uint32_t state, uint32_t* value) override;

 private:
  HxdModule* m_module;
};

class HxdModule : public HxdPart<TIHXDModule> {
 public:
  HxdModule(TIUnknown* owner, THXDManager* db, const hxd::ModuleView* view, HxdState* states);

  uint32_t GetModuleID() override { return m_view->id; }
  const char* GetName() override { return m_view->name; }
  uint32_t GetStateCount() override { return m_view->stateCount; }
  TIHXDState* GetState(uint32_t index) override { return index < m_view->stateCount ? &m_states[index] : nullptr; }
  uint32_t GetCurrentState() override { return m_current; }
  TIHXDState* SelectByFilter(TIHXDFilter* filter) override;
  ZuResult WriteFilter(TIHXDFilter* filter) override;
  ZuResult WriteState(uint32_t state, TIHXDFilter* filter) override;
  ZuResult ReadState(uint32_t state, TIHXDFilter* filter) override;
  ZuResult GetStateData(uint32_t state, const void** data, uint32_t* length) override;
  TIHXDInstance* GetInstance() override { return &m_instance; }
  ZuResult GetStateAttrValues(uint32_t state, uint16_t attribute, TIVector** values) override;
  uint32_t GetWriteCount() override { return m_writes; }
  ZuResult Reserved18() override { return ZU_E_NOTIMPL; }
  uint32_t GetWriteMode() override { return m_writeMode; }
  ZuResult SetWriteMode(uint32_t mode) override;
  ZuResult SetModuleState(uint32_t value) override;

  // Whether the filter holds an attribute that the module's selectors name.
  bool DependsOn(TIHXDFilter* filter) const;
  // The hue and saturation block when the module is one ("HSCB"), else null.
  THSCBModule* HueSaturation();
  // A write of a state with other values for its registers, one a register in group order: ZU_E_FAIL
  // when the state holds another number of registers.
  ZuResult WriteStateValues(uint32_t state, const uint32_t* values, uint32_t count);
  bool Matches(const hxd::StateView& state, TIHXDFilter* filter) const;

 private:
  THXDManager* m_db;
  const hxd::ModuleView* m_view;
  // The write of a state with the register group given: notices, the group, the state made current.
  ZuResult ApplyState(uint32_t state, const uint8_t* registers, uint32_t length);

  HxdState* m_states;  // m_view->stateCount states, owned by the database
  HxdInstance m_instance;
  HxdHueSaturation m_hueSaturation;
  std::vector<uint16_t> m_attributes;  // named by the selectors, each once
  uint32_t m_writeMode;
  uint32_t m_current = 0xFFFFFFFFu;
  uint32_t m_writes = 0;
};

class HxdTable;

class HxdField : public HxdPart<TIMvbField> {
 public:
  HxdField(TIUnknown* owner, const hxd::FieldView* view) : HxdPart(owner), m_view(view) {}
  uint32_t GetKind() override { return m_view->kind; }
  uint16_t GetAttributeId() override { return m_view->attribute; }
  const char* GetName() override { return m_view->name; }
  const hxd::FieldView& View() const { return *m_view; }

 private:
  const hxd::FieldView* m_view;
};

class HxdRow : public HxdPart<TIMvbRecord> {
 public:
  HxdRow(TIUnknown* owner, const HxdTable* table, uint32_t index) : HxdPart(owner), m_table(table), m_index(index) {}
  uint32_t GetValue(uint32_t field) override;

 private:
  const HxdTable* m_table;
  uint32_t m_index;
};

class HxdTable : public HxdPart<TIMvbTable> {
 public:
  HxdTable(TIUnknown* owner, const hxd::TableView* view, HxdField* fields);

  uint32_t GetFieldCount() override { return m_view->fieldCount; }
  TIMvbField* GetField(uint32_t index) override { return index < m_view->fieldCount ? &m_fields[index] : nullptr; }
  uint32_t GetRowCount() override { return m_view->rowCount; }
  TIMvbRecord* GetRow(uint32_t index) override { return index < m_rows.size() ? &m_rows[index] : nullptr; }
  ZuResult GetValue(uint32_t field, uint32_t* value) override;
  ZuResult GetValues(uint32_t field, const uint32_t** values, uint32_t* count) override;
  uint32_t GetTableID() override { return m_view->id; }
  const char* GetName() override { return m_view->name; }

  // The column a field id or plain column number names, or -1.
  int32_t Column(uint32_t field) const;
  uint32_t Value(uint32_t column, uint32_t row) const { return m_values[size_t(column) * m_view->rowCount + row]; }

 private:
  const hxd::TableView* m_view;
  HxdField* m_fields;
  std::vector<uint32_t> m_values;  // host order, column by column
  std::vector<HxdRow> m_rows;
};

class THXDManager : public ZunoObjRoot<ZunoMultiTM>,
                    public ZunoCoClass<THXDManager>,
                    public TIHXDManager,
                    public TIHXDDictionary,
                    public TIEventImpl<TIHXDManagerEvent, 16> {
 public:
  ZUNO_BEGIN_MAP(THXDManager)
  ZUNO_INTERFACE_ENTRY(TIHXDManager)
  ZUNO_INTERFACE_ENTRY(TIHXDDictionary)
  ZUNO_INTERFACE_ENTRY(TIEvent)
  ZUNO_END_MAP()

  // TIHXDManager
  ZuResult SetDefaultAttr(uint16_t attribute, uint32_t value) override;
  ZuResult GetDefaultAttr(uint16_t attribute, uint32_t* value) override;
  TIHXDFilter* CreateFilter() override;
  uint32_t GetModuleCount() override { return uint32_t(m_modules.size()); }
  TIHXDModule* GetModuleAt(uint32_t index) override { return index < m_modules.size() ? &m_modules[index] : nullptr; }
  TIHXDModule* GetModule(uint32_t module) override { return FindModule(module); }
  ZuResult Reserved11() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved12() override { return ZU_E_NOTIMPL; }
  ZuResult WriteModules(TIHXDFilter* filter) override;
  ZuResult GetModuleStateCount(uint32_t module, uint32_t* count) override;
  ZuResult GetModuleData(uint32_t state, uint32_t module, const void** data, uint32_t* length) override;
  ZuResult Load(TIStream* stream) override;
  ZuResult LoadBuffer(const void* data, uint32_t size) override;
  const char* GetLoadError() override { return m_loadError.c_str(); }
  ZuResult Reserved19() override { return ZU_E_NOTIMPL; }
  TIHXDModule* GetModuleByName(const char* name) override;
  const char* GetDescription() override { return m_catalog.description; }

  // TIHXDDictionary
  uint32_t GetAttrCount() override { return uint32_t(m_catalog.attributes.size()); }
  uint16_t GetAttrAt(uint32_t index) override;
  uint8_t CheckAttrGroupContains(uint16_t attribute, uint32_t group, uint32_t item) override;
  uint8_t CheckRelationShip(uint16_t attribute1, uint32_t item1, uint16_t attribute2, uint32_t item2) override;
  uint32_t GetAttrItemCount(uint16_t attribute) override;
  uint32_t GetAttrItemAt(uint16_t attribute, uint32_t index) override;
  const char* GetAttrName(uint16_t attribute) override;
  const char* GetAttrItemName(uint32_t item) override;
  ZuResult GetAttrID(const char* name, uint16_t* attribute) override;
  ZuResult GetAttrItemID(const char* attribute, const char* item, uint32_t* out) override;
  TIMvbTable* GetMvbTable(uint32_t table) override;
  uint32_t GetMvbTableCount() override { return uint32_t(m_tables.size()); }
  uint8_t IsCheckedAttrItem(uint16_t attribute, uint32_t item) override;

  // For the parts.
  TIUnknown* Self() { return static_cast<TIHXDManager*>(this); }
  bool GroupContains(uint32_t group, uint32_t item) const;
  ZuResult FireBeforeWrite(uint32_t module, uint8_t* proceed);
  void FireAfterWrite(uint32_t module, uint8_t written);

 private:
  HxdModule* FindModule(uint32_t id);
  const hxd::ItemView* FindItem(uint32_t id) const;
  // The items of an attribute: a range of m_itemsById.
  std::pair<size_t, size_t> ItemRange(uint16_t attribute) const;
  void Build();
  void Forget();

  std::string m_loadError;
  std::vector<uint8_t> m_image;  // the loaded file
  hxd::Catalog m_catalog;        // views into m_image
  std::vector<HxdState> m_states;
  std::vector<HxdModule> m_modules;
  std::vector<HxdField> m_fields;
  std::vector<HxdTable> m_tables;
  std::vector<std::pair<uint32_t, uint32_t>> m_moduleIndex;  // (id, index) by id
  std::vector<const hxd::ItemView*> m_itemsById;
  std::vector<const hxd::GroupView*> m_groupsById;
  std::vector<std::pair<uint32_t, uint32_t>> m_relations;    // sorted
  std::map<uint16_t, uint32_t> m_defaults;
};

// A filter: pairs in insertion order, one per attribute.
class THXDFilter : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<THXDFilter>, public TIHXDFilter {
 public:
  ZUNO_BEGIN_MAP(THXDFilter)
  ZUNO_INTERFACE_ENTRY(TIHXDFilter)
  ZUNO_END_MAP()

  ZuResult AddCondition(uint16_t attribute, uint32_t item) override;
  ZuResult RemoveAttr(uint16_t attribute) override;
  ZuResult Clear() override;
  ZuResult GetItem(uint16_t attribute, uint32_t* item) override;
  ZuResult GetCount(uint32_t* count) override;
  ZuResult GetAt(uint32_t index, uint16_t* attribute, uint32_t* item) override;
  ZuResult Reserved11() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved12() override { return ZU_E_NOTIMPL; }
  ZuResult Add(uint32_t item) override { return AddCondition(uint16_t(item >> 16), item); }

 private:
  std::vector<std::pair<uint16_t, uint32_t>> m_pairs;
};

// One element of GetStateAttrValues.
class THXDAttrValue : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<THXDAttrValue>, public TIHXDAttrValue {
 public:
  ZUNO_BEGIN_MAP(THXDAttrValue)
  ZUNO_INTERFACE_ENTRY(TIHXDAttrValue)
  ZUNO_END_MAP()

  void Set(uint32_t item, bool selector) {
    m_item = item;
    m_selector = selector;
  }
  uint16_t GetAttrID() override { return uint16_t(m_item >> 16); }
  uint8_t IsSelector() override { return m_selector ? 1 : 0; }
  ZuResult Reserved7() override { return ZU_E_NOTIMPL; }
  uint32_t GetValue() override { return m_item; }

 private:
  uint32_t m_item = 0;
  bool m_selector = false;
};

}  // namespace hyxsys
