// The UI description's files: the resource index Res/resource.rs and the objects it names.
//
// resource.rs is text. Line 1 holds the entry count (its leading decimal digits; at most 65535 are
// kept). Lines 2 on hold entries 1, 2, ... as "kind:file", ended by LF with an optional CR before
// it; a file name is relative to the index's folder and cannot contain a colon. Lines are read in
// pieces of at most 1023 characters (a longer line goes on as the next line). Kinds: str (string
// table), fnt (font), img (image), pal (palette), bin (binary, a whole file in memory); any other
// kind names an entry no open accepts. Entries the file does not have lines for are empty.
//
// A string table file is UTF-16LE after the mark FF FE: line 1 is the string count, line n + 1
// the string with id n. Lines end at LF (a CR before it stays in the string) and are read in
// pieces of at most 1000 units; in a string "\n" is a line break and a backslash before any other
// unit stands for that unit. An empty line gives no string for its id.
//
// Used on the UI thread, inside the engine critical section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pelo/interfaces.h"
#include "pelo/object.h"

namespace peloxx {

enum ResourceKind : unsigned int {
  ResourceNone = 0,
  ResourceStringTable = 1,
  ResourceFont = 2,
  ResourceImage = 3,
  ResourcePalette = 4,
  ResourceBinary = 5,
};

// What one line of resource.rs names.
struct ResourceIndexLine {
  ResourceKind kind = ResourceNone;
  std::string name;  // empty when the line has none
};

// The count line and the entry lines of a resource index file's text. `lines` holds one element
// for each entry line present, at most `count`; the count is at most 65535.
struct ResourceIndexText {
  unsigned int count = 0;
  std::vector<ResourceIndexLine> lines;
};
ResourceIndexText ReadResourceIndexText(const uint8_t* data, size_t size);

class Resource : public PELOObject<IResource, Resource> {
 public:
  static constexpr unsigned int kDirectoryField = 200;  // the folder is kept in 199 characters at most

  // Reads the index file. A file that cannot be read, or a folder name longer than its field, is
  // reported and gives an index that is not available.
  explicit Resource(const char* path);
  ~Resource();

  bool IsAvailable() const { return available_; }

  IStringTable* OpenStringTable(unsigned short index) override;
  IImage* OpenImage(unsigned short index) override;
  IPalette* OpenPalette(unsigned short index) override;
  IFont* OpenFont(unsigned short index) override;
  IBinary* OpenBinary(unsigned short index) override;
  void SetCurrentStringTable(unsigned short index) override { currentStringTable_ = index; }
  void Close(unsigned short index) override;

  unsigned int GetEntryCount() const { return count_; }
  unsigned short GetCurrentStringTable() const { return currentStringTable_; }
  // The entry's kind and full path ("" without a file), for tests and tools.
  ResourceKind GetKind(unsigned short index) const;
  const char* GetPath(unsigned short index) const;
  const char* GetDirectory() const { return directory_.c_str(); }

 private:
  struct Entry {
    ResourceKind kind = ResourceNone;
    std::string path;                // empty: the line had no file name
    IPELOObject* object = nullptr;   // held while open
  };
  // The entry to open for a kind (null when the index does not name one), and its object.
  Entry* Find(unsigned short index, ResourceKind kind);
  template <class T, class I>
  I* Open(unsigned short index, ResourceKind kind);

  unsigned int count_ = 0;
  std::vector<Entry> entries_;
  std::string directory_;
  unsigned short currentStringTable_ = 0;
  bool available_ = false;
};

class Binary : public PELOObject<IBinary, Binary> {
 public:
  // The whole file; a file that cannot be read is reported and gives no data and size 0.
  explicit Binary(const char* path);
  ~Binary();
  const void* GetData() override { return data_; }
  unsigned int GetSize() override { return size_; }

 private:
  unsigned char* data_ = nullptr;
  unsigned int size_ = 0;
};

// The strings of a string table file's bytes.
struct StringTableText {
  struct Line {
    bool present = false;  // false for an empty line: no string for its id
    std::u16string text;   // unescaped
  };
  unsigned int count = 0;  // from the count line, at most 65535
  std::vector<Line> strings;  // one for each string line present, at most `count`
};
StringTableText ReadStringTableText(const uint8_t* data, size_t size);

class StringTable : public PELOObject<IStringTable, StringTable> {
 public:
  // A file that cannot be opened is reported; it, a file without the mark and one whose count line
  // holds no digits give a table that is not available.
  explicit StringTable(const char* path);
  ~StringTable();

  bool IsAvailable() const { return count_ > 0; }
  unsigned short GetStringCount() override { return static_cast<unsigned short>(count_); }
  const unsigned short* GetString(unsigned short id) override;

 private:
  unsigned int count_ = 0;
  std::vector<std::unique_ptr<unsigned short[]>> strings_;
};

// Opens the index: the Resource with a reference count of 0, or null when it is not available.
IResource* peloOpenResource(const char* indexPath);

}  // namespace peloxx
