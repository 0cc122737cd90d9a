// Seeds of the logging-configuration target: files in the form the set's configuration takes,
// with every level name and switch, comments, ";" separators and line ends of both kinds.
#include <cstdio>
#include <string>

namespace {

bool Write(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  ok &= Write(dir + "/levels",
              ".level=FATAL\nDisplayAPI.level=INFO\nHandler.level=finest\na.level=FINER\nb.level=FINE\n"
              "c.level=WARNING\nd.level=SEVERE\n");
  ok &= Write(dir + "/switches",
              "DisplayAPI.Source=ON;DisplayAPI.FullPath=yes;DisplayAPI.Logger=off;DisplayAPI.Color=NO;"
              "DisplayAPI.TimeStamp=ON\r\n.Color=off\r\n");
  ok &= Write(dir + "/odd",
              "a.level=INFO;b.Logger=no\n#c.level=FINEST;x.level=FINER\n .level = fine \nd.level=INFO=5\n"
              "FullPath=ON\ne.Source=yes\ng.level=   \nh.level=warning\r\ni.TimeStamp=ON;i.Color=off;i.level=finest");
  return ok ? 0 : 1;
}
