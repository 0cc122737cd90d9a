// Carousel modules from files and folders (carousel_modules.h).
#include "carousel_modules.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/files.h"

namespace tsgen {
namespace {

// A module is at most 256 blocks of 4066 bytes once stored; a file or a folder's files are read
// up to this much.
constexpr size_t kReadMax = 16u << 20;

// The length test comes first because s.size() - n would wrap round for a name shorter than the
// tail. The comparison is case-sensitive, so "A.PNG" does not end with ".png".
bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that does not
// exist gives false here and in IsFile, and ends as BuildCarouselModule's "cannot read" fault.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only regular files are read: a device or a pipe could block or never end.
bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Contains(const std::vector<uint8_t>& bytes, const std::string& what) {
  return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) != bytes.end();
}

void Append(std::vector<uint8_t>* out, const std::string& text) { out->insert(out->end(), text.begin(), text.end()); }

}  // namespace

std::string PartContentType(const std::string& name) {
  if (EndsWith(name, ".bml")) return "text/X-arib-bml; charset=euc-jp";
  if (EndsWith(name, ".png")) return "image/png";
  if (EndsWith(name, ".jpg") || EndsWith(name, ".jpeg")) return "image/jpeg";
  if (EndsWith(name, ".txt")) return "text/plain";
  return "application/octet-stream";
}

bool ListCarouselFolder(const std::string& path, std::vector<std::string>* names, std::string* error) {
  DIR* dir = opendir(path.c_str());
  if (!dir) {
    *error = "cannot open the folder " + path;
    return false;
  }
  // Cleared only once the folder is open, so a failed open leaves the caller's list as it was.
  names->clear();
  while (dirent* d = readdir(dir))
    if (d->d_name[0] != '.') names->push_back(d->d_name);
  closedir(dir);
  // readdir promises no order. Sorting keeps the module ids, which ReadCarousel gives by position,
  // and the order of the parts the same from run to run.
  std::sort(names->begin(), names->end());
  if (names->empty()) {
    *error = path + " holds no files";
    return false;
  }
  for (const std::string& name : *names)
    if (name.size() > 255) {
      *error = "a module or part name is at most 255 bytes: " + name;
      return false;
    }
  return true;
}

std::vector<uint8_t> MultipartModule(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& parts) {
  std::string boundary;
  // Counts up until neither a part's bytes nor a part's name holds the boundary: if one file
  // contains "tsgen-part-boundary-0", the next try ends in 1. The names count too, since they are
  // written into the Content-Location lines. The loop ends because finite parts can hold only
  // finitely many candidates.
  for (unsigned n = 0;; n++) {
    boundary = "tsgen-part-boundary-" + std::to_string(n);
    bool free = true;
    for (const auto& p : parts)
      free = free && !Contains(p.second, boundary) && p.first.find(boundary) == std::string::npos;
    if (free) break;
  }
  std::vector<uint8_t> out;
  Append(&out, "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n");
  for (const auto& p : parts) {
    Append(&out, "--" + boundary + "\r\nContent-Type: " + PartContentType(p.first) +
                     "\r\nContent-Location: " + p.first + "\r\n\r\n");
    out.insert(out.end(), p.second.begin(), p.second.end());
    // In MIME the line break before a delimiter belongs to the delimiter, so this one adds nothing
    // to the part's own bytes.
    Append(&out, "\r\n");
  }
  Append(&out, "--" + boundary + "--\r\n");
  return out;
}

// Folders go one level deep: a subfolder inside `path` fails IsFile and makes the whole module
// fail. *out is reset at the start, so after a failure it no longer holds its earlier content.
bool BuildCarouselModule(const std::string& path, const std::string& name, uint16_t module_id, CarouselFile* out,
                         std::string* error) {
  *out = CarouselFile();
  out->name = name;
  out->module_id = module_id;
  if (!IsFolder(path)) {
    if (!IsFile(path) || !plat::ReadWholeFile(path, out->bytes, kReadMax)) {
      *error = "cannot read " + path + " (a regular file of at most " + std::to_string(kReadMax) + " bytes)";
      return false;
    }
    // The type follows `name`, not `path`: a start document passed as "startup.bml" is
    // octet-stream whatever its file is called.
    out->type = EndsWith(name, ".png") ? "image/png" : "application/octet-stream";
    out->original_size = static_cast<uint32_t>(out->bytes.size());
    return true;
  }
  std::vector<std::string> names;
  if (!ListCarouselFolder(path, &names, error)) return false;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> parts;
  size_t total = 0;
  for (const std::string& part : names) {
    std::vector<uint8_t> bytes;
    // Each part may use only what the earlier ones left of the limit: after 10 MiB of parts, the
    // next may have 6 MiB.
    if (!IsFile(path + "/" + part) || !plat::ReadWholeFile(path + "/" + part, bytes, kReadMax - total)) {
      *error = "cannot read " + path + "/" + part + " as a part (a regular file, the folder's parts at most " +
               std::to_string(kReadMax) + " bytes)";
      return false;
    }
    total += bytes.size();
    parts.emplace_back(part, std::move(bytes));
  }
  out->bytes = MultipartModule(parts);
  // ReadCarouselStart compares against this exact string to tell a folder from a file; change both
  // together.
  out->type = "multipart/mixed";
  out->original_size = static_cast<uint32_t>(out->bytes.size());
  return true;
}

bool CompressCarouselModule(CarouselFile* module, std::string* error) {
  // Without this a module named twice would be packed twice, and original_size would become the
  // packed size.
  if (module->compressed) return true;
  // compressBound is the worst case for this input, so the buffer cannot be too small. `size` goes
  // in as the room available and comes back as the length written.
  uLongf size = compressBound(static_cast<uLong>(module->bytes.size()));
  std::vector<uint8_t> packed(size);
  if (compress2(packed.data(), &size, module->bytes.data(), static_cast<uLong>(module->bytes.size()), 9) != Z_OK) {
    *error = module->name + ": zlib could not compress it";
    return false;
  }
  packed.resize(size);
  // Must be taken before the packed bytes replace the original ones.
  module->original_size = static_cast<uint32_t>(module->bytes.size());
  module->bytes = std::move(packed);
  module->compressed = true;
  return true;
}

}  // namespace tsgen
