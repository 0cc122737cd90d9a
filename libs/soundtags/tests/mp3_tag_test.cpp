// MP3 tags and frame headers on files built from tables, held to exiftool (an independent reader)
// and to the worked examples: ID3v1, ID3v2.3 and 2.4, constant bit rate, Xing and VBRI files, the
// tag list, play time and bad files.
#include "soundtags/mp3_tag.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "MessageCapture.h"
#include "mp3_builders.h"
#include "platform/bytes.h"
#include "tvtest/tvtest.h"

namespace {

using namespace mp3test;

std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = tvtest::Root() + "/" + name;
  tvtest::WriteFile(path, bytes.data(), bytes.size());
  return path;
}

// exiftool's raw (-n) values of the given tags, tab-separated, "-" where absent.
std::vector<std::string> Exiftool(const std::string& path, const std::string& tags) {
  FILE* pipe = popen(("exiftool -T -n " + tags + " '" + path + "'").c_str(), "r");
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  std::vector<std::string> fields;
  std::stringstream ss(out);
  std::string field;
  while (std::getline(ss, field, '\t')) fields.push_back(field);
  return fields;
}

std::string TagText(const char* id) {
  int length = 0;
  const uint8_t* data = Corv_Soundtags_MP3_GetTagInfo(id, &length);
  if (!data || length < 1) return "";
  return std::string(reinterpret_cast<const char*>(data) + 1, size_t(length) - 1);  // after the encoding byte
}

class Mp3 : public testing::Test {
 protected:
  void TearDown() override { Corv_Soundtags_MP3_Close(); }
  MP3FileInfo* Info() {
    MP3FileInfo* info = nullptr;
    EXPECT_EQ(Corv_Soundtags_MP3_GetFileInfo(&info), 0);
    return info;
  }
};

// ------------------------------------------------------------------ against exiftool

TEST_F(Mp3, TagsAndFrameHeadersAgreeWithExiftool) {
  if (std::system("command -v exiftool >/dev/null 2>&1") != 0) GTEST_SKIP() << "exiftool not installed";
  const Header cbr{3, 1, 9, 0, 1};    // MPEG 1 Layer III, 128 kbit/s, 44.1 kHz, joint stereo
  const Header xing{2, 1, 8, 0, 3};   // MPEG 2 Layer III, 64 kbit/s, 22.05 kHz, mono
  const Header vbri{0, 1, 4, 0, 0};   // MPEG 2.5 Layer III, 32 kbit/s, 11.025 kHz
  const Header layer2{3, 2, 11, 1, 2};  // MPEG 1 Layer II, 224 kbit/s, 48 kHz, dual channel
  const Header layer1{3, 3, 12, 2, 0};  // MPEG 1 Layer I, 384 kbit/s, 32 kHz
  const std::string long_comment(300, 'c');  // past 127 bytes: a 2.4 frame size differs from 2.3's
  // exiftool reads no Layer I or II stream and no VBRI header: those are held to the tables above.
  struct Case {
    const char* name;
    int id3;
    Header h;
    std::vector<uint8_t> file;
    bool exiftool_reads_audio = true;
  } cases[] = {
      {"id3v2.3 cbr id3v1", 3, cbr,
       Cat({Id3v2(3, {{"TIT2", Text("Morning")}, {"TPE1", Text("Band")}}, 20), Frames(cbr, 30),
            Id3v1("Old title", "Old artist")})},
      {"id3v2.4 xing", 4, xing,
       Cat({Id3v2(4, {{"COMM", Text(long_comment)}, {"TIT2", Text("Evening")}}), Frames(xing, 12, XingBody(xing, 7, 12, 5000))})},
      {"vbri", 0, vbri, Cat({Frames(vbri, 9, VbriBody(9000, 9))})},
      {"layer II", 0, layer2, Cat({Frames(layer2, 5), Id3v1("T", "A")}), false},
      {"layer I", 0, layer1, Frames(layer1, 7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("a.mp3", c.file);
    std::vector<std::string> ref =
        Exiftool(path, "-MPEGAudioVersion -AudioLayer -AudioBitrate -SampleRate -ChannelMode -VBRFrames -VBRBytes");
    ASSERT_EQ(ref.size(), 7u);
    if (!c.exiftool_reads_audio) {
      ASSERT_EQ(ref[0], "-");
      ref = {std::to_string(c.h.version), std::to_string(c.h.layer), std::to_string(Kbps(c.h) * 1000),
             std::to_string(c.h.rate_index), std::to_string(c.h.mode), "-", "-"};
    }
    if (std::strcmp(c.name, "vbri") == 0) {
      ASSERT_EQ(ref[5], "-");
      ref[5] = "9";
      ref[6] = "9000";
    }
    ASSERT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 0);
    const MP3FileInfo* info = Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::to_string(info->MpegVersion), ref[0]);
    EXPECT_EQ(std::to_string(info->Layer), ref[1]);
    const int rate = SampleRate({c.h.version, 1, 1, std::stoi(ref[3]), 0});
    EXPECT_EQ(info->frameDuration, int(int64_t(Samples(c.h)) * 1000000 / rate));
    if (info->frameType == MP3_FRAME_CBR) {
      EXPECT_EQ(ref[5], "-");
      EXPECT_EQ(std::to_string(info->bitRate * 1000), ref[2]);
      ASSERT_NE(info->pCbrInfo, nullptr);
      EXPECT_EQ(std::to_string(info->pCbrInfo->head.ChannelMode), ref[4]);
      EXPECT_EQ(std::to_string(info->pCbrInfo->head.SampleRateIndex), ref[3]);
    } else {
      ASSERT_NE(info->pVbrInfo, nullptr);
      EXPECT_EQ(info->bitRate, 0);
      EXPECT_EQ(std::to_string(info->pVbrInfo->frames), ref[5]);
      EXPECT_EQ(std::to_string(info->pVbrInfo->bytes), ref[6]);
      EXPECT_EQ(info->frameCount, info->pVbrInfo->frames - 1);
    }
    if (c.id3) {
      const std::string group = c.id3 == 4 ? "-ID3v2_4:" : "-ID3v2_3:";
      const auto tags = Exiftool(path, group + "Title " + group + "Artist " + group + "Comment");
      EXPECT_EQ(TagText("TIT2"), tags[0]);
      EXPECT_EQ(TagText("TPE1").empty() ? "-" : TagText("TPE1"), tags[1]);
      if (c.id3 == 4) {
        int length = 0;
        ASSERT_NE(Corv_Soundtags_MP3_GetTagInfo("COMM", &length), nullptr);
        EXPECT_EQ(length, int(long_comment.size()) + 1);
      }
    }
    int v1_length = 0;
    uint8_t* v1 = Corv_Soundtags_MP3_GetTagInfo("T3V1", &v1_length);
    const auto v1_ref = Exiftool(path, "-ID3v1:Title -ID3v1:Artist");
    if (v1) {
      EXPECT_EQ(v1_length, 128);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(v1) + 3), v1_ref[0]);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(v1) + 33), v1_ref[1]);
    } else {
      EXPECT_EQ(v1_ref[0], "-");
    }
    Corv_Soundtags_MP3_Close();
  }
}

// ------------------------------------------------------------------ worked examples

TEST_F(Mp3, ConstantBitRateExample) {
  // 128 kbit/s MPEG 1 Layer III at 44.1 kHz, 4,000,000 bytes, no tags, first frame at 0.
  const std::string path = Write("cbr.mp3", HeaderBytes({3, 1, 9, 0, 0}));
  ASSERT_EQ(truncate(path.c_str(), 4000000), 0);
  ASSERT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 0);
  const MP3FileInfo* info = Info();
  EXPECT_EQ(info->frameType, MP3_FRAME_CBR);
  EXPECT_EQ(info->pCbrInfo->frameSize, 417);
  EXPECT_EQ(info->pCbrInfo->bitRate, 128);
  EXPECT_EQ(info->frameDuration, 26122);
  EXPECT_EQ(info->frameCount, 9592u);
  EXPECT_EQ(info->bitRate, 128);
  EXPECT_EQ(info->dataSize, 4000000u);
  EXPECT_EQ(Corv_Soundtags_MP3_TimeToPlay(2000000), 124696u);
  EXPECT_EQ(Corv_Soundtags_MP3_TimeToPlay(0), 0u);
  EXPECT_EQ(Corv_Soundtags_MP3_TimeToPlay(4000000), 26u * 9592u);
}

TEST_F(Mp3, PlayTimeOfALongFile) {
  // 50,000,000 bytes: 100 x position no longer fits 32 bits.
  const std::string path = Write("long.mp3", HeaderBytes({3, 1, 9, 0, 0}));
  ASSERT_EQ(truncate(path.c_str(), 50000000), 0);
  ASSERT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 0);
  EXPECT_EQ(Info()->frameCount, 50000000u / 417u);
  EXPECT_EQ(Corv_Soundtags_MP3_TimeToPlay(45000000), 26u * (90u * (50000000u / 417u) / 100u));
}

TEST_F(Mp3, XingFramesAndCountedFrames) {
  const Header h{3, 1, 9, 0, 0};
  std::string path = Write("x.mp3", Frames(h, 5, XingBody(h, 1, 1001, 0)));
  ASSERT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 0);
  EXPECT_EQ(Info()->frameType, MP3_FRAME_XING);
  EXPECT_EQ(Info()->frameCount, 1000u);
  EXPECT_EQ(Info()->dataSize, 5u * 417u);  // no byte count: the file
  EXPECT_EQ(Info()->pVbrInfo->toc, nullptr);
  Corv_Soundtags_MP3_Close();
  // The frames flag clear: the frames are counted (14 of them, the Xing frame included).
  path = Write("y.mp3", Frames(h, 14, XingBody(h, 6, 0, 777)));
  ASSERT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 0);
  EXPECT_EQ(Info()->frameCount, 14u);
  EXPECT_EQ(Info()->dataSize, 777u);
  ASSERT_NE(Info()->pVbrInfo->toc, nullptr);
  EXPECT_EQ(Info()->pVbrInfo->toc[99], 198);
}

TEST_F(Mp3, TagListAndLookups) {
  const std::string path =
      Write("t.mp3", Cat({Id3v2(3, {{"TIT2", Text("one")}, {"TPE1", Text("two")}, {"TIT2", Text("three")}}),
                          Frames({3, 1, 9, 0, 0}, 3), Id3v1("v1", "x")}));
  ASSERT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 0);
  EXPECT_EQ(TagText("TIT2"), "one");  // the first of two
  char tags[8][5];
  std::memset(tags, 'z', sizeof tags);
  uint8_t count = 2;
  EXPECT_EQ(Corv_Soundtags_MP3_GetTags(tags, &count), 3);
  EXPECT_EQ(count, 2);
  EXPECT_STREQ(tags[0], "T3V1");
  EXPECT_STREQ(tags[1], "TIT2");
  EXPECT_EQ(tags[2][0], 'z');  // nothing past the capacity
  count = 8;
  EXPECT_EQ(Corv_Soundtags_MP3_GetTags(tags, &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_STREQ(tags[3], "TIT2");
  count = 0;
  std::memset(tags, 'z', sizeof tags);
  EXPECT_EQ(Corv_Soundtags_MP3_GetTags(tags, &count), 3);
  EXPECT_EQ(tags[0][0], 'z');
  int length = 0;
  EXPECT_EQ(Corv_Soundtags_MP3_GetTagInfo("TALB", &length), nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Soundtags_MP3_GetTagInfo(nullptr, &length), nullptr);
  EXPECT_EQ(Corv_Soundtags_MP3_GetTagInfo("TIT2", nullptr), nullptr);
  EXPECT_EQ(Corv_Soundtags_MP3_GetFileInfo(nullptr), 2);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("pTagName != ((void *)0) failed"), std::string::npos);
  EXPECT_NE(printed.find("pTagLen != ((void *)0) failed"), std::string::npos);
  EXPECT_NE(printed.find("ppFileInfo != ((void *)0) failed"), std::string::npos);
}

// ------------------------------------------------------------------ bad files

TEST_F(Mp3, TagSizePastTheFileMeansNoTag) {
  std::vector<uint8_t> file = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  const std::vector<uint8_t> frames = Frames({3, 1, 9, 0, 0}, 2);
  file.insert(file.end(), frames.begin(), frames.end());
  const std::string path = Write("big_tag.mp3", file);
  ASSERT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 0);
  EXPECT_EQ(Info()->firstFrame, 10);  // searched from 0
  char tags[4][5];
  uint8_t count = 4;
  EXPECT_EQ(Corv_Soundtags_MP3_GetTags(tags, &count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(Mp3, FrameLengthsPastTheTagOrFile) {
  // A frame claiming more than the tag ends the tag; one reaching past the file is zero-filled.
  std::vector<uint8_t> tag = Id3v2(3, {{"TIT2", Text("ok")}, {"TPE1", Text("x")}});
  plat::ByteWriter(&tag[10 + 10 + 3 + 4], 4).U32(0x7FFFFF00);  // TPE1's length
  std::string path = Write("f1.mp3", Cat({tag, Frames({3, 1, 9, 0, 0}, 2)}));
  ASSERT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 0);
  EXPECT_EQ(TagText("TIT2"), "ok");
  int length = 0;
  EXPECT_EQ(Corv_Soundtags_MP3_GetTagInfo("TPE1", &length), nullptr);
  Corv_Soundtags_MP3_Close();

  std::vector<uint8_t> cut = Id3v2(3, {{"APIC", std::vector<uint8_t>(500, 7)}});
  cut.resize(200);  // the file ends inside the frame; the tag size is beyond the file
  path = Write("f2.mp3", cut);
  EXPECT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 1);
}

TEST_F(Mp3, FilesThatFailToOpen) {
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Soundtags_MP3_Open((tvtest::Root() + "/none.mp3").c_str()), 1);
  EXPECT_TRUE(log.Contains("Failed to open file:"));
  // The first frame more than 2048 bytes after the search start.
  std::string path = Write("far.mp3", Cat({std::vector<uint8_t>(3000, 0), Frames({3, 1, 9, 0, 0}, 2)}));
  EXPECT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 1);
  EXPECT_TRUE(log.Contains("No frame at all!"));
  // Free format (bit-rate index 0).
  std::vector<uint8_t> free_format = HeaderBytes({3, 1, 0, 0, 0});
  free_format.resize(1000, 0);
  path = Write("free.mp3", free_format);
  EXPECT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 1);
  EXPECT_TRUE(log.Contains("This a Free Rate MP3 File!"));
  // Tiny files, and a small frame shorter than the VBRI position.
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{0xFF, 0xFB},
                                            HeaderBytes({2, 1, 1, 1, 3})}) {
    path = Write("tiny.mp3", bytes);
    EXPECT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 1);
  }
  path = Write("small.mp3", Frames({2, 1, 1, 1, 3}, 3));  // MPEG 2, 8 kbit/s, 24 kHz: 24-byte frames
  ASSERT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 0);
  EXPECT_EQ(Info()->frameType, MP3_FRAME_CBR);
  EXPECT_EQ(Info()->frameCount, 3u);
  // A second open without a close fails and leaves nothing open.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Corv_Soundtags_MP3_Open(path.c_str()), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("MP3_Info.pFileInfo == ((void *)0)"), std::string::npos);
  EXPECT_EQ(Info(), nullptr);
  EXPECT_EQ(Corv_Soundtags_MP3_TimeToPlay(100), 0u);
}

}  // namespace
