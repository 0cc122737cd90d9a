// The inverse DCT on the second CPU: the firmware model behind the two-CPU driver transforms the
// codec's blocks in batches of 128, and every picture equals the one the codec makes with the same
// transform done block by block on this CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MessageCapture.h"
#include "Utility.h"
#include "raster/image_decoder.h"
#include "raster/jpeg_decoder.h"
#include "raster_testing.h"
#include "sim/physmem.h"
#include "tvtest/second_cpu.h"
#include "tvtest/tvtest.h"

namespace {

// The block area's layout as both CPUs keep it.
constexpr uint32_t kAreaSize = 0xE120, kEntrySize = 224, kTableCount = 256;
constexpr uint32_t kResultOffset = 128, kResults = 129, kQuantTable = 221;
constexpr const char* kRoutine = "Streamhub_StartJPEGIdct";

// A grey or colour (4:2:0) picture with detail in every block.
std::vector<uint8_t> Encode(int width, int height, bool colour) {
  const int components = colour ? 3 : 1;
  std::vector<uint8_t> samples(size_t(components) * width * height);
  for (int y = 0; y < height; y++)
    for (size_t i = 0; i < size_t(components) * width; i++)
      samples[size_t(y) * components * width + i] = uint8_t((i * 7 + y * 13) ^ (i * y / 5));
  return rt::JpegFile(width, height, samples, false, components);
}

int g_blocks_here = 0;

void OnThisCpu(j_decompress_ptr cinfo, int component, const JCOEF* coefficients, JSAMPARRAY rows, JDIMENSION column) {
  static const UINT16 kNone[DCTSIZE2] = {};
  if (!coefficients) return;
  g_blocks_here++;
  const JQUANT_TBL* table = cinfo->comp_info[component].quant_table;
  still_idct_block(coefficients, table ? table->quantval : kNone, rows, column);
}

jmp_buf g_jump;
void JumpOut(j_common_ptr) { longjmp(g_jump, 1); }

struct Decoded {
  bool ok = false;
  int release = 0;  // DeInitHWIdctParameter's answer
  std::vector<uint8_t> pixels;
};

// Decodes to RGB with the second CPU's transform (`mode`), or block by block on this CPU (mode
// -1), or with the codec's own transform (mode 0).
Decoded Decode(const std::vector<uint8_t>& jpeg, int mode) {
  static Decoded d;
  static jpeg_decompress_struct cinfo;
  static jpeg_error_mgr err;
  static uint8_t row[3 * 4096];
  d = Decoded();
  cinfo.err = jpeg_std_error(&err);
  err.error_exit = JumpOut;
  if (setjmp(g_jump)) {
    jpeg_destroy_decompress(&cinfo);
    return d;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.do_fancy_upsampling = FALSE;
  if (mode > 0) SetHWIdctParameter(&cinfo, uint32_t(mode));
  if (mode < 0) still_set_block_function(&cinfo, OnThisCpu);
  jpeg_start_decompress(&cinfo);
  JSAMPROW r = row;
  while (cinfo.output_scanline < cinfo.output_height) {
    jpeg_read_scanlines(&cinfo, &r, 1);
    d.pixels.insert(d.pixels.end(), row, row + 3 * cinfo.output_width);
  }
  jpeg_finish_decompress(&cinfo);
  d.release = DeInitHWIdctParameter(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  d.ok = true;
  return d;
}

class HwIdct : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tvtest::BringSecondCpu(&cpu_, 0x8900));
    ASSERT_EQ(Corv_Util_CPUComm_Init(1), 0);
  }
  void TearDown() override { tvtest::DownSecondCpu(&cpu_); }

  // The commands the firmware received, each as {command, argument 1, 2, 3}.
  std::vector<std::vector<uint32_t>> Commands() {
    std::vector<std::vector<uint32_t>> out;
    for (const sim::SlaveCall& c : cpu_->Calls())
      if (c.name == kRoutine) out.push_back(std::vector<uint32_t>(c.args.begin(), c.args.end()));
    return out;
  }
  // The entry counts of the batches the firmware was given.
  std::vector<uint32_t> Batches() {
    std::vector<uint32_t> counts;
    for (const auto& c : Commands()) {
      if (c.size() == 4 && (c[0] == 1 || c[0] == 2)) counts.push_back(c[2]);
    }
    return counts;
  }
  // Tells the main CPU that the set-up or a batch is done, as the firmware does.
  void Notify(uint32_t event, uint32_t area) {
    const uint32_t args[3] = {2, event, area};
    uint32_t results[11] = {};
    cpu_->CallMaster("Corv_JpegDecoder_HWIdctNotify", args, results);
  }

  std::unique_ptr<sim::SlaveCpu> cpu_;
};

TEST_F(HwIdct, BatchesGiveThePictureOfTheTransformOnThisCpu) {
  struct Case {
    const char* name;
    int width, height;
    bool colour;
    int blocks;
    std::vector<uint32_t> batches;
  } cases[] = {
      {"129 blocks", 24, 344, false, 129, {128, 1}},
      {"257 blocks", 8, 2056, false, 257, {128, 128, 1}},
      {"300 blocks", 120, 160, false, 300, {128, 128, 44}},
      {"300 blocks in colour", 80, 160, true, 300, {128, 128, 44}},
  };
  for (const Case& c : cases) {
    for (int mode : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      const std::vector<uint8_t> jpeg = Encode(c.width, c.height, c.colour);
      const size_t before = Commands().size();
      g_blocks_here = 0;
      const Decoded hw = Decode(jpeg, mode), here = Decode(jpeg, -1);
      ASSERT_EQ(g_blocks_here, c.blocks);
      ASSERT_TRUE(hw.ok);
      ASSERT_TRUE(here.ok);
      EXPECT_EQ(hw.release, 0);
      ASSERT_EQ(hw.pixels.size(), size_t(3 * c.width * c.height));
      EXPECT_TRUE(hw.pixels == here.pixels);

      std::vector<std::vector<uint32_t>> sent = Commands();
      sent.erase(sent.begin(), sent.begin() + long(before));
      ASSERT_GE(sent.size(), 3u);
      size_t i = 0;
      if (mode == 2) {
        EXPECT_EQ(sent[i++], (std::vector<uint32_t>{5, 0, 0, 0}));
      }
      const std::vector<uint32_t>& setup = sent[i++];
      ASSERT_EQ(setup.size(), 4u);
      EXPECT_EQ(setup[0], 4u);
      EXPECT_EQ(setup[2], c.colour ? 2u : 1u);  // quantisation tables
      EXPECT_NE(Corv_Util_CPUComm_Convert2VirtualAddr(setup[1], kAreaSize), nullptr);
      std::vector<uint32_t> batches;
      for (; i + 1 < sent.size(); i++) {
        EXPECT_EQ(sent[i][0], uint32_t(mode));
        batches.push_back(sent[i][2]);
      }
      EXPECT_EQ(batches, c.batches);
      EXPECT_EQ(sent.back(), (std::vector<uint32_t>{6, 0, 0, 0}));
    }
  }
}

TEST_F(HwIdct, PicturesWithoutTheSecondCpuUseTheCodecsTransform) {
  const std::vector<uint8_t> jpeg = Encode(64, 48, true);
  const Decoded own = Decode(jpeg, 0);
  ASSERT_TRUE(own.ok);
  EXPECT_TRUE(Commands().empty());  // mode 0 touches nothing

  // A firmware that never reports its set-up: the picture is the codec's own after 100 ms.
  cpu_->AddRoutine(kRoutine, [](const uint32_t*, uint32_t* r) {
    r[0] = 1;
    r[1] = 1;
  });
  utiltest::MessageCapture log;
  const Decoded waited = Decode(jpeg, 1);
  EXPECT_TRUE(waited.pixels == own.pixels);
  EXPECT_TRUE(log.Contains("Waiting setup finish time out[100000 us]"));
  EXPECT_TRUE(Batches().empty());
  EXPECT_EQ(Commands().back()[0], 6u);  // its area is taken back from it

  // A firmware that refuses: likewise, and told nothing more.
  cpu_->SetBehaviour(sim::SlaveCpu::Behaviour::kRefuse);
  log.Clear();
  const size_t before = Commands().size();
  const Decoded refused = Decode(jpeg, 1);
  EXPECT_TRUE(refused.pixels == own.pixels);
  EXPECT_TRUE(log.Contains("call slave error"));
  EXPECT_EQ(refused.release, 0);
  EXPECT_EQ(Commands().size(), before);
}

TEST_F(HwIdct, ALateBatchIsNeverCopiedIntoThePicture) {
  // The firmware takes the set-up, then leaves its batches unfinished with stale samples in them.
  cpu_->AddRoutine(kRoutine, [this](const uint32_t* a, uint32_t* r) {
    r[0] = 1;
    r[1] = 1;
    if (a[1] == 4) Notify(17, a[4]);
    if (a[1] == 1) {
      uint8_t* entries = static_cast<uint8_t*>(sim::PhysToVirt(a[2], a[3] * kEntrySize));
      for (uint32_t i = 0; i < a[3]; i++) std::memset(entries + i * kEntrySize + kResultOffset, 0, 1 + 64);
      for (uint32_t i = 0; i < a[3]; i++) std::memset(entries + i * kEntrySize + kResults, 0xEE, 64);
    }
  });
  const std::vector<uint8_t> jpeg = Encode(120, 160, false);
  utiltest::MessageCapture log;
  const Decoded hw = Decode(jpeg, 1), here = Decode(jpeg, -1);
  EXPECT_TRUE(hw.pixels == here.pixels);
  EXPECT_EQ(log.Count("Waiting Hardware idct finish time out[100000 us]"), 1u);
  EXPECT_EQ(Batches(), (std::vector<uint32_t>{128}));  // the rest was done here
  EXPECT_EQ(Commands().back()[0], 6u);
}

TEST_F(HwIdct, ResultsAreReadAtTheirOffsetInsideTheEntry) {
  // The firmware puts its results `offset` bytes into the result field; an offset that would
  // leave the entry reads the field's last place.
  struct Case {
    uint32_t offset, written_at;
  } cases[] = {{0, 0}, {7, 7}, {19, 19}, {255, 19}};
  const std::vector<uint8_t> jpeg = Encode(120, 160, false);
  const Decoded here = Decode(jpeg, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    cpu_->AddRoutine(kRoutine, [this, c](const uint32_t* a, uint32_t* r) {
      r[0] = 1;
      r[1] = 1;
      static uint32_t area_phys;
      if (a[1] == 4) {
        area_phys = a[2];
        Notify(17, a[4]);
      }
      if (a[1] != 1) return;
      const uint8_t* area = static_cast<uint8_t*>(sim::PhysToVirt(area_phys, kAreaSize));
      uint8_t* entries = static_cast<uint8_t*>(sim::PhysToVirt(a[2], a[3] * kEntrySize));
      for (uint32_t i = 0; i < a[3]; i++) {
        uint8_t* e = entries + i * kEntrySize;
        UINT16 quant[DCTSIZE2];
        const uint32_t table = e[kQuantTable];
        ASSERT_LT(table, uint32_t(area[kTableCount]));
        for (int k = 0; k < DCTSIZE2; k++) quant[k] = area[64 * table + k];
        JCOEF coefficients[DCTSIZE2];
        std::memcpy(coefficients, e, sizeof coefficients);
        JSAMPROW rows[DCTSIZE];
        for (int y = 0; y < DCTSIZE; y++) rows[y] = e + kResults + c.written_at + DCTSIZE * y;
        still_idct_block(coefficients, quant, rows, 0);
        e[kResultOffset] = uint8_t(c.offset);
      }
      Notify(16, a[4]);
    });
    const Decoded hw = Decode(jpeg, 1);
    EXPECT_TRUE(hw.pixels == here.pixels);
  }
}

// A colour picture whose chroma scans are missing (one scan a component, cut after the first).
std::vector<uint8_t> LumaOnly(int width, int height) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  static jpeg_scan_info scans[3];
  for (int i = 0; i < 3; i++) scans[i] = {1, {i, 0, 0, 0}, 0, 63, 0, 0};
  c.scan_info = scans;
  c.num_scans = 3;
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(3 * size_t(width));
  while (c.next_scanline < c.image_height) {
    for (size_t i = 0; i < row.size(); i++) row[i] = uint8_t(i * 5 + c.next_scanline * 3);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  int starts = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i++) {
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA && ++starts == 2) {
      bytes.resize(i);
      bytes.push_back(0xFF);
      bytes.push_back(0xD9);
      break;
    }
  }
  return bytes;
}

TEST_F(HwIdct, AComponentNoScanCarriedDecodesAsTheCodecDecodesIt) {
  const std::vector<uint8_t> jpeg = LumaOnly(48, 32);
  const Decoded own = Decode(jpeg, 0), hw = Decode(jpeg, 1), here = Decode(jpeg, -1);
  ASSERT_TRUE(own.ok && hw.ok && here.ok);
  EXPECT_FALSE(Batches().empty());
  EXPECT_TRUE(hw.pixels == here.pixels);
  ASSERT_EQ(own.pixels.size(), hw.pixels.size());
  int worst = 0;
  for (size_t i = 0; i < own.pixels.size(); i++) worst = std::max(worst, std::abs(own.pixels[i] - hw.pixels[i]));
  EXPECT_LE(worst, 3);  // grey: chroma at its middle
}

TEST_F(HwIdct, TheNotifyRoutineTouchesOnlyAreasSetUpHere) {
  uint8_t* foreign = static_cast<uint8_t*>(Corv_Util_CPUComm_Malloc(kAreaSize));
  ASSERT_NE(foreign, nullptr);
  const uint32_t phys = Corv_Util_CPUComm_Convert2PhyAddr(foreign);
  struct Case {
    std::vector<uint32_t> args;
  } cases[] = {{{2, 16, phys}}, {{2, 17, phys}}, {{1, 16, phys}}, {{2, 16, 0xFFFFFF00u}}, {{2, 16, 0}}};
  for (const Case& c : cases) {
    uint32_t results[CPUCOMM_RESULT_WORDS] = {};
    Corv_JpegDecoder_HWIdctNotify(c.args.data(), results);
    EXPECT_EQ(results[1], 1u);
  }
  for (uint32_t i = 0; i < kAreaSize; i++) ASSERT_EQ(foreign[i], 0) << i;
  Corv_Util_CPUComm_Free(foreign);
}

// Through the picture decoder: a picture opened with the second CPU's transform is drawn as djpeg
// draws it with its float transform, to a level.
TEST_F(HwIdct, ThePictureDecoderHandsItsBlocksToTheSecondCpu) {
  if (!rt::HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs not installed";
  constexpr int kWidth = 64, kHeight = 48;
  const std::vector<uint8_t> jpeg = Encode(kWidth, kHeight, true);
  const std::string path = rt::WriteTestFile("hw.jpg", jpeg);
  rt::Pnm ref;
  ASSERT_TRUE(rt::ParsePnm(rt::RunCommand("djpeg -dct float -nosmooth -rgb '" + path + "'"), &ref));
  std::vector<uint8_t> buffer(3 * kWidth * kHeight);
  Corv_ImageAlocBuf(buffer.data(), unsigned(buffer.size()));
  testing::internal::CaptureStdout();
  ImageDecOpenParam param{};
  param.fileName = path.c_str();
  param.reqWidth = kWidth;
  param.reqHeight = kHeight;
  param.hwIdctParam = 1;
  const int id = Corv_ImageDec_Init(&param);
  rt::DrawRecorder rec;
  Corv_ImageDec_RegGfxDrawLineFunc(id, rt::DrawRecorder::Draw);
  const int shown = Corv_ImageDec_ShowImage(id);
  Corv_ImageDec_DeInit(id);
  testing::internal::GetCapturedStdout();
  Corv_ImageReleaseBuf();
  ASSERT_EQ(id, 1);
  ASSERT_EQ(shown, 0);
  // Each codec run (the open's and the show's) gives its 48 luma and 24 chroma blocks in one batch.
  const std::vector<uint32_t> batches = Batches();
  ASSERT_FALSE(batches.empty());
  for (uint32_t b : batches) EXPECT_EQ(b, 72u);
  const auto rows = rec.Rows();
  ASSERT_EQ(int(rows.size()), kHeight);
  int worst = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      for (int k = 0; k < 3; k++)
        worst = std::max(worst, std::abs(int(rows[y][x] >> (24 - 8 * k) & 0xFF) - int(ref.At(x, y)[k])));
  EXPECT_LE(worst, 2);
}

}  // namespace
