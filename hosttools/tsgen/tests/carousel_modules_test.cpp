// Carousel modules from a folder: a subfolder becomes one multipart/mixed module, a module named in
// carousel_compress goes zlib-compressed with its original size; Python's email package reads the
// multipart entity back part by part and zlib inflates the compressed bytes, so neither check
// rests on our own reading. Faults name the line.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "carousel_modules.h"
#include "platform/paths.h"
#include "tsgen.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kIni =
    "[network]\nid = 0x7FE0\nname = test\nstart = 2026-12-14 09:00:00\nduration = 4\n"
    "[ts t]\nid = 0x7FE0\nname = t\nchannel = 13\n"
    "[service s]\nts = t\nid = 0x0400\npmt_pid = 0x1FC8\ncarousel = 0x0140\neit = none\n"
    "carousel_folder = carousel\ncarousel_start = startup.bml\n";

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A folder with the start document, a plain file and a folder of two resources, one of them
// binary with a line that looks like a boundary.
std::string MakeFolder() {
  const std::string dir = tvtest::Root() + "/carouselmodules";
  plat::MakeDirs(dir + "/carousel/res");
  Put(dir + "/startup.bml", "<bml><body><object data=\"~/0002/a.txt\"/></body></bml>\n");
  Put(dir + "/carousel/logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'p'));
  Put(dir + "/carousel/res/a.txt", "first resource\r\n--tsgen-part-boundary-0\r\nnot a boundary\n");
  std::string binary;
  for (int i = 0; i < 9000; i++) binary += char((i * 7) & 0xFF);
  Put(dir + "/carousel/res/b.bin", binary);
  return dir;
}

Bytes Inflate(const Bytes& in, uint32_t size) {
  Bytes out(size);
  uLongf n = size;
  EXPECT_EQ(Z_OK, uncompress(out.data(), &n, in.data(), static_cast<uLong>(in.size())));
  out.resize(n);
  return out;
}

// Each part of a multipart/mixed entity as Python's email package reads it: "name size crc32".
std::string PythonParts(const Bytes& entity) {
  const std::string path = tvtest::Root() + "/entity.mime";
  Put(path, std::string(entity.begin(), entity.end()));
  const std::string script =
      "import email, sys, zlib\n"
      "m = email.message_from_bytes(open(sys.argv[1], 'rb').read())\n"
      "assert m.get_content_type() == 'multipart/mixed'\n"
      "for p in m.get_payload():\n"
      "    b = p.get_payload(decode=True)\n"
      "    print(p['Content-Location'], p.get_content_type(), len(b), '%08x' % zlib.crc32(b))\n";
  Put(tvtest::Root() + "/parts.py", script);
  FILE* pipe = popen(("python3 " + tvtest::Root() + "/parts.py " + path).c_str(), "r");
  std::string out;
  char buffer[256];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
  EXPECT_TRUE(pipe && pclose(pipe) == 0);
  return out;
}

std::string Line(const std::string& name, const std::string& type, const std::string& bytes) {
  char crc[16];
  snprintf(crc, sizeof crc, "%08lx",
           crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return name + " " + type + " " + std::to_string(bytes.size()) + " " + crc + "\n";
}

TEST(CarouselModules, AFolderIsOneMultipartModuleAndANamedModuleGoesCompressed) {
  const std::string dir = MakeFolder();
  tsgen::Network network;
  std::string error;
  ASSERT_TRUE(tsgen::ParseDescription(kIni + "carousel_compress = res\n", dir, &network, &error)) << error;
  const std::vector<tsgen::CarouselFile>& c = network.streams[0].services[0].carousel;
  ASSERT_EQ(3u, c.size());
  EXPECT_EQ("startup.bml", c[0].name);
  EXPECT_FALSE(c[0].compressed);
  EXPECT_EQ("logo.png", c[1].name);
  EXPECT_EQ("image/png", c[1].type);
  EXPECT_EQ(1, c[1].module_id);
  EXPECT_FALSE(c[1].compressed);
  EXPECT_EQ(tvtest::ReadFile(dir + "/carousel/logo.png"), c[1].bytes);
  const tsgen::CarouselFile& res = c[2];
  EXPECT_EQ("res", res.name);
  EXPECT_EQ(2, res.module_id);
  EXPECT_EQ("multipart/mixed", res.type);
  ASSERT_TRUE(res.compressed);
  EXPECT_LT(res.bytes.size(), res.original_size);
  const Bytes entity = Inflate(res.bytes, res.original_size);
  EXPECT_EQ(res.original_size, entity.size());
  const Bytes a = tvtest::ReadFile(dir + "/carousel/res/a.txt"), b = tvtest::ReadFile(dir + "/carousel/res/b.bin");
  EXPECT_EQ(Line("a.txt", "text/plain", std::string(a.begin(), a.end())) +
                Line("b.bin", "application/octet-stream", std::string(b.begin(), b.end())),
            PythonParts(entity));
}

TEST(CarouselModules, TheStartDocumentMayBeAFolderAndCompressed) {
  const std::string dir = MakeFolder();
  plat::MakeDirs(dir + "/start");
  Put(dir + "/start/startup.bml", "<bml/>\n");
  Put(dir + "/start/b.png", std::string("\x89PNG", 4));
  std::string ini = kIni;
  ini.replace(ini.find("carousel_start = startup.bml"), 28, "carousel_start = start/");
  tsgen::Network network;
  std::string error;
  ASSERT_TRUE(tsgen::ParseDescription(ini + "carousel_compress = startup.bml logo.png\n", dir, &network, &error))
      << error;
  const std::vector<tsgen::CarouselFile>& c = network.streams[0].services[0].carousel;
  ASSERT_EQ(3u, c.size());
  EXPECT_EQ(0, c[0].module_id);
  EXPECT_EQ("start", c[0].name);
  EXPECT_EQ("multipart/mixed", c[0].type);
  ASSERT_TRUE(c[0].compressed);
  EXPECT_EQ(Line("b.png", "image/png", "\x89PNG") + Line("startup.bml", "text/x-arib-bml", "<bml/>\n"),
            PythonParts(Inflate(c[0].bytes, c[0].original_size)));
  ASSERT_TRUE(c[1].compressed);
  EXPECT_EQ(tvtest::ReadFile(dir + "/carousel/logo.png"), Inflate(c[1].bytes, c[1].original_size));
  EXPECT_FALSE(c[2].compressed);
  // The stream carries the modules: written whole without a fault.
  std::vector<uint8_t> ts;
  EXPECT_TRUE(tsgen::WriteStream(network, network.streams[0], &ts, &error)) << error;
}

TEST(CarouselModules, FaultsNameTheLine) {
  const std::string dir = MakeFolder();
  const int line = static_cast<int>(std::count(kIni.begin(), kIni.end(), '\n')) + 1;
  struct Case {
    std::string extra, what;
  } cases[] = {
      {"carousel_compress = nothing\n", "carousel_compress: no module nothing"},
      {"carousel_compress = res res\n", ""},  // twice is once
  };
  for (const Case& k : cases) {
    tsgen::Network network;
    std::string error;
    const bool ok = tsgen::ParseDescription(kIni + k.extra, dir, &network, &error);
    if (k.what.empty()) {
      EXPECT_TRUE(ok) << error;
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string::npos, error.find("line " + std::to_string(line))) << error;
    EXPECT_NE(std::string::npos, error.find(k.what)) << error;
  }
  // Only regular files are read: a pipe (which would block the read) and a folder inside a
  // module's folder are refused by name.
  const std::string pipe = dir + "/carousel/res/pipe";
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  tsgen::Network network;
  std::string error;
  EXPECT_FALSE(tsgen::ParseDescription(kIni, dir, &network, &error));
  EXPECT_NE(std::string::npos, error.find("res/pipe as a part")) << error;
  ASSERT_EQ(0, unlink(pipe.c_str()));
  plat::MakeDirs(dir + "/carousel/res/deeper");
  EXPECT_FALSE(tsgen::ParseDescription(kIni, dir, &network, &error));
  EXPECT_NE(std::string::npos, error.find("res/deeper as a part")) << error;
}

}  // namespace
