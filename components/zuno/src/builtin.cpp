// The runtime's own classes: ZunoString, TVector, TFileStream and TMemoryStream.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "builtin_classes.h"
#include "hyxrt/hyx_containers.h"
#include "platform/paths.h"
#include "zuno/zuno_builtin.h"
#include "zuno/zuno_obj_imp.h"

// The runtime belongs to no component library: its objects take no library lock.
ZUNO_NO_MODULE()

namespace {

// ------------------------------------------------------------------ ZunoString

class ZunoString : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<ZunoString>, public TIString {
 public:
  ZUNO_BEGIN_MAP(ZunoString)
  ZUNO_INTERFACE_ENTRY(TIString)
  ZUNO_END_MAP()

  ZuResult Assign1(const char* text) override {
    if (!text) return ZU_E_FAIL;
    m_text = text;
    return ZU_OK;
  }
  // The first `count` bytes of `text` (the text's end stops it earlier).
  ZuResult Assign2(const char* text, uint32_t count) override {
    if (!text) return ZU_E_FAIL;
    m_text = HYX_String(text, count);
    return ZU_OK;
  }
  ZuResult Assign3(const char* text, uint32_t pos, uint32_t count) override {
    if (!text) return ZU_E_FAIL;
    const size_t len = strlen(text);
    m_text = pos <= len ? HYX_String(text + pos, count) : HYX_String();
    return ZU_OK;
  }
  ZuResult Append1(const char* text) override {
    if (!text) return ZU_E_FAIL;
    m_text += text;
    return ZU_OK;
  }
  // Appends the part of `text` from offset `pos` on.
  ZuResult Append2(const char* text, uint32_t pos) override {
    if (!text) return ZU_E_FAIL;
    if (pos <= strlen(text)) m_text += text + pos;
    return ZU_OK;
  }
  ZuResult Append3(const char*, uint32_t, uint32_t) override { return ZU_E_NOTIMPL; }
  ZuResult Insert1(const char*, uint32_t) override { return ZU_E_NOTIMPL; }
  ZuResult Insert2(const char*, uint32_t, uint32_t) override { return ZU_E_NOTIMPL; }
  ZuResult Insert3(const char*, uint32_t, uint32_t, uint32_t) override { return ZU_E_NOTIMPL; }
  ZuResult Erase(uint32_t pos, uint32_t count) override {
    m_text.Erase(pos, count);
    return ZU_OK;
  }
  ZuResult Replace1(const char*, uint32_t, uint32_t) override { return ZU_E_NOTIMPL; }
  ZuResult Replace2(const char*, uint32_t, uint32_t, uint32_t, uint32_t) override { return ZU_E_NOTIMPL; }
  ZuResult Find1(const char*, uint32_t*) override { return ZU_E_NOTIMPL; }
  ZuResult Find2(const char*, int32_t, uint32_t*) override { return ZU_E_NOTIMPL; }
  ZuResult Find3(const char*, int32_t, uint32_t, uint32_t*) override { return ZU_E_NOTIMPL; }
  ZuResult Rfind1(const char*, uint32_t*) override { return ZU_E_NOTIMPL; }
  ZuResult Rfind2(const char*, int32_t, uint32_t*) override { return ZU_E_NOTIMPL; }
  ZuResult Rfind3(const char*, int32_t, uint32_t, uint32_t*) override { return ZU_E_NOTIMPL; }
  char GetAt(uint32_t index) override { return index < Length() ? m_text[index] : 0; }
  uint32_t Length() override { return m_text.Size(); }
  TIString* SubStr(int32_t pos, uint32_t count) override {
    auto* sub = new (std::nothrow) ZunoObjNoLock<ZunoString>;
    if (!sub) return nullptr;
    sub->AddRef();
    HYX_String part = m_text.SubString(uint32_t(pos), count);
    sub->Assign1(part.C_str());
    return sub;
  }
  int32_t Compare1(const char* text) override { return text ? m_text.Compare(text) : -1; }
  int32_t Compare2(const char*, int32_t, int32_t) override { return ZU_E_NOTIMPL; }
  int32_t Compare3(const char*, int32_t, int32_t, int32_t) override { return ZU_E_NOTIMPL; }
  // Appends the character itself.
  ZuResult PushBack(char c) override {
    const char text[2] = {c, '\0'};
    if (c) m_text += text;
    return ZU_OK;
  }
  const char* C_str() override { return m_text.C_str(); }

 private:
  HYX_String m_text;
};

// ------------------------------------------------------------------ TVector

class TVector : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TVector>, public TIVector {
 public:
  ZUNO_BEGIN_MAP(TVector)
  ZUNO_INTERFACE_ENTRY(TIVector)
  ZUNO_END_MAP()

  ~TVector() { Clear(); }

  ZuResult PushBack(TIUnknown* item) override {
    if (!item) return ZU_E_FAIL;
    ZuResult r = m_items.Add(item);
    if (ZU_SUCCEEDED(r)) item->AddRef();
    return r;
  }
  ZuResult PushBackNoAddRef(TIUnknown* item) override { return item ? m_items.Add(item) : ZU_E_FAIL; }
  ZuResult PopBack() override {
    if (m_items.Size() == 0) return ZU_OK;
    TIUnknown* last = m_items[m_items.Size() - 1];
    m_items.Erase(m_items.Size() - 1);
    if (last) last->Release();
    return ZU_OK;
  }
  ZuResult Clear() override {
    // Elements are released after the array is emptied, so a release that reaches this vector
    // again sees a consistent state.
    while (m_items.Size() > 0) PopBack();
    return ZU_OK;
  }
  ZuResult Insert(uint32_t index, TIUnknown* item) override {
    ZuResult r = InsertNoAddRef(index, item);
    if (ZU_SUCCEEDED(r)) item->AddRef();
    return r;
  }
  ZuResult InsertNoAddRef(uint32_t index, TIUnknown* item) override {
    if (!item) return ZU_E_FAIL;
    if (index > m_items.Size()) return ZU_E_INVALIDARG;
    return m_items.Insert(index == m_items.Size() ? nullptr : m_items.Begin() + index, item, 1);
  }
  ZuResult SetAt(uint32_t index, TIUnknown* item) override {
    ZuResult r = SetAtNoAddRef(index, item);
    if (ZU_SUCCEEDED(r)) item->AddRef();
    return r;
  }
  ZuResult SetAtNoAddRef(uint32_t index, TIUnknown* item) override {
    if (!item) return ZU_E_FAIL;
    if (index >= m_items.Size()) return ZU_E_INVALIDARG;
    TIUnknown* old = m_items[index];
    m_items[index] = item;
    if (old) old->Release();
    return ZU_OK;
  }
  ZuResult EraseAt(uint32_t index) override {
    if (index >= m_items.Size()) return ZU_E_INVALIDARG;
    TIUnknown* old = m_items[index];
    m_items.Erase(index);
    if (old) old->Release();
    return ZU_OK;
  }
  ZuResult Erase(uint32_t first, uint32_t last) override {
    if (first > last || last > m_items.Size()) return ZU_E_INVALIDARG;
    for (uint32_t n = last - first; n > 0; n--) EraseAt(first);
    return ZU_OK;
  }
  ZuResult Sort(TICompare*) override { return ZU_E_NOTIMPL; }
  ZuResult Swap(uint32_t a, uint32_t b) override {
    if (a >= m_items.Size() || b >= m_items.Size()) return ZU_E_INVALIDARG;
    TIUnknown* t = m_items[a];
    m_items[a] = m_items[b];
    m_items[b] = t;
    return ZU_OK;
  }
  ZuResult GetCount(uint32_t* count) override {
    if (!count) return ZU_E_FAIL;
    *count = m_items.Size();
    return ZU_OK;
  }
  ZuResult GetAt(uint32_t index, TIUnknown** item) override {
    if (!item) return ZU_E_FAIL;
    if (index >= m_items.Size()) {
      *item = nullptr;
      return ZU_E_FAIL;
    }
    *item = m_items[index];
    return ZU_OK;
  }

 private:
  HYX_Array<TIUnknown*> m_items;
};

// ------------------------------------------------------------------ TFileStream

// The set's open flags (MIPS) as the host's.
int HostOpenFlags(uint16_t mode) {
  int flags = mode & 3;
  if (mode & 0x0008) flags |= O_APPEND;
  if (mode & 0x0100) flags |= O_CREAT;
  if (mode & 0x0200) flags |= O_TRUNC;
  if (mode & 0x0400) flags |= O_EXCL;
  return flags | O_CLOEXEC;
}

class TFileStream : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TFileStream>, public TIFileStream {
 public:
  ZUNO_BEGIN_MAP(TFileStream)
  ZUNO_INTERFACE_ENTRY(TIFileStream)
  ZUNO_INTERFACE_ENTRY2(TIStream, TIFileStream)
  ZUNO_END_MAP()

  ~TFileStream() { CloseFile(); }

  ZuResult Read(void* buffer, uint32_t count, uint32_t* done) override {
    if (m_fd < 0) return ZU_E_FAIL;
    int64_t total = Loop(buffer, count, false);
    if (done) *done = uint32_t(total);
    return total == int64_t(count) ? ZU_OK : ZU_E_FAIL;
  }
  ZuResult Write(const void* buffer, uint32_t count, uint32_t* done) override {
    if (m_fd < 0) return ZU_E_FAIL;
    int64_t total = Loop(const_cast<void*>(buffer), count, true);
    if (done) *done = uint32_t(total);
    return total == int64_t(count) ? ZU_OK : ZU_E_FAIL;
  }
  ZuResult Seek(uint32_t offset, uint16_t origin, uint32_t* position) override {
    if (m_fd < 0) return ZU_E_FAIL;
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t at = lseek(m_fd, off_t(int32_t(offset)), whence);
    if (position) *position = uint32_t(at);
    return at < 0 ? ZU_E_FAIL : ZU_OK;
  }
  ZuResult CopyTo(TIStream*, uint32_t, uint32_t*) override { return ZU_E_FAIL; }
  ZuResult Get_Size(uint32_t* size) override {
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0) return ZU_E_FAIL;
    if (size) *size = uint32_t(st.st_size);
    return ZU_OK;
  }
  ZuResult Set_Size(uint32_t) override { return ZU_E_NOTIMPL; }
  ZuResult Get_Position(uint32_t* position) override {
    if (m_fd < 0) return ZU_E_FAIL;
    off_t at = lseek(m_fd, 0, SEEK_CUR);
    if (position) *position = uint32_t(at);
    return ZU_OK;
  }
  ZuResult Set_Position(uint32_t position) override { return Seek(position, 0, nullptr); }
  ZuResult Commit() override {
    if (m_fd < 0) return ZU_E_FAIL;
    CloseFile();
    HYX_String name(m_name);
    return Open(name.C_str(), m_mode);
  }
  // Opens `name` (a system path, placed under TV_ROOT when that is set). An open file is closed
  // first.
  ZuResult Open(const char* name, uint16_t mode) override {
    if (!name) return ZU_E_FAIL;
    CloseFile();
    m_mode = mode;
    m_name = name;
    int fd = open(plat::Path(name).c_str(), HostOpenFlags(mode), 0600);
    if (fd < 0) return ZU_E_FAIL;
    m_fd = fd;
    return ZU_OK;
  }
  ZuResult GetFileName(const char** name) override {
    if (!name) return ZU_E_FAIL;
    *name = m_name.C_str();
    return ZU_OK;
  }

 private:
  // Moves up to `count` bytes; the number moved, or -1 when the first call failed.
  int64_t Loop(void* buffer, uint32_t count, bool write) {
    uint64_t total = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (total < count) {
      ssize_t n = write ? ::write(m_fd, p + total, count - total) : ::read(m_fd, p + total, count - total);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return total ? int64_t(total) : -1;
      if (n == 0) break;
      total += uint64_t(n);
    }
    return int64_t(total);
  }
  void CloseFile() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

  int m_fd = -1;  // -1: no file open
  HYX_String m_name;
  uint16_t m_mode = 0;
};

// ------------------------------------------------------------------ TMemoryStream

class TMemoryStream : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<TMemoryStream>, public TIMemoryStream {
 public:
  ZUNO_BEGIN_MAP(TMemoryStream)
  ZUNO_INTERFACE_ENTRY(TIMemoryStream)
  ZUNO_INTERFACE_ENTRY2(TIStream, TIMemoryStream)
  ZUNO_END_MAP()

  ~TMemoryStream() { free(m_buffer); }

  ZuResult Read(void* buffer, uint32_t count, uint32_t* done) override {
    uint32_t n = m_position < m_size ? m_size - m_position : 0;
    if (count < n) n = count;
    if (n && buffer) memcpy(buffer, m_buffer + m_position, n);
    else if (!buffer) n = 0;
    m_position += n;
    if (done) *done = n;
    return ZU_OK;
  }
  // Grows the buffer to the multiple of 256 above the end of the write.
  ZuResult Write(const void* buffer, uint32_t count, uint32_t* done) override {
    if (!buffer && count) return ZU_E_FAIL;
    const uint64_t end = uint64_t(m_position) + count;
    if (end > m_size) {
      const uint64_t grown = (end + 256) & ~uint64_t(255);
      if (grown > UINT32_MAX) return ZU_E_OUTOFMEMORY;
      ZuResult r = Set_Size(uint32_t(grown));
      if (ZU_FAILED(r)) return r;
    }
    if (count) memcpy(m_buffer + m_position, buffer, count);
    m_position += count;
    if (done) *done = count;
    return ZU_OK;
  }
  ZuResult Seek(uint32_t, uint16_t, uint32_t*) override { return ZU_E_NOTIMPL; }
  ZuResult CopyTo(TIStream*, uint32_t, uint32_t*) override { return ZU_E_NOTIMPL; }
  ZuResult Get_Size(uint32_t* size) override {
    if (!size) return ZU_E_FAIL;
    *size = m_size;
    return ZU_OK;
  }
  ZuResult Set_Size(uint32_t size) override {
    if (size == 0) {
      free(m_buffer);
      m_buffer = nullptr;
      m_size = 0;
      return ZU_OK;
    }
    auto* grown = static_cast<uint8_t*>(realloc(m_buffer, size));
    if (!grown) return ZU_E_OUTOFMEMORY;
    m_buffer = grown;
    m_size = size;
    return ZU_OK;
  }
  ZuResult Get_Position(uint32_t* position) override {
    if (!position) return ZU_E_FAIL;
    *position = m_position;
    return ZU_OK;
  }
  ZuResult Set_Position(uint32_t position) override {
    if (position > m_size) return ZU_E_OUTOFMEMORY;
    m_position = position;
    return ZU_OK;
  }
  ZuResult Commit() override { return ZU_E_FAIL; }
  ZuResult Clear() override {
    free(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
    m_position = 0;
    return ZU_OK;
  }
  void* GetBuffer() override { return m_buffer; }

 private:
  uint32_t m_size = 0;
  uint8_t* m_buffer = nullptr;
  uint32_t m_position = 0;
};

_ClassData2 g_builtin[] = {
    ZUNO_CLASS_ENTRY(CLSID_TVector, "zuno.TVector", TVector),
    ZUNO_CLASS_ENTRY(CLSID_ZunoString, "zuno.ZunoString", ZunoString),
    ZUNO_CLASS_ENTRY(CLSID_TFileStream, "zuno.TFileStream", TFileStream),
    ZUNO_CLASS_ENTRY(CLSID_TMemoryStream, "zuno.TMemoryStream", TMemoryStream),
    ZUNO_CLASS_END(),
};

}  // namespace

namespace zuno {

const _ClassData2* BuiltinClasses() { return g_builtin; }

}  // namespace zuno
