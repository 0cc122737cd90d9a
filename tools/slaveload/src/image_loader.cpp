// The image loader both programs are built from: image and trailer, checks, /dev/mem writes and
// read-back, and the slave CPUs' stop and start words by chip.
#include <fcntl.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Utility.h"
#include "kshim/devcall.h"
#include "platform/paths.h"
#include "sim/regbus.h"
#include "sim/slave_image.h"
#include "slaveload/slaveload.h"

namespace {

// Takes a firmware image from a file to a started slave CPU, in two command flows built from the
// same steps. Each entry point settles the load address first, then maps the registers and detects
// the chip, because the chip number decides how many leading bytes are left out, whether the stop
// is carried out and which start word is written. The Program value carries the differences
// between the commands into the shared stop and start steps. Starting comes last and is reached
// only after the read-back matched. A failing step hands back a nonzero status, and the program
// then ends with 1.
const char* kSource = "Src/image_loader";
// On OldChip boards this many leading bytes are neither checked nor written. The rest goes to the
// load address plus 0x180, so each byte keeps its offset from that address.
const uint32_t kOldHeader = 0x180;
// Indexed by the slave number, 0 or 1, the pair that stop_slave_mips accepts.
const uint32_t kControl[2] = {0x4000, 0x4028};
const uint32_t kSlaveInterrupt = 0x4044;
const uint32_t kChipIdWordTarq = 0x40BC;
const uint32_t kChipIdWordOthers = 0x413C;
const uint32_t kChipIdRegister = 0x1E;
const uint32_t kUartControl = 0x22;
const uint32_t kPage = 4096;

enum class Program { kSlaveLoad, kSlaveLoad2 };

struct Image {
  std::string name;
  std::vector<uint8_t> bytes;
};

uint32_t Reg1502(uint32_t offset) { return sim::Read32(reinterpret_cast<void*>(REG1502BASE + offset)); }
void SetReg1502(uint32_t offset, uint32_t v) { sim::Write32(reinterpret_cast<void*>(REG1502BASE + offset), v); }

bool OldChip(int chip) {
  switch (chip) {
    case 0x302: case 0x303: case 0x312: case 0x313: case 0x322: case 0x323: case 0x400: case 0x401: return true;
    default: return false;
  }
}

// Only slaveload decides by this. slaveload2 tests for chips 0x500 and 0x501 instead, so on an
// Ulba board the two programs differ both in the stop and in the start word.
bool LaterFamily(int chip) {
  return Corv_Util_ChipID_IsTarqSerial(chip) || Corv_Util_ChipID_IsUlboSerial(chip) ||
         Corv_Util_ChipID_IsUlbeSerial(chip) || Corv_Util_ChipID_IsUlbaSerial(chip);
}

// The failed condition, as the loader reports it, and the failure status.
int Failed(FILE* out, int line, const char* condition) {
  std::fprintf(out, "%s:%d: %s\n", kSource, line, condition);
  return 1;
}

// Reads the whole image ("rb", its size from the start to the end). 0, or the failure status.
int ReadImage(const char* name, int slave, Image* image, FILE* out) {
  image->name = name;
  FILE* f = std::fopen(plat::Path(name).c_str(), "rb");
  if (!f) return Failed(out, __LINE__, "image != ((void *)0)");
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  // An image larger than the slave's memory cannot be loaded: refused before it is read.
  if (size < 0 || static_cast<unsigned long>(size) > sim::kSlaveLoadWindows[slave].size) {
    std::fclose(f);
    std::fprintf(out, "image %s refused: %ld bytes is more than the slave's memory\n", name, size);
    return 1;
  }
  image->bytes.resize(static_cast<size_t>(size));
  const size_t got = std::fread(image->bytes.data(), 1, image->bytes.size(), f);
  std::fclose(f);
  // A short read ends here, so the later steps can take bytes.size() as the length of the file.
  if (got != image->bytes.size()) return Failed(out, __LINE__, "ret == image_size");
  return 0;
}

// Copies `length` bytes to or from physical `phys` through a mapping of /dev/mem; every access
// goes through the register bus, so the board's memory models see it.
bool PhysCopy(uint32_t phys, uint8_t* data, size_t length, bool write) {
  const int fd = DevOpen("/dev/mem", O_RDWR);
  if (fd < 0) return false;
  // A mapping has to start on a page boundary, so the range is widened to whole pages and p is
  // moved forward again. For phys 0x03800180 and length 0x1000, base is 0x03800000, span is 0x2000
  // and p lies 0x180 into the map.
  const uint32_t base = phys & ~(kPage - 1);
  const size_t span = (phys - base + length + kPage - 1) & ~size_t(kPage - 1);
  void* map = DevMmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_SHARED, fd, base);
  // The mapping stays usable after its descriptor is closed, so the descriptor is given up here
  // for both outcomes of the mmap.
  DevClose(fd);
  if (map == MAP_FAILED) return false;
  uint8_t* p = static_cast<uint8_t*>(map) + (phys - base);
  for (size_t i = 0; i < length; i++) {
    if (write) sim::Write8(p + i, data[i]);
    else data[i] = sim::Read8(p + i);
  }
  DevMunmap(map, span);
  return true;
}

// Checks the image, writes it at `address` and reads it back. 0 when memory holds the image.
int ImageLoader(const Image& image, uint32_t address, int slave, int chip, FILE* out) {
  const size_t size = image.bytes.size();
  std::fprintf(out, "image size %ld \n", static_cast<long>(size));
  uint32_t skip = OldChip(chip) ? kOldHeader : 0;
  // Without this test, size - skip would wrap round to a huge value for a file shorter than the
  // skipped header.
  if (size < skip) return Failed(out, __LINE__, "ret == (image_size - 0x180)");
  const uint8_t* load = image.bytes.data() + skip;
  const size_t load_size = size - skip;
  const uint32_t at = address + skip;
  // The check sees the bytes after the skipped header, so on an OldChip board the firmware's own
  // header must begin at file offset 0x180.
  if (const char* error = sim::CheckSlaveImage(load, load_size, true, nullptr)) {
    std::fprintf(out, "image %s refused: %s\n", image.name.c_str(), error);
    return 1;
  }
  // The sum is made in 64 bits because `at` can wrap: address 0xFFFFFF00 plus 0x180 is 0x80 in 32
  // bits, but 0x100000080 here.
  if (!sim::InLoadWindow(slave, uint64_t(address) + skip, load_size)) {
    std::fprintf(out, "image %s refused: 0x%lx (+0x%lx) is outside the slave's memory\n", image.name.c_str(),
                 static_cast<unsigned long>(at), static_cast<unsigned long>(load_size));
    return 1;
  }
  // PhysCopy takes a writable buffer for both directions, so the const image bytes are copied
  // first. The read-back gets a buffer of its own to compare against.
  std::vector<uint8_t> written(load, load + load_size), back(load_size);
  if (!PhysCopy(at, written.data(), load_size, true)) return Failed(out, __LINE__, "ret == image_size");
  if (!PhysCopy(at, back.data(), load_size, false)) return Failed(out, __LINE__, "ret == image_size");
  const int compare = std::memcmp(written.data(), back.data(), load_size) == 0 ? 0 : 1;
  std::fprintf(out, "memcomp result:%d\n", compare);
  if (compare != 0) {
    std::fprintf(out, "image %s refused: memory at 0x%lx does not hold what was written; slave not started\n",
                 image.name.c_str(), static_cast<unsigned long>(at));
    return 1;
  }
  std::fprintf(out, "Load Image Done ");
  return 0;
}

// Address 0x03800000 gives 0x00038000 | 0x38 | 0x00A00800 = 0x00A38838.
uint32_t OldFormatWord(uint32_t address) { return (address >> 8) | (address >> 20) | 0x00A00800u; }
// Address 0x03800000 is page 0x3800, which gives 0x00023800. The top two address bits are dropped,
// and bit 31 is left clear for the caller to set.
uint32_t PageWord(uint32_t address) { return ((address & 0x3FFFFFFFu) >> 12) | 0x20000u; }

void SendChipID2SlaveMips(int slave, int chip, const char* name, FILE* out) {
  if (slave != 0) return;
  const uint32_t reg =
      Corv_Util_ChipID_IsTarqSerial(chip) || Corv_Util_ChipID_IsUlbeSerial(chip) ? kChipIdWordTarq : kChipIdWordOthers;
  const uint32_t id = sim::Read16(reinterpret_cast<void*>(REG1b00BASE + kChipIdRegister));
  // The id goes into the upper half and the lower half keeps what it held: id 0x8900 over a zero
  // register gives 0x89000000.
  SetReg1502(reg, (Reg1502(reg) & 0xFFFFu) | (id << 16));
  std::fprintf(out, "Send ChipID to Slave, Name:%s, ID:%#lx\n", name, static_cast<unsigned long>(id));
}

// Returns -1 for a slave number other than 0 or 1. A stop that is skipped for the chip writes and
// prints nothing but still returns 0, so the caller goes on to load.
int stop_slave_mips(Program program, int slave, int chip, FILE* out) {
  if (slave != 0 && slave != 1) {
    std::fprintf(out, "Unknow MIPS ID:%d\n", slave);
    return -1;
  }
  const bool skip = program == Program::kSlaveLoad ? LaterFamily(chip) : (chip == 0x500 || chip == 0x501);
  if (skip) return 0;
  // Clearing the top byte also clears bit 31, the bit the start sets last on chips outside
  // OldChip.
  const uint32_t w = Reg1502(kControl[slave]) & 0x00FFFFFFu;
  SetReg1502(kControl[slave], w);
  std::fprintf(out, "Stop MIPS:Set MIPS 0x%x \n", w);
  std::fprintf(out, program == Program::kSlaveLoad ? "Stop MIPS !\n" : "Stop Slave MIPS !\n");
  return 0;
}

void start_slave_mips_usart(int chip, FILE* out) {
  if (chip == 0x500 || chip == 0x501) return;
  sim::Write16(reinterpret_cast<void*>(REG1b00BASE + kUartControl), 0xA81F);
  std::fprintf(out, "Slave MIPS UART is enabled!\n");
}

// Writes the control word once with bit 31 clear, for every chip. OldChip boards are then started
// by the interrupt write alone. The others get a second write with bit 31 set, in the page form or
// still in the old form, depending on program and chip.
void start_slave_mips_at_address(Program program, int slave, uint32_t address, int chip, FILE* out) {
  const uint32_t control = kControl[slave];
  uint32_t w = OldFormatWord(address);
  SetReg1502(control, w);
  const char* name = Corv_Util_ChipID_GetName(chip);
  const char* started = program == Program::kSlaveLoad ? "Start MIPS @ addr 0x%x \n" : "Start Slave MIPS @ addr 0x%x \n";
  if (program == Program::kSlaveLoad) std::fprintf(out, "func:%s, Cur ChipName: %s\n", "start_slave_mips_at_address", name);
  else std::fprintf(out, "Chip Type:    %s\n", name);
  if (OldChip(chip)) {
    std::fprintf(out, "Give Slave MIPS an interrupt ...\n ");
    SetReg1502(kSlaveInterrupt, 0x80000000u);
    return;
  }
  const bool page_form = program == Program::kSlaveLoad ? LaterFamily(chip) : (chip == 0x500 || chip == 0x501);
  if (page_form) w = PageWord(address);
  // The word is printed before bit 31 is added, so the log shows 0x23800 where the register
  // receives 0x80023800.
  std::fprintf(out, started, w);
  SetReg1502(control, w | 0x80000000u);
}

// The whole text must be hexadecimal, with or without 0x: "3800000" is taken, while "38x" and an
// empty text return -1 and leave *address as it was.
int ParseAddress(const char* text, uint32_t* address) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 16);
  if (!end || end == text || *end != '\0' || v > 0xFFFFFFFFul) return -1;
  *address = static_cast<uint32_t>(v);
  return 0;
}

void SlaveLoadUsage(FILE* out) {
  const char* lines[] = {
      "Usage: slaveload [options] name\n",
      "DESCRIPTION",
      "\tIt is used to load and start slave mips(es) for corvane Tarq serials. name specifes bin file to be loaded",
      "OPTIONS",
      "\t--mips",
      "\t\tSpecify target mips: main_av_mips or av_audio_mips.",
      "\t--addr",
      "\t\tSpecify expected load address.",
      "\t-h",
      "\t\tOutput a small usage guide and exit succesfully. No other output is generated.",
  };
  // Each entry gets a newline here and the first carries one of its own, hence the blank line
  // after the usage line.
  for (const char* l : lines) std::fprintf(out, "%s\n", l);
}

}  // namespace

int SlaveLoadMain(int argc, char** argv, FILE* out) {
  int slave = 0;
  const char* slave_name = "main_av_mips";
  bool have_addr = false;
  uint32_t addr = 0;
  const char* file = nullptr;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "-h") {
      SlaveLoadUsage(out);
      return 0;
    }
    if (a == "--mips" && i + 1 < argc) {
      const std::string m = argv[++i];
      if (m == "av_audio_mips") {
        slave = 1;
        slave_name = "av_audio_mips";
      }
      continue;
    }
    if (a == "--addr" && i + 1 < argc) {
      if (ParseAddress(argv[++i], &addr) != 0) {
        SlaveLoadUsage(out);
        return 1;
      }
      have_addr = true;
      continue;
    }
    file = argv[i];
  }
  if (!file) {
    SlaveLoadUsage(out);
    return 1;
  }
  Image image;
  if (int r = ReadImage(file, slave, &image, out)) return r;
  uint32_t trailer = 0;
  // The trailer is read into its own variable, so an all-ones value leaves the --addr value in
  // addr untouched.
  if (sim::SlaveImageTrailer(image.bytes.data(), image.bytes.size(), &trailer) && trailer != 0xFFFFFFFFu) {
    addr = trailer;  // the image knows where it belongs
  } else if (!have_addr) {
    SlaveLoadUsage(out);
    return 1;
  }
  std::fprintf(out, "Load Image %s for \"%s\" to 0x%lx \n", file, slave_name, static_cast<unsigned long>(addr));
  if (CorVeltraRegMap() != 0) return Failed(out, __LINE__, "CorVeltraRegMap() == 0");
  const int chip = Corv_Util_ChipID_Detect();
  SendChipID2SlaveMips(slave, chip, slave_name, out);
  if (stop_slave_mips(Program::kSlaveLoad, slave, chip, out) != 0) return 1;
  if (int r = ImageLoader(image, addr, slave, chip, out)) return r;
  start_slave_mips_at_address(Program::kSlaveLoad, slave, addr, chip, out);
  return 0;
}

int SlaveLoad2Main(int argc, char** argv, FILE* out) {
  if (argc < 2) {
    std::fprintf(out, "Usage: ImageLoader image_name load_add ");
    return 1;
  }
  const char* file = argv[1];
  Image image;
  if (int r = ReadImage(file, 0, &image, out)) return r;
  uint32_t addr = 0;
  if (image.bytes.size() >= sim::kSlaveImageTrailer) {
    // Prints the first four bytes of the tail whether or not it is a trailer. The size test above
    // keeps t inside the buffer.
    const uint8_t* t = image.bytes.data() + image.bytes.size() - sim::kSlaveImageTrailer;
    std::fprintf(out, "%c%c%c%c\n", t[0], t[1], t[2], t[3]);
  }
  // When the image has a trailer, argv[2] is not even parsed, so a malformed address there goes
  // unnoticed.
  if (!sim::SlaveImageTrailer(image.bytes.data(), image.bytes.size(), &addr)) {
    if (argc < 3 || ParseAddress(argv[2], &addr) != 0) {
      std::fprintf(out, "Usage: ImageLoader image_name load_add ");
      return 1;
    }
  }
  std::fprintf(out, "Load Image %s to 0x%lx \n", file, static_cast<unsigned long>(addr));
  if (CorVeltraRegMap() != 0) return Failed(out, __LINE__, "CorVeltraRegMap() == 0");
  const int chip = Corv_Util_ChipID_Detect();
  start_slave_mips_usart(chip, out);
  // The status can be ignored because slave 0 is fixed here and -1 is returned only for other
  // numbers.
  stop_slave_mips(Program::kSlaveLoad2, 0, chip, out);
  if (int r = ImageLoader(image, addr, 0, chip, out)) return r;
  start_slave_mips_at_address(Program::kSlaveLoad2, 0, addr, chip, out);
  return 0;
}
