// epgdump: a transport stream (or a file of whole sections) through the simulated demux path, the
// SI library's EIT store and the EPG engine; the present/following and schedule events the engine
// holds, one a line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace plat {
class BlockReader;
}

namespace epgdump {

// The digital networks, as the SI library numbers them.
enum { kTerrestrial = 0, kBs = 1, kCs = 2 };

struct Options {
  std::string file;       // or, with `map`, the label of a channel of that map
  std::string map;        // a channel map (the simulated front end's, e.g. tsgen's channels.map)
  bool sections = false;  // the file holds whole sections back to back, not packets
  bool json = false;
  int chan = 13;          // the physical channel the stream is filed under
  bool chan_given = false;
  int network = -1;       // --network; -1: from the stream
};

// A digital channel of a channel map: its stream's file, its network and, for a terrestrial one, its
// UHF channel number (13 to 62, from the centre frequency). False with the reason in *error.
bool MapChannel(const std::string& map, const std::string& label, std::string* file, int* chan, int* network,
                std::string* error);

// One event as printed.
struct Line {
  uint16_t service_id;
  char kind;  // 'p' present, 'f' following, 's' schedule; 'P', 'F', 'S' of another stream's EIT
  uint16_t event_id;
  std::string start;     // YYYY-MM-DD HH:MM:SS (JST, as broadcast)
  std::string duration;  // HH:MM:SS
  std::vector<uint8_t> genres;  // content_nibble bytes (level 1 << 4 | level 2)
  std::string title, text;      // UTF-8
};

// Damage on the way to the EIT sections, counted by the demultiplexer's rules.
struct Damage {
  uint64_t sync = 0;        // packets without their sync byte, or cut short by the end of the file
  uint64_t transport = 0;   // packets marked with a transport error
  uint64_t continuity = 0;  // continuity breaks on the EIT PID: the section being assembled is lost
  uint64_t length = 0;      // EIT sections refused by their length (past 4096 bytes, or not ending
                            // where the next one starts)
  uint64_t crc = 0;         // EIT sections refused by their CRC
  uint64_t cut = 0;         // an EIT section cut by the end of the file
  bool Any() const { return sync || transport || continuity || length || crc || cut; }
};
// One line on `err` per kind of damage seen.
void ReportDamage(const Damage& damage, FILE* err);

using ServiceKey = std::pair<uint16_t, uint16_t>;  // transport_stream_id, service_id

// What a first look at the stream found (sections by the rules above; damaged ones left out).
struct Survey {
  int tsid = -1;               // the stream's own, from its PAT
  int eit_tsid = -1;           // from its own EIT (streams without a PAT)
  int nit_network_id = -1;     // from its NIT
  int eit_network_id = -1;     // original_network_id of its own EIT
  int other_network_id = -1;   // ... of other streams' EIT
  size_t eit_sections = 0;
  std::set<ServiceKey> pf, schedule;               // tables 0x4E and 0x50-0x5F
  std::set<ServiceKey> pf_other, schedule_other;   // 0x4F and 0x60-0x6F
  std::vector<uint8_t> earliest;                   // the earliest event start (MJD, BCD time)
};
// Reads the input front to back in blocks (bounded memory).
Survey SurveyInput(plat::BlockReader& in, Damage* damage);
// Notes one EIT section (whole, CRC checked) in the survey.
void TakeEit(Survey* survey, const uint8_t* section, size_t size);
// The network a network id belongs to: kTerrestrial, kBs or kCs; -1 for none (a negative id).
int NetworkOfId(int network_id);

bool ParseArguments(int argc, char** argv, Options* options, FILE* err);
void Usage(FILE* err);
// Plays the input and collects the events; 0, or 1 with the reason on `err`.
int Collect(const Options& options, std::vector<Line>* lines, FILE* err);
void Print(const std::vector<Line>& lines, bool json, FILE* out);
// The set's conversions: broadcast 8-unit text to EUC-JP, then to UTF-8.
std::string ToUtf8(const uint8_t* text, size_t length);

}  // namespace epgdump
