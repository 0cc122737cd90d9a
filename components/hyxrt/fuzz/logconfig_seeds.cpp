// Seeds of the logging-configuration target: files in the form the set's configuration takes,
// with every level name and switch, comments, ";" separators and line ends of both kinds.
#include <string>

#include "tvtest/fuzz_scratch.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  bool ok = true;
  ok &= tvtest::PutFile(dir + "/levels",
                        ".level=FATAL\nDisplayAPI.level=INFO\nHandler.level=finest\na.level=FINER\nb.level=FINE\n"
                        "c.level=WARNING\nd.level=SEVERE\n");
  ok &= tvtest::PutFile(dir + "/switches",
                        "DisplayAPI.Source=ON;DisplayAPI.FullPath=yes;DisplayAPI.Logger=off;DisplayAPI.Color=NO;"
                        "DisplayAPI.TimeStamp=ON\r\n.Color=off\r\n");
  ok &= tvtest::PutFile(dir + "/odd",
                        "a.level=INFO;b.Logger=no\n#c.level=FINEST;x.level=FINER\n .level = fine \nd.level=INFO=5\n"
                        "FullPath=ON\ne.Source=yes\ng.level=   \nh.level=warning\r\ni.TimeStamp=ON;i.Color=off;i.level=finest");
  return ok ? 0 : 1;
}
