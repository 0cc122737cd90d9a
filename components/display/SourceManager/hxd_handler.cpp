// The attribute-database handler: loads the settings database at activation, forwards queries
// to the database, caches the capture-format table and relays module-write notices.
#include "hxd_handler_impl.h"

#include "hyxrt/hyx_log.h"

namespace {

// Loads the settings database from a file and stands between it and the rest of the program.
// Activate gets the file's path from the module service, and InitHXD reads the file into memory,
// loads it and subscribes to the database's write notices, which then go on to the handler's own
// subscribers. Queries are passed to the database or to its dictionary, and without them they give
// 0, null, an empty string or an error. GetCaptureFormat is the exception: it copies a table once
// and searches the copy itself.
HYX_Logger* Log() {
  static HYX_Logger* s_log = HYX_LogManager::GetLogger("HXDHandler");
  return s_log;
}

// As a pattern in the capture-format table, this value matches whatever item is asked for.
const uint32_t kAnyItem = 0xFFFFFFFFu;
const uint16_t kDefaultCaptureFormat = 10;  // default attribute of the capture format

}  // namespace

// The destructor shares the release path with DeActivate, so destroying a handler that was already
// deactivated finds null pointers and releases nothing twice.
HXDHandler::~HXDHandler() { DeActivate(); }

// ------------------------------------------------------------------ activation and loading

ZuResult HXDHandler::Activate(TIModuleService* service) {
  // The service is stored before the file is tried, and it stays stored when loading fails;
  // GetCaptureFormat needs it later to find its table.
  m_pModuleService = service;
  const char* path = nullptr;
  if (!service || ZU_FAILED(service->GetStringValue("MvbFile", &path)) || !path) return ZU_E_FAIL;
  HYX_LOG(Log(), HYX_LOG_INFO, "Loading Mvb File:%s...", path);
  if (InitHXD(path)) {
    HYX_LOG(Log(), HYX_LOG_INFO, "OK");
    return ZU_OK;
  }
  HYX_LOG(Log(), HYX_LOG_FATAL, "Failed");
  HYX_LOG(Log(), HYX_LOG_FATAL, "Mvb File %s refused: %s", path, m_loadError.c_str());
  return ZU_E_FAIL;
}

void HXDHandler::ReleaseDatabase() {
  if (m_pHXDManager && m_advised) {
    TIEvent* source = nullptr;
    if (ZU_SUCCEEDED(m_pHXDManager->QueryInterface(IID_TIEvent, reinterpret_cast<void**>(&source))) && source) {
      source->Unadvise(m_cookie);
      source->Release();
    }
  }
  m_advised = false;
  if (m_pHXDManager) m_pHXDManager->Release();
  m_pHXDManager = nullptr;
  // The dictionary came from QueryInterface on the database and holds a reference of its own, so
  // releasing the manager alone would not be enough. Setting both pointers to null makes a
  // repeated call harmless and makes the query methods give their empty answers.
  if (m_pDictionary) m_pDictionary->Release();
  m_pDictionary = nullptr;
}

ZuResult HXDHandler::DeActivate() {
  ReleaseDatabase();
  return ZU_OK;
}

// Every step is checked: the file opens, its size is known and within the limit, the memory is
// there and the whole file is read, or nothing is handed to the database.
uint8_t HXDHandler::InitHXD(const char* path) {
  m_cookie = 0;
  ReleaseDatabase();
  m_loadError.clear();
  // Keeps the reason for LoadError() and gives the 0 that InitHXD returns, so each check below can
  // leave in one statement. Activate writes the reason to the log.
  auto fail = [this](const std::string& why) -> uint8_t {
    m_loadError = why;
    return 0;
  };
  if (ZU_FAILED(zuCreateInstance(CLSID_THXDManager, IID_TIHXDManager, reinterpret_cast<void**>(&m_pHXDManager))) ||
      !m_pHXDManager)
    return fail("the attribute database can not be created");
  if (ZU_FAILED(m_pHXDManager->QueryInterface(IID_TIHXDDictionary, reinterpret_cast<void**>(&m_pDictionary))) ||
      !m_pDictionary)
    return fail("the attribute database has no dictionary");

  TIFileStream* fileStream = nullptr;
  if (ZU_FAILED(zuCreateInstance(CLSID_TFileStream, IID_TIFileStream, reinterpret_cast<void**>(&fileStream))) || !fileStream)
    return fail("no file stream");
  ZunoAutoPtr<TIFileStream> file(fileStream);
  if (!path || ZU_FAILED(file->Open(path, 0))) return fail("the file can not be opened");
  uint32_t size = 0;
  if (ZU_FAILED(file->Get_Size(&size))) return fail("the file's size can not be read");
  if (size == 0) return fail("the file is empty");
  // The limit is 16 << 20 = 16777216 bytes: a file of exactly that size is accepted, one byte more
  // is refused. The check stands before the allocation, so the file's size can not ask for more
  // memory than this.
  if (size > kMaxFileSize) return fail("the file is larger than " + std::to_string(kMaxFileSize) + " bytes");

  TIMemoryStream* memoryStream = nullptr;
  if (ZU_FAILED(zuCreateInstance(CLSID_TMemoryStream, IID_TIMemoryStream, reinterpret_cast<void**>(&memoryStream))) ||
      !memoryStream)
    return fail("no memory stream");
  ZunoAutoPtr<TIMemoryStream> memory(memoryStream);
  // The stream must have its full size before the buffer is used, because the read below writes
  // straight into that buffer.
  if (ZU_FAILED(memory->Set_Size(size)) || !memory->GetBuffer()) return fail("no memory for the file");
  uint32_t done = 0;
  // A short read counts as a failure even when the call itself succeeds: with a size of 1000 and
  // 900 bytes delivered, done differs from size and nothing is loaded.
  if (ZU_FAILED(file->Read(memory->GetBuffer(), size, &done)) || done != size) return fail("the file could not be read whole");

  // From here on the reason for a failure is the database's own text, not one of the fixed
  // messages above.
  if (ZU_FAILED(m_pHXDManager->Load(memory.Get()))) return fail(m_pHXDManager->GetLoadError());

  TIEvent* source = nullptr;
  void* self = nullptr;
  // The subscription is not a condition for success. If a step of it fails, m_advised stays false
  // and the load still returns 1; the database can be queried, but the write notices are not
  // relayed.
  if (ZU_SUCCEEDED(m_pHXDManager->QueryInterface(IID_TIEvent, reinterpret_cast<void**>(&source))) && source) {
    if (ZU_SUCCEEDED(static_cast<TIHXDHandler*>(this)->QueryInterface(IID_TIEvent, &self)) && self) {
      m_advised = ZU_SUCCEEDED(source->Advise(static_cast<TIUnknown*>(self), &m_cookie));
      static_cast<TIUnknown*>(self)->Release();
    }
    source->Release();
  }
  return 1;
}

ZuResult HXDHandler::GetSubModule(const char*, uint32_t, void** out) {
  // The handler has no sub-modules; the caller's pointer is cleared so that it does not keep an
  // old value after the failure.
  if (out) *out = nullptr;
  return ZU_E_FAIL;
}

// ------------------------------------------------------------------ write notices

ZuResult HXDHandler::OnBeforeWriteModule(uint32_t module, uint8_t* proceed) { return Fire_OnBeforeWriteModule(module, proceed); }

ZuResult HXDHandler::OnAfterWriteModule(uint32_t module, uint8_t written) { return Fire_OnAfterWriteModule(module, written); }

// Subscribers in slot order; the first negative answer ends the pass.
ZuResult HXDHandler::Fire_OnBeforeWriteModule(uint32_t module, uint8_t* proceed) {
  // Each subscriber gets the same proceed pointer, so a later one can see and overwrite what an
  // earlier one stored there.
  return FireEach([&](TIHXDManagerEvent* sink) { return sink->OnBeforeWriteModule(module, proceed); });
}

ZuResult HXDHandler::Fire_OnAfterWriteModule(uint32_t module, uint8_t written) {
  return FireEach([&](TIHXDManagerEvent* sink) { return sink->OnAfterWriteModule(module, written); });
}

// ------------------------------------------------------------------ defaults and modules

uint8_t HXDHandler::SetDefaultAttr(uint16_t attribute, uint32_t value) {
  // Turns the database's result code into 1 or 0; a missing database gives the same 0 as a refused
  // value.
  return m_pHXDManager && ZU_SUCCEEDED(m_pHXDManager->SetDefaultAttr(attribute, value)) ? 1 : 0;
}

uint8_t HXDHandler::GetDefaultAttr(uint16_t attribute, uint32_t* value) {
  return m_pHXDManager && ZU_SUCCEEDED(m_pHXDManager->GetDefaultAttr(attribute, value)) ? 1 : 0;
}

// An explicit write: the module's write mode is 2 for the write and restored after it.
uint8_t HXDHandler::WriteModule(uint32_t module, uint32_t state) {
  TIHXDModule* m = m_pHXDManager ? m_pHXDManager->GetModule(module) : nullptr;
  if (!m) return 0;
  // The mode is read before it is changed and put back whether or not the write succeeded, so a
  // failed write does not leave the module in forced mode.
  const uint32_t mode = m->GetWriteMode();
  m->SetWriteMode(HXD_WRITE_FORCE);
  ZunoAutoPtr<TIHXDFilter> filter(CreateFilter());
  const bool written = ZU_SUCCEEDED(m->WriteState(state, filter.Get()));
  m->SetWriteMode(mode);
  return written ? 1 : 0;
}

uint8_t HXDHandler::WriteModuleFilter(uint32_t module, TIHXDFilter* filter) {
  // Logged before the module is looked up, so a request that fails also shows its filter in the
  // log.
  DumpFilter(filter);
  TIHXDModule* m = GetModule(module);
  if (!m) {
    HYX_LOG(Log(), HYX_LOG_FATAL, "Can not find module 0x%08x.", module);
    return 0;
  }
  // The filter is used twice: it selects the module's state and is then handed to that state for
  // the write. When no state fits, the answer is 0 without a log line, unlike the unknown module
  // above.
  TIHXDState* entry = m->SelectByFilter(filter);
  if (!entry) return 0;
  return ZU_SUCCEEDED(entry->WriteFilter(filter)) ? 1 : 0;
}

uint8_t HXDHandler::WriteModules(TIHXDFilter* filter) {
  return m_pHXDManager && ZU_SUCCEEDED(m_pHXDManager->WriteModules(filter)) ? 1 : 0;
}

uint32_t HXDHandler::GetModuleStateCount(uint32_t module) {
  // A result of 0 can mean no database, a failed query or a module without states; the caller can
  // not tell them apart.
  uint32_t count = 0;
  return m_pHXDManager && ZU_SUCCEEDED(m_pHXDManager->GetModuleStateCount(module, &count)) ? count : 0;
}

const void* HXDHandler::GetModuleData(uint32_t module, uint32_t state, uint32_t* length) {
  const void* data = nullptr;
  uint32_t size = 0;
  // On failure the pointer is set back to null, whatever the call left in it, and the length below
  // follows the pointer. A caller that gets null therefore reads a length of 0.
  if (!m_pHXDManager || ZU_FAILED(m_pHXDManager->GetModuleData(state, module, &data, &size))) data = nullptr;
  if (length) *length = data ? size : 0;
  return data;
}

uint8_t HXDHandler::GetModuleInstance(uint32_t module, uint32_t iid, void** out) {
  if (!out) return 0;
  TIHXDModule* m = GetModule(module);
  TIHXDInstance* instance = m ? m->GetInstance() : nullptr;
  if (!instance) return 0;
  if (iid == IID_TIHXDInstance) {
    // GetInstance is used here without a release, so the reference the caller will own is added by
    // hand. For another iid, QueryInterface adds it. When there is no module or no instance, *out
    // is left as it was.
    instance->AddRef();
    *out = instance;
    return 1;
  }
  return ZU_SUCCEEDED(instance->QueryInterface(iid, out)) ? 1 : 0;
}

// The state's items of the attribute, when there is exactly one.
uint32_t HXDHandler::GetStateAttrVal(uint32_t module, uint32_t state, uint32_t attribute) {
  TIHXDModule* m = GetModule(module);
  if (!m) return 0;
  m->AddRef();
  // 0 stays the answer when the attribute has no item in this state, has several, or a call fails.
  // A caller can not tell these from a single item whose value is 0.
  uint32_t value = 0;
  TIVector* values = nullptr;
  // The attribute is cut to its low 16 bits: 0x1000A is looked up as 0x000A.
  if (ZU_SUCCEEDED(m->GetStateAttrValues(state, uint16_t(attribute), &values)) && values) {
    uint32_t count = 0;
    TIUnknown* element = nullptr;
    TIHXDAttrValue* item = nullptr;
    if (ZU_SUCCEEDED(values->GetCount(&count)) && count == 1 && ZU_SUCCEEDED(values->GetAt(0, &element)) && element &&
        ZU_SUCCEEDED(element->QueryInterface(IID_TIHXDAttrValue, reinterpret_cast<void**>(&item))) && item) {
      value = item->GetValue();
      item->Release();
    }
    values->Release();
  }
  m->Release();
  return value;
}

TIHXDFilter* HXDHandler::CreateFilter() { return m_pHXDManager ? m_pHXDManager->CreateFilter() : nullptr; }

TIHXDModule* HXDHandler::GetModule(uint32_t module) { return m_pHXDManager ? m_pHXDManager->GetModule(module) : nullptr; }

TIHXDModule* HXDHandler::GetModuleByName(const char* name) {
  TIHXDModule* m = m_pHXDManager && name ? m_pHXDManager->GetModuleByName(name) : nullptr;
  // A null name is logged as an empty string, because a null pointer must not reach %s.
  if (!m) HYX_LOG(Log(), HYX_LOG_FATAL, "Can not find module by name:%s", name ? name : "");
  return m;
}

const char* HXDHandler::GetHXDDescription() { return m_pHXDManager ? m_pHXDManager->GetDescription() : ""; }

// Logs the filter's pairs by name (FINE).
void HXDHandler::DumpFilter(TIHXDFilter* filter) {
  uint32_t count = 0;
  if (!filter || ZU_FAILED(filter->GetCount(&count))) return;
  HYX_Logger* log = Log();
  // Leaves early when the log's level is above FINE, which saves two dictionary lookups for each
  // pair.
  if (!log || log->GetLevel() > HYX_LOG_FINE) return;
  HYX_LOG(log, HYX_LOG_FINE, "/*********** HXDHandler::DumpFilter ****************/");
  for (uint32_t i = 0; i < count; i++) {
    uint16_t attribute = 0;
    uint32_t item = 0;
    if (ZU_FAILED(filter->GetAt(i, &attribute, &item))) break;
    HYX_LOG(log, HYX_LOG_FINE, "%-12s ==> %s", GetAttrName(attribute), GetAttrItemName(item));
  }
}

// ------------------------------------------------------------------ dictionary and tables

const char* HXDHandler::GetAttrName(uint16_t attribute) { return m_pDictionary ? m_pDictionary->GetAttrName(attribute) : ""; }

// Without a dictionary the answer is an empty string and not null, so DumpFilter can print it with
// %s.
const char* HXDHandler::GetAttrItemName(uint32_t item) { return m_pDictionary ? m_pDictionary->GetAttrItemName(item) : ""; }

ZuResult HXDHandler::GetAttrID(const char* name, uint16_t* attribute) {
  return m_pDictionary ? m_pDictionary->GetAttrID(name, attribute) : ZU_E_FAIL;
}

ZuResult HXDHandler::GetAttrItemID(const char* attribute, const char* item, uint32_t* out) {
  return m_pDictionary ? m_pDictionary->GetAttrItemID(attribute, item, out) : ZU_E_FAIL;
}

TIMvbTable* HXDHandler::GetMvbTable(uint32_t table) { return m_pDictionary ? m_pDictionary->GetMvbTable(table) : nullptr; }

ZuResult HXDHandler::GetMvbValue(uint32_t table, uint32_t field, uint32_t* value) {
  // The table is looked up anew on each call. A missing table is logged with both numbers, while a
  // missing field is left to the table's own result code.
  TIMvbTable* t = GetMvbTable(table);
  if (!t) {
    HYX_LOG(Log(), HYX_LOG_FATAL, "GetMvbValue failed TableID:0x%04x, FieldID:0x%08x", table, field);
    return ZU_E_FAIL;
  }
  return t->GetValue(field, value);
}

ZuResult HXDHandler::GetMvbValues(uint32_t table, uint32_t field, const uint32_t** values, uint32_t* count) {
  TIMvbTable* t = GetMvbTable(table);
  if (!t) {
    HYX_LOG(Log(), HYX_LOG_FATAL, "GetMvbValue failed TableID:0x%04x, FieldID:0x%08x", table, field);
    return ZU_E_FAIL;
  }
  // Holds the table while its values are fetched; the reference is dropped before the return, so
  // the caller gets none on the table.
  t->AddRef();
  ZuResult r = t->GetValues(field, values, count);
  t->Release();
  return r;
}

uint8_t HXDHandler::CheckAttrGroupContains(uint16_t attribute, uint32_t group, uint32_t item) {
  // 0 means "not contained" but is also the answer without a dictionary; Matches then goes on to
  // its test for equality.
  return m_pDictionary ? m_pDictionary->CheckAttrGroupContains(attribute, group, item) : 0;
}

uint8_t HXDHandler::CheckRelationShip(uint16_t attribute1, uint32_t item1, uint16_t attribute2, uint32_t item2) {
  return m_pDictionary ? m_pDictionary->CheckRelationShip(attribute1, item1, attribute2, item2) : 0;
}

uint8_t HXDHandler::IsCheckedAttrItem(uint16_t attribute, uint32_t item) {
  return m_pDictionary ? m_pDictionary->IsCheckedAttrItem(attribute, item) : 0;
}

// A pattern of the capture-format table matches an item: any, a group that holds it, or equal.
bool HXDHandler::Matches(uint32_t pattern, uint32_t item) {
  if (pattern == kAnyItem) return true;
  // Bit 0x8000 marks a pattern as a group: 0xA8001 has it and is checked for membership, while
  // 0xA0001 lacks it and can only match by being equal. A group that does not hold the item still
  // goes on to the comparison below, so a group number matches itself.
  if ((pattern & 0x8000u) && CheckAttrGroupContains(AttrItemID2AttrID(pattern), pattern, item)) return true;
  return pattern == item;
}

uint8_t HXDHandler::GetCaptureFormat(uint32_t first, uint32_t second, uint32_t* format) {
  if (!format) return 0;
  // The table is copied on the first call that can reach it. While the service, its setting or the
  // table is not available, the flag stays false, the default is returned and the next call tries
  // again.
  if (!m_captureFormatsRead) {
    uint32_t tableId = 0;
    if (!m_pModuleService || ZU_FAILED(m_pModuleService->GetDwordValue("dwCaptureFormatTableID", &tableId)))
      return GetDefaultAttr(kDefaultCaptureFormat, format);
    TIMvbTable* table = GetMvbTable(tableId);
    if (!table) return GetDefaultAttr(kDefaultCaptureFormat, format);
    // Rows of three columns: a table with fewer columns has no rows for this.
    const uint32_t rows = table->GetFieldCount() >= 3 ? table->GetRowCount() : 0;
    // The flag is still set after this warning, so it appears once and later calls go to the
    // default without reading the table again.
    if (rows == 0 && table->GetFieldCount() < 3)
      HYX_LOG(Log(), HYX_LOG_WARNING, "Capture-format table %u has %u columns", tableId, table->GetFieldCount());
    m_captureFormats.clear();
    m_captureFormats.reserve(rows);
    for (uint32_t i = 0; i < rows; i++) {
      TIMvbRecord* row = table->GetRow(i);
      // Null rows are left out and the others keep the table's order, which the search below
      // depends on.
      if (row) m_captureFormats.push_back({row->GetValue(0), row->GetValue(1), row->GetValue(2)});
    }
    m_captureFormatsRead = true;
  }
  // The first fitting row wins, so exact rows must stand before general ones. With the rows (any,
  // 5) giving 1 and then (2, 5) giving 3, a request for (2, 5) gets 1.
  for (const CaptureFormatRow& row : m_captureFormats) {
    if (!Matches(row.first, first) || !Matches(row.second, second)) continue;
    *format = row.format;
    return 1;
  }
  // No row fits: the result is that of the default lookup, so it is 0 when the database has no
  // default to give.
  return GetDefaultAttr(kDefaultCaptureFormat, format);
}
