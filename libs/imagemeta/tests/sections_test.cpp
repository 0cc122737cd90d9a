// The section table: what a read keeps or refuses, writing the table back (the JFIF header, the
// byte-exact round trip) and saving over the loaded file without ever losing it.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "meta_testing.h"

namespace mt {
namespace {

using Bytes = std::vector<uint8_t>;

// Assembles JPEG files segment by segment, loads them into the library's process-wide section
// table and checks what is held, refused or written back. The read mode steers the flow: 0 and 1
// stop at the start of scan, while 3 also keeps the image data, which writing back requires. A
// held section starts at its two length bytes, without the marker, so the tests skip two bytes to
// reach the content. Because the table outlives a call, tests that read repeatedly discard it
// between reads. The save tests compare directory listings to catch stray files.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kSos = Segment(0xDA, {1, 1, 0, 0, 63, 0});
// One quantization table: a selector byte and 64 values. With marker and length the segment takes
// 69 bytes.
const Bytes kDqt = Segment(0xDB, Bytes(65, 1));

class SectionsTest : public MetaTest {};

TEST_F(SectionsTest, ReadsRefuseBrokenFilesWithTheirMessage) {
  Bytes fortyOne = {0xFF, 0xD8};
  for (int i = 0; i < 41; i++) fortyOne = Cat({fortyOne, Segment(0xE2, {uint8_t(i)})});
  Bytes fortyWithScan = {0xFF, 0xD8};  // the image data would be the 41st section
  // 39 segments and the start of scan make 40 sections, the most the table accepts. Mode 1 stops
  // there and succeeds; mode 3 adds the image data as the 41st and is refused.
  for (int i = 0; i < 39; i++) fortyWithScan = Cat({fortyWithScan, Segment(0xE2, {uint8_t(i)})});
  fortyWithScan = Cat({fortyWithScan, kSos, {1, 2, 3}});
  // In the fill-byte rows the count includes the FF that opens the table segment: six listed after
  // FF D8 plus that one make seven, which is refused, while five plus one make six, which is
  // accepted. The row cut inside a segment keeps 20 of 69 bytes, so the stated length runs past
  // the end of the file.
  struct Case {
    const char* name;
    Bytes file;
    int mode;
    int result;
    const char* printed;  // on standard output or error
  } cases[] = {
      {"no image", {0xFF, 0xD8, 0xFF, 0xD9}, 1, 0, "No image in jpeg!"},
      {"not a jpeg", {0x89, 'P', 'N', 'G'}, 1, 0, "Not JPEG"},
      {"seven fill bytes", Cat({{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kDqt, kSos}), 1, 0,
       "too many padding bytes"},
      {"six fill bytes", Cat({{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kDqt, kSos}), 1, 1, ""},
      {"41 sections", fortyOne, 1, 0, "Too many sections in jpg file"},
      {"image data as the 41st", fortyWithScan, 3, 0, "Too many sections in jpg file"},
      {"40 without image data", fortyWithScan, 1, 1, ""},
      {"cut before the scan", Cat({{0xFF, 0xD8}, kDqt}), 1, 0, "invalid marker"},
      {"cut inside a segment", Cat({{0xFF, 0xD8}, Bytes(kDqt.begin(), kDqt.begin() + 20)}), 1, 0,
       "Premature end of file?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteFile("read.jpg", c.file);
    int result = -1;
    const Printed p = Capture([&] { result = ReadJpegFile(path.c_str(), c.mode); });
    EXPECT_EQ(result, c.result);
    // An empty `printed` is found in whatever was output, so the accepted rows put no condition on
    // messages.
    EXPECT_NE((p.out + p.err).find(c.printed), std::string::npos) << p.out << p.err;
    if (c.result == 0) {
      EXPECT_EQ(GetSectionCount(), 0);  // a failed read holds nothing
    }
    // Runs after accepted and refused files alike, so that the next row starts with an empty
    // table.
    DiscardData();
    ResetJpgfile();
  }
}

TEST_F(SectionsTest, ReadModeDecidesWhichMetadataSegmentsAreKept) {
  const Bytes exif = ExifApp1(Build(CameraTiff(true)));
  const Bytes xmp = Segment(0xE1, {'h', 't', 't', 'p', ':', '/', '/', 'n', 's'});
  const Bytes file = Jpeg({Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0}), exif, xmp,
                           Segment(0xFE, {'o', 'n', 'e'}), Segment(0xFE, {'t', 'w', 'o'})});
  const std::string path = WriteFile("modes.jpg", file);
  // Mode 0 drops the EXIF and the comments but keeps the XMP segment, which shares the marker E1.
  // Mode 1 adds the EXIF and one comment; mode 3 keeps both comments and the image data.
  struct Case {
    int mode;
    std::vector<uint32_t> types;
    int exif;
  } cases[] = {
      {0, {0xE0, 0xE1, 0xDB, 0xC0, 0xDA}, 0},
      {1, {0xE0, 0xE1, 0xE1, 0xFE, 0xDB, 0xC0, 0xDA}, 1},
      {3, {0xE0, 0xE1, 0xE1, 0xFE, 0xFE, 0xDB, 0xC0, 0xDA, SECTION_IMAGE_DATA}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ResetJpgfile();
    ASSERT_EQ(ReadJpegFile(path.c_str(), c.mode), 1);
    std::vector<uint32_t> types;
    for (int i = 0; i < GetSectionCount(); i++) types.push_back(GetHeldSection(i)->type);
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(Exif, c.exif);
    // The kept comment is the first one; the XMP segment is kept as it was.
    if (c.mode == 1) {
      EXPECT_EQ(Bytes(FindSection(0xFE)->data + 2, FindSection(0xFE)->data + 5), Bytes({'o', 'n', 'e'}));
    }
    // XMP moves from index 2 to index 1 in mode 0, where the EXIF before it is gone. The held size
    // leaves out the two marker bytes: 13 bytes in the file, 11 in the table.
    const bool hasXmp = c.mode == 0 ? GetHeldSection(1)->size == xmp.size() - 2
                                    : GetHeldSection(2)->size == xmp.size() - 2;
    EXPECT_TRUE(hasXmp);
    // The image-data pseudo-section is never found by type.
    EXPECT_EQ(FindSection(SECTION_IMAGE_DATA), nullptr);
    DiscardData();
  }
}

TEST_F(SectionsTest, WritingBackIsByteExactAndAddsJfifOnlyWhenTheFileLacksIt) {
  const Bytes jfif = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 72, 0, 72, 0, 0});
  // A complete 18-byte segment. Its length field says 16, as the marker is not counted, and its
  // density is 0x012C, 300 dots per inch both ways.
  const Bytes defaultJfif = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                             0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
  for (bool withJfif : {true, false}) {
    SCOPED_TRACE(withJfif);
    const Bytes file = withJfif ? Jpeg({jfif, Segment(0xFE, {'a'})}) : Jpeg({});
    const std::string in = WriteFile("in.jpg", file), out = tvtest::Root() + "/out.jpg";
    ResetJpgfile();
    ASSERT_EQ(ReadJpegFile(in.c_str(), 3), 1);
    ASSERT_EQ(WriteJpegFile(out.c_str()), 1);
    Bytes expected = file;
    // The added header belongs directly after the two bytes of FF D8, ahead of the other segments.
    if (!withJfif) expected.insert(expected.begin() + 2, defaultJfif.begin(), defaultJfif.end());
    EXPECT_EQ(tvtest::ReadFile(out), expected);
    DiscardData();
  }
}

TEST_F(SectionsTest, MetadataOnlyLoadCannotBeSavedAndLeavesTheFile) {
  const Bytes file = Jpeg({Segment(0xFE, {'o', 'l', 'd'})});
  const std::string path = WriteFile("keep.jpg", file);
  ASSERT_EQ(LoadImageInfo(path.c_str()), 1);
  EXPECT_EQ(SaveImageInfo(), 1);  // nothing changed: nothing to write
  Section_t comment = {nullptr, 0xFE, 0};
  // The content carries its own big-endian length: 5 is the two length bytes plus three letters,
  // and must agree with `size`.
  Bytes content = {0, 5, 'n', 'e', 'w'};
  comment.data = content.data();
  comment.size = 5;
  // Turns the save from nothing to do into a real write, which is then refused because the load
  // did not read the image data.
  ASSERT_EQ(ModifySection(0xFE, &comment), 1);
  int saved = -1;
  const Printed p = Capture([&] { saved = SaveImageInfo(); });
  EXPECT_EQ(saved, 0);
  EXPECT_NE(p.err.find("Can't write back - didn't read all"), std::string::npos);
  EXPECT_EQ(tvtest::ReadFile(path), file);
}

// Returns the names in a directory, "." and ".." included, as a set, so two listings compare equal
// whatever order readdir gives. A directory that cannot be opened gives an empty set.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

// Writes fail once a file would grow past `bytes` (also for root); restored when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Once it is ignored,
    // the write fails with an error instead, so this has to come before the limit is lowered.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    // Lowers just the soft limit; the hard limit stays, so an unprivileged process can raise the
    // soft one again.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Lifts the limit before restoring the handler, so the default action is not in force while the
  // limit is still low.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_;
  sighandler_t oldHandler_;
};

TEST_F(SectionsTest, ASaveThatFailsLeavesTheOriginalAndNoOtherFile) {
  const std::string dir = tvtest::Root() + "/save";
  mkdir(dir.c_str(), 0755);
  // 400 bytes of scan data put the file well above the 100-byte limit used below, so the save
  // fails partway through writing.
  const Bytes file = Jpeg({Segment(0xFE, {'o', 'l', 'd'})}, 640, 480, Bytes(400, 0x55));
  const std::string path = dir + "/photo.jpg";
  tvtest::WriteFile(path, file.data(), file.size());
  chmod(path.c_str(), 0640);
  const std::set<std::string> before = FilesIn(dir);
  Bytes content = {0, 5, 'n', 'e', 'w'};
  Section_t comment = {content.data(), 0xFE, 5};

  ASSERT_EQ(LoadImageInfoMode(path.c_str(), 3), 1);
  ASSERT_EQ(ModifySection(0xFE, &comment), 1);
  {
    FileSizeLimit limit(100);
    int saved = -1;
    Capture([&] { saved = SaveImageInfo(); });
    EXPECT_EQ(saved, 0);
  }
  EXPECT_EQ(tvtest::ReadFile(path), file);
  EXPECT_EQ(FilesIn(dir), before);

  // The same save without the limit replaces the file and keeps its permissions.
  Capture([&] { EXPECT_EQ(SaveImageInfo(), 1); });
  // Nothing was reloaded after the failed save, so the loaded sections and the pending change must
  // have survived it.
  const Bytes written = tvtest::ReadFile(path);
  EXPECT_NE(written, file);
  EXPECT_NE(std::search(written.begin(), written.end(), content.begin() + 2, content.end()), written.end());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(FilesIn(dir), before);
}

// Saving through a symbolic link writes the file the link names, in that file's folder, with that
// file's permissions (whatever the umask), and leaves the link a link. A link that leads nowhere
// is refused and creates nothing.
TEST_F(SectionsTest, ASaveThroughALinkReplacesTheFileItNames) {
  const std::string photos = tvtest::Root() + "/photos", album = tvtest::Root() + "/album";
  mkdir(photos.c_str(), 0755);
  mkdir(album.c_str(), 0755);
  const Bytes file = Jpeg({Segment(0xFE, {'o', 'l', 'd'})}, 640, 480, Bytes(400, 0x55));
  const std::string target = photos + "/photo.jpg", link = album + "/photo.jpg";
  tvtest::WriteFile(target, file.data(), file.size());
  chmod(target.c_str(), 0664);
  // A relative link is resolved from the folder that holds it, here album, and not from the
  // working directory.
  ASSERT_EQ(symlink("../photos/photo.jpg", link.c_str()), 0);
  const std::set<std::string> photosBefore = FilesIn(photos), albumBefore = FilesIn(album);
  Bytes content = {0, 5, 'n', 'e', 'w'};
  Section_t comment = {content.data(), 0xFE, 5};

  // With this mask a newly created file asked for as 0664 would end up 0644, so the final check
  // passes only if the mode is set explicitly.
  const mode_t savedMask = umask(022);
  ASSERT_EQ(LoadImageInfoMode(link.c_str(), 3), 1);
  ASSERT_EQ(ModifySection(0xFE, &comment), 1);
  int saved = -1;
  Capture([&] { saved = SaveImageInfo(); });
  umask(savedMask);
  EXPECT_EQ(saved, 1);

  struct stat st;
  // lstat examines the link itself; stat would follow it and report the target.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  const Bytes written = tvtest::ReadFile(target);
  EXPECT_NE(std::search(written.begin(), written.end(), content.begin() + 2, content.end()), written.end());
  EXPECT_EQ(tvtest::ReadFile(link), written);
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_EQ(FilesIn(photos), photosBefore);  // no temporary file left beside the target
  EXPECT_EQ(FilesIn(album), albumBefore);
  DiscardData();

  // A dangling link: the save is refused, the link stays and nothing is created.
  const std::string dangling = album + "/gone.jpg";
  // The photos folder exists, so creating gone.jpg through the link would be possible; the refusal
  // is therefore not due to a missing folder.
  ASSERT_EQ(symlink("../photos/gone.jpg", dangling.c_str()), 0);
  // A full read, so that incomplete data cannot be the reason the write is refused.
  ASSERT_EQ(ReadJpegFile(target.c_str(), 3), 1);
  int wrote = -1;
  const Printed p = Capture([&] { wrote = WriteJpegFile(dangling.c_str()); });
  EXPECT_EQ(wrote, 0);
  EXPECT_NE(p.err.find("Could not open file for write"), std::string::npos);
  ASSERT_EQ(lstat(dangling.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(FilesIn(photos), photosBefore);
  DiscardData();
}

}  // namespace
}  // namespace mt
