// The stream generator's description of a broadcast: a network of transport streams, their
// services, components and events, read from INI text (the format is in the README beside this
// folder). Reading checks every key and value and names the line of the first fault.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace tsgen {

enum class System { kTerrestrial, kBs, kCs };

// Broadcast times are Japan time, held as seconds since 1970 read as if they were UTC.
using JstTime = int64_t;

struct Component {
  enum Kind { kVideo, kAudio, kCaption, kSuperimpose, kCarousel } kind = kVideo;
  uint16_t pid = 0;
  uint8_t stream_type = 0;
  uint8_t component_tag = 0;
  uint32_t rate = 0;  // bit/s of filler packets; 0 none
  int line = 0;
};

struct ExtendedItem {
  std::string description;
  std::string text;
};

struct Event {
  uint16_t id = 0;
  JstTime start = 0;
  uint32_t duration = 0;  // seconds
  std::string name;
  std::string text;
  std::vector<ExtendedItem> items;  // extended event items
  std::string extended;             // extended text after the items
  uint8_t genre = 0xFF;             // content_nibble level 1 << 4 | level 2; 0xFF none
  int line = 0;
};

struct Logo {
  std::vector<uint8_t> png;
  uint16_t id = 0;       // logo_id, 9 bits
  uint16_t version = 1;  // 12 bits
  uint8_t type = 5;      // logo_type
  uint16_t download_data_id = 0;
  int line = 0;
};

struct CarouselFile {
  std::string name;
  std::vector<uint8_t> bytes;  // as carried: compressed when `compressed`
  uint16_t module_id = 0;  // the folder's files 1, 2, ... in name order; the start document 0
  // ---- module building from a folder (carousel_modules.h)
  std::string type = "application/octet-stream";  // the Type descriptor; a folder's: multipart/mixed
  bool compressed = false;  // zlib, with a compression descriptor
  uint32_t original_size = 0;  // the size before compression
};

struct Service {
  std::string label;
  uint16_t id = 0;
  uint8_t type = 0x01;
  std::string name;
  std::string provider;
  uint16_t pmt_pid = 0;
  uint16_t pcr_pid = 0x1FFF;  // no PCR
  std::vector<Component> components;
  bool eit_pf = true;
  bool eit_schedule = true;
  uint32_t schedule_minutes = 0;  // generated events of this length over 8 days; 0 none
  std::string schedule_title;
  std::vector<Event> events;  // explicit and generated, by start time
  bool has_logo = false;
  Logo logo;
  std::string caption_text;
  std::string superimpose_text;
  std::vector<CarouselFile> carousel;
  uint32_t download_id = 1;
  int line = 0;
};

struct Download {  // one SDTT announcement
  uint8_t maker = 0;
  uint8_t model = 0;
  uint16_t service_id = 0;
  uint16_t target_version = 0;
  uint16_t new_version = 1;
  JstTime start = 0;
  uint32_t duration = 3600;
  uint32_t download_id = 1;
  uint32_t size = 0;  // component_size; a logo download's default is the size of its modules
  std::string text;
  // A logo download: the name its modules carry (the network's logos, one module per logo type, on
  // the carousel component of the announced service); empty for other downloads.
  std::string logo_modules;
  int line = 0;
};

struct TransportStream {
  std::string label;
  uint16_t id = 0;
  System system = System::kTerrestrial;  // the [network]'s unless the [ts] says
  uint16_t network_id = 0;                // original_network_id and network_id; the [network]'s by default
  std::string network_name;               // the [network]'s by default
  std::string name;
  uint8_t remote_key = 0;
  uint32_t frequency_khz = 0;  // terrestrial centre or satellite downlink
  std::string file;
  double level = 60;
  double cn = 30;
  uint16_t orbit = 1100;  // 0.1 degree, east
  char polarisation = 'R';
  uint32_t symbol_rate = 28860;  // ksymbol/s
  std::vector<Service> services;
  std::vector<Download> downloads;
  int line = 0;
};

struct Notice {  // NBIT board information
  uint16_t id = 0;
  uint8_t location = 1;  // description_body_location: 1 this stream's table, 2 the SI prime stream's
  std::string title;
  std::string text;
  int line = 0;
};

struct LinkedDescription {  // LDT
  uint16_t service_id = 0;
  uint16_t id = 0;
  std::string name;
  std::string text;
  int line = 0;
};

// The broadcast: defaults for its transport streams (a terrestrial broadcaster is usually a network
// of its own, so a [ts] may name its own network id, name and system), the time, and what every
// stream carries.
struct Network {
  uint16_t id = 0;
  std::string name;
  System system = System::kTerrestrial;
  JstTime start = 0;
  double duration = 0;  // seconds; 0: twice the longest repetition interval of the tables sent, and 1
  uint16_t area_code = 0x0AC6;
  uint8_t broadcaster_id = 1;
  std::string broadcaster_name;
  bool tdt = false;
  bool packed = false;  // sections start in the packet where the one before them ends
  std::string map = "channels.map";
  std::vector<TransportStream> streams;
  std::vector<Notice> notices;
  std::vector<LinkedDescription> descriptions;
};

// Reads a description; files it names (logos, carousel folders) are relative to `folder`. False
// with "line N: what" in *error.
bool ParseDescription(const std::string& text, const std::string& folder, Network* network, std::string* error);
bool LoadDescription(const std::string& path, Network* network, std::string* error);

// "YYYY-MM-DD HH:MM[:SS]" to Japan time; false for another form or a date that does not exist.
bool ParseTime(const std::string& text, JstTime* out);
// The Japan time as "YYYY-MM-DD HH:MM:SS".
std::string FormatTime(JstTime t);

}  // namespace tsgen
