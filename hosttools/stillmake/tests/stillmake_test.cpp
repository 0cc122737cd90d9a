// stillmake: the frames a description draws, its mistakes, and the program as the build runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stillmake.h"
#include "tvtest/tvtest.h"

namespace {

// The result of mkdir is ignored, so calling this again once the folder exists is fine. Every test
// works in this one folder, so files left by one test are visible to the next.
std::string Dir() {
  const std::string dir = tvtest::Root() + "/stills";
  mkdir(dir.c_str(), 0755);
  return dir;
}

// Runs Build on a string in place of a file. fmemopen reads the string's own bytes without copying
// them, and mode "r" never writes, which is why const_cast is acceptable. The name "test.txt"
// exists only to appear in messages.
int BuildText(const std::string& text, std::string* error) {
  std::FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  const int frames = stillmake::Build(in, "test.txt", Dir(), error);
  std::fclose(in);
  return frames;
}

// A file that cannot be opened gives an empty vector, which the tests below use as the sign that
// nothing was written.
std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

TEST(Stillmake, DrawsPixelPairsAsTheFileHoldsThem) {
  std::string error;
  // The first # on the fill line starts a colour and the second a remark, so both readings are
  // covered. The rectangle takes X 2-5 and Y 1-2.
  ASSERT_EQ(1, BuildText("frame a.yuv\n  fill #ff0000  # red\n  rect 2 1 4 2 #ffffff\nend\n", &error)) << error;
  const std::vector<uint8_t> bytes = Read(Dir() + "/a.yuv");
  ASSERT_EQ(stillmake::kFrameBytes, bytes.size());
  const stillmake::Ycc red = stillmake::FromRgb(255, 0, 0);
  EXPECT_EQ(76, red.y);  // JFIF: 0.299 x 255
  // 128 - 0.1687 x 255 is about 85. For Cr, 128 + 0.5 x 255 = 255.5 is held at 255, the most a
  // byte can carry.
  EXPECT_EQ(85, red.cb);
  EXPECT_EQ(255, red.cr);
  auto pair = [&](int x, int y) {
    // Two bytes a pixel and 680 pixels a row: (2, 1) starts at byte 1364. x must be even, or the
    // four bytes would start in the middle of a pair.
    const size_t at = (size_t(y) * 680 + size_t(x)) * 2;
    return std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
  };
  EXPECT_EQ((std::vector<uint8_t>{76, 85, 76, 255}), pair(0, 0));    // Y0 Cb Y1 Cr
  EXPECT_EQ((std::vector<uint8_t>{255, 128, 255, 128}), pair(2, 1));  // the white rectangle
  // The rectangle's last pair. The next two probes lie just right of it and just below it, so a
  // size wrong by one pair or one row shows.
  EXPECT_EQ((std::vector<uint8_t>{255, 128, 255, 128}), pair(4, 2));
  EXPECT_EQ((std::vector<uint8_t>{76, 85, 76, 255}), pair(6, 1));
  EXPECT_EQ((std::vector<uint8_t>{76, 85, 76, 255}), pair(2, 3));
  // The frame's last pair, bytes 522236 to 522239.
  EXPECT_EQ((std::vector<uint8_t>{76, 85, 76, 255}), pair(678, 383));
}

TEST(Stillmake, MistakesNameTheirLineAndWriteNothing) {
  // Each error is only the part after the file name. The edge cases pass the limit narrowly: 600 +
  // 82 = 682 against 680 columns, and 380 + 5 = 385 against 384 rows.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"fill #000000\n", "line 1: fill outside a frame"},
      {"frame a.yuv\nframe b.yuv\n", "line 2: frame inside a frame"},
      {"frame ../x.yuv\nend\n", "line 1: frame takes one file name"},
      {"frame a.txt\nend\n", "line 1: frame takes one file name"},
      {"frame a.yuv\nend\nframe a.yuv\nend\n", "line 3: frame a.yuv twice"},
      {"frame a.yuv\n rect 1 0 2 2 #000000\nend\n", "line 2: rect: X and WIDTH must be even"},
      {"frame a.yuv\n rect 600 0 82 2 #000000\nend\n", "line 2: rect leaves the 680 x 384 frame"},
      {"frame a.yuv\n rect 0 380 2 5 #000000\nend\n", "line 2: rect leaves the 680 x 384 frame"},
      {"frame a.yuv\n rect 0 0 2 2 #00000g\nend\n", "line 2: rect takes X Y WIDTH HEIGHT #RRGGBB"},
      {"frame a.yuv\n rect -2 0 2 2 #000000\nend\n", "line 2: rect takes X Y WIDTH HEIGHT #RRGGBB"},
      {"frame a.yuv\n fill red\nend\n", "line 2: fill takes one colour"},
      {"frame a.yuv\n blur\nend\n", "line 2: unknown command blur"},
      {"end\n", "line 1: end without a frame"},
      {"frame a.yuv\n fill #101010\n", "line 2: end of description inside frame a.yuv"},
  };
  for (const auto& c : cases) {
    // An a.yuv left by an earlier test would make the emptiness check below fail.
    std::remove((Dir() + "/a.yuv").c_str());
    std::string error;
    EXPECT_EQ(-1, BuildText(c.text, &error)) << c.text;
    EXPECT_EQ(0u, error.find("stillmake: test.txt: ")) << error;
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    // This holds even for the case whose first frame a.yuv is complete before the mistake, so no
    // frame may be written until the whole description has been read.
    EXPECT_TRUE(Read(Dir() + "/a.yuv").empty()) << c.text;
  }
  std::string error;
  EXPECT_EQ(-1, BuildText("frame a.yuv\n#" + std::string(2000, 'x') + "\nend\n", &error));
  EXPECT_NE(std::string::npos, error.find("line 2: line longer than 1024 characters")) << error;
  std::string many;
  for (int i = 0; i < 17; i++) many += "frame f" + std::to_string(i) + ".yuv\nend\n";
  EXPECT_EQ(-1, BuildText(many, &error));
  EXPECT_NE(std::string::npos, error.find("line 33: more than 16 frames")) << error;
}

// The program on the set's description: six frames of one frame's size, exit 0; a mistake exits 1
// with its message on stderr.
TEST(Stillmake, TheProgramWritesTheSetsSixPictures) {
  const std::string out = Dir() + "/set";
  mkdir(out.c_str(), 0755);
  ASSERT_EQ(0, std::system((std::string(STILLMAKE_PROGRAM) + " " + STILL_IMAGES_TXT + " " + out).c_str()));
  for (const char* name : {"unchan1", "unchan2", "radio1", "radio2", "blocked1", "blocked2"}) {
    const std::vector<uint8_t> bytes = Read(out + "/" + name + ".yuv");
    // A picture that was not written reads as empty and fails here too.
    EXPECT_EQ(stillmake::kFrameBytes, bytes.size()) << name;
  }
  EXPECT_NE(Read(out + "/unchan1.yuv"), Read(out + "/unchan2.yuv"));
  const std::string bad = Dir() + "/bad.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // program starts.
  std::ofstream(bad) << "frame x.yuv\n";
  const std::string err = Dir() + "/err.txt";
  const int status = std::system((std::string(STILLMAKE_PROGRAM) + " " + bad + " " + out + " 2>" + err).c_str());
  // system gives a wait status, not the exit code. WEXITSTATUS means something only after
  // WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  const std::vector<uint8_t> text = Read(err);
  EXPECT_NE(std::string::npos, std::string(text.begin(), text.end()).find("line 1: end of description inside frame x.yuv"));
}

// ffmpeg reads the files as raw YUYV 4:2:2 (Y0 Cb Y1 Cr) of full range and gives back the colours
// the description names, within rounding.
TEST(Stillmake, FfmpegReadsTheColoursBack) {
  if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  std::string error;
  ASSERT_EQ(1, BuildText("frame c.yuv\n fill #101848\n rect 100 50 40 20 #40c0ff\n rect 300 200 8 4 #c03030\nend\n", &error))
      << error;
  const std::string rgb = Dir() + "/c.rgb";
  // Raw video has no header, so format, size and range must be given. Naming full range on both
  // sides of the scale filter keeps ffmpeg from stretching the values as if they were limited
  // range.
  ASSERT_EQ(0, std::system(("ffmpeg -loglevel error -y -f rawvideo -pix_fmt yuyv422 -color_range pc -s 680x384 -i " +
                            Dir() + "/c.yuv -vf scale=in_range=pc:out_range=pc,format=rgb24 -f rawvideo " + rgb)
                               .c_str()));
  const std::vector<uint8_t> pixels = Read(rgb);
  ASSERT_EQ(size_t(680) * 384 * 3, pixels.size());
  // The small rectangle covers X 300-307 and Y 200-203. Its two probes take an even and an odd
  // column, each with a whole pair between it and the side edges, and (312, 201) lies outside.
  const struct {
    int x, y;
    int rgb[3];
  } probes[] = {{0, 0, {0x10, 0x18, 0x48}}, {120, 60, {0x40, 0xc0, 0xff}}, {302, 201, {0xc0, 0x30, 0x30}},
                {305, 202, {0xc0, 0x30, 0x30}}, {312, 201, {0x10, 0x18, 0x48}}};
  for (const auto& p : probes) {
    const uint8_t* got = pixels.data() + (size_t(p.y) * 680 + size_t(p.x)) * 3;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(p.rgb[k], got[k], 2) << p.x << "," << p.y << " channel " << k;
  }
}

}  // namespace
