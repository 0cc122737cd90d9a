// A stand-in for the dial program chat in the tests: records its arguments (one a line, then "--")
// in $TV_ROOT/fake_chat.args and, given -f, copies the dial script to $TV_ROOT/fake_chat.script and
// writes its exit status byte (the number in $TV_ROOT/fake_chat.status, default 0) to the PPP state
// FIFO $TV_ROOT/etc/ppp/arib_ppp_state_fifo. Without -f (voting) it waits for SIGINT when
// $TV_ROOT/fake_chat.wait exists.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  const char* root_env = std::getenv("TV_ROOT");
  const std::string root = root_env ? root_env : ".";
  std::string script;
  for (int i = 0; i + 1 < argc; i++) {
    if (std::string(argv[i]) == "-f") script = argv[i + 1];
  }
  // The arguments are recorded last: a test that sees them sees the script and the status byte too.
  auto record = [&] {
    if (FILE* f = std::fopen((root + "/fake_chat.args").c_str(), "a")) {
      for (int i = 0; i < argc; i++) std::fprintf(f, "%s\n", argv[i]);
      std::fprintf(f, "--\n");
      std::fclose(f);
    }
  };
  if (!script.empty()) {
    std::ifstream in(script, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::ofstream(root + "/fake_chat.script", std::ios::binary) << text.str();
    int status = 0;
    std::ifstream(root + "/fake_chat.status") >> status;
    const int fifo = open((root + "/etc/ppp/arib_ppp_state_fifo").c_str(), O_WRONLY | O_NONBLOCK);
    const unsigned char byte = static_cast<unsigned char>(status);
    if (fifo >= 0) {
      if (write(fifo, &byte, 1) != 1) std::perror("fifo");
      close(fifo);
    }
    record();
    return status;
  }
  record();
  if (access((root + "/fake_chat.wait").c_str(), F_OK) == 0) pause();
  return 0;
}
