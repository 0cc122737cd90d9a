// The UI description compiler: readable sources (a resource list, the root object's description,
// forms, animations, string tables and palettes) into the binary files the UI engine reads and the
// resource index resource.rs. The source language is described in board/ui/README.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace uidesc {

using Bytes = std::vector<uint8_t>;

// One file to write into the output folder.
struct OutputFile {
  std::string name;
  Bytes bytes;
};

// Reads a source by the name the resource list gives it (a plain file name in the list's
// folder); false when it cannot be read.
using ReadSource = std::function<bool(const std::string& name, std::string* text)>;

// Sources larger than this are refused (a description is a few kilobytes).
constexpr size_t kMostSourceBytes = 1u << 20;
// Resource entries: the index is read with 16-bit entry numbers.
constexpr int kMostEntries = 4096;

// Compiles the resource list `listName` and every source it names. On success `out` holds the
// compiled files and resource.rs last; on failure `error` reads "FILE:LINE: what is wrong" and
// `out` is left empty.
bool Compile(const std::string& listName, const ReadSource& read, std::vector<OutputFile>* out, std::string* error);

}  // namespace uidesc
