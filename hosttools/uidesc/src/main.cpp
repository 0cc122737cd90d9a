// uidesc LIST OUT_DIR: compiles the UI description whose resource list is LIST (its sources in
// LIST's folder) into OUT_DIR: the engine's binary files and resource.rs. Nothing is written when a
// source is refused; the message names its file and line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "uidesc.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: uidesc RESOURCE_LIST OUT_DIR\n");
    return 2;
  }
  const fs::path list(argv[1]);
  const fs::path folder = list.parent_path();
  auto read = [&folder](const std::string& name, std::string* text) {
    std::error_code ec;
    const fs::path path = folder / name;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > uidesc::kMostSourceBytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  };
  std::vector<uidesc::OutputFile> files;
  std::string error;
  if (!uidesc::Compile(list.filename().string(), read, &files, &error)) {
    std::fprintf(stderr, "uidesc: %s\n", error.c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(argv[2], ec);
  for (const uidesc::OutputFile& f : files) {
    const fs::path path = fs::path(argv[2]) / f.name;
    const fs::path temporary = path.string() + ".new";
    {
      std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
      if (!out) {
        std::fprintf(stderr, "uidesc: cannot write %s\n", temporary.c_str());
        return 1;
      }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
      std::fprintf(stderr, "uidesc: cannot write %s: %s\n", path.c_str(), ec.message().c_str());
      return 1;
    }
  }
  return 0;
}
