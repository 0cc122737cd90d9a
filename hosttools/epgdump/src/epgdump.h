// epgdump: a transport stream (or a file of whole sections) through the simulated demux path, the
// SI library's EIT store and the EPG engine; the present/following and schedule events the engine
// holds, one a line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace epgdump {

struct Options {
  std::string file;       // or, with `map`, the label of a channel of that map
  std::string map;        // a channel map (the simulated front end's, e.g. tsgen's channels.map)
  bool sections = false;  // the file holds whole sections back to back, not packets
  bool json = false;
  int chan = 13;          // the physical channel the stream is filed under
  bool chan_given = false;
};

// A terrestrial channel of a channel map: its stream's file and its UHF channel number (13 to 62,
// from the centre frequency). False with the reason in *error.
bool MapChannel(const std::string& map, const std::string& label, std::string* file, int* chan, std::string* error);

// One event as printed.
struct Line {
  uint16_t service_id;
  char kind;  // 'p' present, 'f' following, 's' schedule
  uint16_t event_id;
  std::string start;     // YYYY-MM-DD HH:MM:SS (JST, as broadcast)
  std::string duration;  // HH:MM:SS
  std::vector<uint8_t> genres;  // content_nibble bytes (level 1 << 4 | level 2)
  std::string title, text;      // UTF-8
};

bool ParseArguments(int argc, char** argv, Options* options, FILE* err);
void Usage(FILE* err);
// Plays the input and collects the events; 0, or 1 with the reason on `err`.
int Collect(const Options& options, std::vector<Line>* lines, FILE* err);
void Print(const std::vector<Line>& lines, bool json, FILE* out);
// The set's conversions: broadcast 8-unit text to EUC-JP, then to UTF-8.
std::string ToUtf8(const uint8_t* text, size_t length);

}  // namespace epgdump
