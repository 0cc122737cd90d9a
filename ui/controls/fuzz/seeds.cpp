// Writes the seed files of the form fuzz target: forms with scripts, links and nested containers,
// and forms with one record of every control class, their animations from the fuzz stage's
// description (entry 2 every widget kind, entry 3 layers for the containers), once with sound
// parameter words and once with hostile ones (times that overflow, the sign bit, all ones).
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "pelo_testing/ui_files.h"

namespace {
using pelotest::FormFile;

bool Write(const std::string& path, const pelotest::Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

FormFile::Control Record(uint16_t classId, uint16_t id, std::vector<FormFile::Control> children) {
  FormFile::Control c;
  c.classId = classId;
  c.controlId = id;
  c.x = static_cast<int16_t>(id * 10);
  c.width = 40;
  c.height = 20;
  c.parameters = {0, 1, 2, 3};
  c.children = std::move(children);
  return c;
}

// The record word of each class's animation entry (user control, focus box, scroll bar, read,
// memo, picture, button, meter, switch, index, letter, number, edit, panel, page, union, entry,
// menu, list).
constexpr int kAnimationWord[19] = {3, 3, 3, 3, 3, 3, 4, 4, 3, 1, 4, 3, 3, 3, 3, 3, 3, 3, 2};
constexpr int kWords = 18;  // the most a class reads; the rest is its animation's parameter block

// A record of class `classId` whose words are small numbers (binding 0, item and field 0, the
// first timelines and widgets) or, when `hostile`, words that break every naive sum and product.
FormFile::Control Kind(uint16_t classId, uint16_t id, bool hostile, std::vector<FormFile::Control> children = {}) {
  FormFile::Control c;
  c.classId = classId;
  c.controlId = id;
  c.x = static_cast<int16_t>(4 + (id % 4) * 36);
  c.y = static_cast<int16_t>(4 + (id / 4) * 16);
  c.width = 34;
  c.height = 14;
  static const int32_t kHostile[] = {0x7FFFFFF0, 0x40000000, INT32_MIN, -1, 3, 0x7FFFFFFF, -0x40000000};
  for (int w = 0; w < kWords; w++)
    c.parameters.push_back(hostile ? kHostile[(w + classId) % 7] : (w == 0 ? 0 : w % 3 + (w > 5 ? 1 : 0)));
  const bool container = classId >= 13;
  c.parameters[kAnimationWord[classId]] = container ? 3 : 2;
  if (!hostile) c.parameters[0] = classId % 2;  // binding 0 or 1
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

  FormFile empty;
  ok &= Write(form + "/empty.frm", pelotest::BuildFormFile(empty));

  FormFile full;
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
  FormFile claims;
  claims.commands = {{3, 0x80000000u, -1, pelotest::Text("n = 1")}};
  pelotest::Bytes bytes = pelotest::BuildFormFile(claims);
  bytes[14] = 0xFF;
  bytes[15] = 0xFF;
  ok &= Write(form + "/claims_many_scripts.frm", bytes);

  // Scripts that never end on their own: each runs until the instruction budget stops it.
  FormFile loops;
  loops.controls = {Record(3, 1, {})};
  loops.commands = {{3, 0x80000000u, -1, pelotest::Text("while true do end")},
                    {2, 0x80000001u, -1, pelotest::Text("while 1 do end")},
                    {2, 0x80000005u, 1, pelotest::Text("local n = 0 repeat n = n + 1 until false")}};
  ok &= Write(form + "/endless_scripts.frm", pelotest::BuildFormFile(loops));

  // A key script that sends its own key again: the session's delivery ends after its bound.
  FormFile echo;
  echo.controls = {Record(3, 1, {})};
  echo.commands = {{2, 0x80000005u, -1, pelotest::Text("thisSession.Command(0x80000005) return true")}};
  ok &= Write(form + "/command_echo.frm", pelotest::BuildFormFile(echo));

  // One form a class, with sound and with hostile words: a leaf alone, a container with a button
  // and an edit inside. Then the controls that work together: a menu with a focus box and a scroll
  // bar linked to it, a panel, and scripts that drive controls and fill the heap. Small forms keep
  // a run short: a form of every class at once took ten times as long as one of each, and the
  // small ones together reach more of the code. The target's length bound (its FLAGS) holds every
  // seed whole.
  for (bool hostile : {false, true}) {
    const std::string suffix = hostile ? "_hostile.frm" : ".frm";
    for (uint16_t k = 0; k < 19; k++) {
      FormFile kind;
      kind.timeout = 60;
      if (k < 13)
        kind.controls = {Kind(k, 1, hostile)};
      else
        kind.controls = {Kind(k, 1, hostile, {Kind(6, 2, hostile), Kind(12, 3, hostile)})};
      char name[32];
      std::snprintf(name, sizeof name, "/class_%02u", k);
      ok &= Write(form + name + suffix, pelotest::BuildFormFile(kind));
    }
    FormFile linked;
    linked.timeout = 60;
    linked.controls = {Kind(0, 1, hostile), Kind(1, 2, hostile), Kind(2, 3, hostile),
                       Kind(17, 4, hostile, {Kind(6, 5, hostile), Kind(12, 6, hostile)}),
                       Kind(13, 7, hostile, {Kind(6, 8, hostile)})};
    linked.links = {pelotest::FormLink(4, 2, 1), pelotest::FormLink(4, 3, 2)};
    if (hostile) linked.links.push_back(pelotest::FormLink(2, 2, 1));  // the focus box as its own box
    linked.commands = {
        {5, 0x80000000u, -1, pelotest::Text("c = thisForm.GetControl(7) c.Command(0x80000002) c.Update(23, 0, 0)")},
        {2, 0x80000005u, -1, pelotest::Text("thisSession.Command(0x80000004) return true")},
        {1, 0x80000000u, 5, pelotest::Text("thisControl.Play(0x4003) Data.Level = thisCommand")},
        {2, 0x80000002u, -1, pelotest::Text("t = {} local i = 1 while true do t[i] = i i = i + 1 end")},
        {19, 0x80000000u, -1, pelotest::Text("s = newSession() s.Forward(newForm(1, 1), 0)")}};
    ok &= Write(form + "/linked" + suffix, pelotest::BuildFormFile(linked));
  }
  return ok ? 0 : 1;
}
