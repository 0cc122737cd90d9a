// Writes the seed files of the form fuzz target: forms with scripts, links and nested containers.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "pelo_testing/ui_files.h"

namespace {
bool Write(const std::string& path, const pelotest::Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

pelotest::FormFile::Control Record(uint16_t classId, uint16_t id, std::vector<pelotest::FormFile::Control> children) {
  pelotest::FormFile::Control c;
  c.classId = classId;
  c.controlId = id;
  c.x = static_cast<int16_t>(id * 10);
  c.width = 40;
  c.height = 20;
  c.parameters = {0, 1, 2, 3};
  c.children = std::move(children);
  return c;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  const std::string form = std::string(argv[1]) + "/form";
  mkdir(form.c_str(), 0755);
  bool ok = true;

  pelotest::FormFile empty;
  ok &= Write(form + "/empty.frm", pelotest::BuildFormFile(empty));

  pelotest::FormFile full;
  full.timeout = 100;
  full.timeoutAction = 2;
  full.controls = {Record(3, 1, {}), Record(13, 2, {Record(6, 3, {}), Record(13, 4, {Record(6, 5, {})})}),
                   Record(1, 6, {})};
  full.links = {pelotest::FormLink(3, 6, 1), pelotest::FormLink(5, 6, 2)};
  full.commands = {{3, 0x80000000u, -1, pelotest::Text("n = 0")},
                   {5, 0x80000000u, -1, pelotest::Text("n = n + 1 return thisForm.IsVisible()")},
                   {2, 0x80000005u, 3, pelotest::Text("thisForm.Hide() return true")},
                   {1, 0x80000000u, 5, pelotest::Text("return thisCommand")},
                   {19, 0x80000000u, -1, pelotest::Text("thisControl = nil")}};
  ok &= Write(form + "/full.frm", pelotest::BuildFormFile(full));

  // A header that claims 65535 scripts where one follows: the reader makes room for one.
  pelotest::FormFile claims;
  claims.commands = {{3, 0x80000000u, -1, pelotest::Text("n = 1")}};
  pelotest::Bytes bytes = pelotest::BuildFormFile(claims);
  bytes[14] = 0xFF;
  bytes[15] = 0xFF;
  ok &= Write(form + "/claims_many_scripts.frm", bytes);

  // Scripts that never end on their own: each runs until the instruction budget stops it.
  pelotest::FormFile loops;
  loops.controls = {Record(3, 1, {})};
  loops.commands = {{3, 0x80000000u, -1, pelotest::Text("while true do end")},
                    {2, 0x80000001u, -1, pelotest::Text("while 1 do end")},
                    {2, 0x80000005u, 1, pelotest::Text("local n = 0 repeat n = n + 1 until false")}};
  ok &= Write(form + "/endless_scripts.frm", pelotest::BuildFormFile(loops));
  return ok ? 0 : 1;
}
