// Seeds of the network parameters' fuzz target: resolver files, leases, route requests and device
// lists as the set meets them, with damaged ones.
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The file holds one kind byte, then the body unchanged: 0 for resolver text, 1 for leases, 2 for
// route words, 3 for device lists.
bool Write(const std::string& dir, int n, char which, const std::string& body) {
  const std::string path = dir + "/seed" + std::to_string(n);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fputc(which, f);
  const bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
  // fclose comes first so that the file is closed even after a short write, and a failed flush
  // counts too.
  return std::fclose(f) == 0 && ok;
}

std::string Words(char action, const std::vector<std::string>& words) {
  std::string s(1, action);
  // A "\0" literal would append nothing, hence the one-character string; action 2 with "a" gives
  // the bytes 2, 'a', 0.
  for (const std::string& w : words) s += w + std::string(1, '\0');
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string dir = argv[1];
  int n = 0;
  // &= does not short-circuit, so one failed seed leaves the later ones written and their numbers
  // unchanged.
  bool ok = true;
  ok &= Write(dir, n++, 0, "nameserver 10.0.0.300\nnameserver 10.0.0.1\n");
  ok &= Write(dir, n++, 0, "# c\nsearch lan\nnameserver\t8.8.8.8\nnameserver 1.2.3\nnameserver 9.9.9.9 x\n");
  ok &= Write(dir, n++, 1, "IPADDR=192.168.11.20\nNETMASK=255.255.255.0\nGATEWAY=192.168.11.1\n");
  ok &= Write(dir, n++, 1, "IPADDR=300.1.1.1\nNETMASK=\nGATEWAY=1.2.3.4.5");
  ok &= Write(dir, n++, 2, Words(1, {"default", "gw", "192.168.1.1", "dev", "eth0"}));
  ok &= Write(dir, n++, 2, Words(1, {"#net", "10.3.0.0", "netmask", "255.255.0.0", "mss", "64", "window", "128",
                                     "mod", "dyn", "reinstate", "usb0"}));
  // A netmask with a hole in its one bits.
  ok &= Write(dir, n++, 2, Words(1, {"#host", "10.9.9.9", "netmask", "255.255.0.255"}));
  ok &= Write(dir, n++, 2, Words(2, {"10.1.0.0/16"}));
  // The prefix exceeds 32 and has a trailing letter; metric lacks its value.
  ok &= Write(dir, n++, 2, Words(1, {"10.1.0.0/33x", "metric"}));
  ok &= Write(dir, n++, 3, "Inter-|   Receive\n face |bytes\n    lo: 1 2\n  ppp0: 3\n  eth0: 4\n");
  ok &= Write(dir, n++, 3, "no colon\n   :\n  pppoe:\n");
  return ok ? 0 : 1;
}
