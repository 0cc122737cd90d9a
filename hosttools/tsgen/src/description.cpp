// Reading the stream generator's description: INI sections to the network model, each key checked,
// faults named by line.
#include "description.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "arib_text.h"
#include "carousel_modules.h"
#include "platform/files.h"
#include "platform/ini.h"

namespace tsgen {
namespace {

// Seconds in a day; JstTime counts seconds.
constexpr JstTime kDay = 86400;

// Thrown by the parsing functions at the first fault and caught only in ParseDescription, which
// turns it into "line N: what". Parsing therefore stops at one fault and needs no error returns on
// the way up.
struct Fault {
  int line;
  std::string what;
};

// Numbers: decimal, or hexadecimal after 0x.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* out) {
  if (text.empty()) return false;
  // A bare "0x" is too short to count as hexadecimal; it is then read as decimal, stops at the x
  // and is refused. A leading zero does not mean octal, because the base is always given: "010" is
  // 10.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* digits = text.c_str() + (hex ? 2 : 0);
  // strtoull itself would accept a sign or a leading space, and would turn "-1" into a huge
  // positive number.
  if (!*digits || *digits == '-' || *digits == '+' || *digits == ' ') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
  // errno reports a value beyond 64 bits, *end catches trailing characters such as the "k" of
  // "12k", and max is the caller's own limit. *out is written only on success.
  if (errno || *end || v > max) return false;
  *out = v;
  return true;
}

// Splits at runs of spaces and tabs, so repeated or trailing blanks give no empty words; blank
// text gives an empty list.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const size_t end = text.find_first_of(" \t", start);
    words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    at = end == std::string::npos ? text.size() : end;
  }
  return words;
}

// The keys of one section, taken one by one; keys never taken are unknown.
class Keys {
 public:
  explicit Keys(const plat::IniSection& s) : section_(s) {}

  const plat::IniEntry* Find(const std::string& key) {
    for (const plat::IniEntry& e : section_.entries)
      if (e.key == key) {
        // Marks the key as known for Done, so every key a section accepts must pass through Find,
        // even if its value is then not used.
        taken_.insert(key);
        return &e;
      }
    return nullptr;
  }
  // An absent optional key leaves *out alone, which is how the defaults set before the call
  // survive. A missing required key is reported at the section's line, a bad value at its own
  // line.
  void Number(const std::string& key, uint64_t max, uint64_t* out, bool required = false) {
    const plat::IniEntry* e = Find(key);
    if (!e) {
      if (required) throw Fault{section_.line, "[" + section_.name + "] needs " + key};
      return;
    }
    if (!ParseUnsigned(e->value, max, out))
      throw Fault{e->line, key + " is a number from 0 to " + std::to_string(max) + ", not '" + e->value + "'"};
  }
  template <typename T>
  void Int(const std::string& key, uint64_t max, T* out, bool required = false) {
    // Starts from the present value, so an absent key writes the default back unchanged. The cast
    // after it narrows without a check: max must fit in T.
    uint64_t v = *out;
    Number(key, max, &v, required);
    *out = static_cast<T>(v);
  }
  void Text(const std::string& key, std::string* out, bool required = false) {
    const plat::IniEntry* e = Find(key);
    if (!e) {
      if (required) throw Fault{section_.line, "[" + section_.name + "] needs " + key};
      return;
    }
    // The coding is only a trial and its bytes are dropped; *out receives the UTF-8 text. It lets
    // a character without an ARIB code be reported here, with the line of its key.
    std::vector<uint8_t> coded;
    std::string error;
    if (!EncodeAribText(e->value, &coded, &error)) throw Fault{e->line, key + ": " + error};
    *out = e->value;
  }
  void Time(const std::string& key, JstTime* out, bool required = false) {
    const plat::IniEntry* e = Find(key);
    if (!e) {
      if (required) throw Fault{section_.line, "[" + section_.name + "] needs " + key};
      return;
    }
    if (!ParseTime(e->value, out)) throw Fault{e->line, key + " is \"YYYY-MM-DD HH:MM:SS\" Japan time, not '" + e->value + "'"};
  }
  void Flag(const std::string& key, bool* out) {
    const plat::IniEntry* e = Find(key);
    if (!e) return;
    if (e->value == "yes") *out = true;
    else if (e->value == "no") *out = false;
    else throw Fault{e->line, key + " is yes or no"};
  }
  // Every key not taken is unknown: the first one is the fault.
  void Done() {
    // Call this after the last Find for the section, since any key not yet asked for is reported
    // as unknown. Parse does so once at the end of each section.
    for (const plat::IniEntry& e : section_.entries)
      if (!taken_.count(e.key)) throw Fault{e.line, "unknown key '" + e.key + "' in [" + section_.name + "]"};
  }
  int line() const { return section_.line; }

 private:
  // A reference, not a copy: the section must outlive this object and the entries that Find
  // returns.
  const plat::IniSection& section_;
  std::set<std::string> taken_;
};

std::string ReadFileOrFail(const std::string& folder, const std::string& name, int line, size_t max) {
  // An absolute name is used as it stands; others are relative to the folder of the description,
  // not to the working directory.
  const std::string path = (name.empty() || name[0] == '/') ? name : folder + "/" + name;
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes, max))
    throw Fault{line, "cannot read " + path + " (or it is larger than " + std::to_string(max) + " bytes)"};
  return std::string(bytes.begin(), bytes.end());
}

// A bad value leaves by the exception, so the return value is always true and callers ignore it.
// The names are matched case-sensitively.
bool ParseSystem(const plat::IniEntry& e, System* out) {
  if (e.value == "terrestrial") *out = System::kTerrestrial;
  else if (e.value == "BS") *out = System::kBs;
  else if (e.value == "CS") *out = System::kCs;
  else throw Fault{e.line, "system is terrestrial, BS or CS, not '" + e.value + "'"};
  return true;
}

void ParseNetwork(Keys& k, Network* n) {
  k.Int("id", 0xFFFF, &n->id, true);
  k.Text("name", &n->name);
  if (const plat::IniEntry* e = k.Find("system")) ParseSystem(*e, &n->system);
  k.Time("start", &n->start, true);
  // Fractions of a second are accepted here, unlike the whole-number keys that go through Number.
  if (const plat::IniEntry* e = k.Find("duration"))
    if (!plat::IniNumber(e->value, 0.1, 86400, &n->duration)) throw Fault{e->line, "duration is seconds, 0.1 to 86400"};
  k.Int("area_code", 0xFFF, &n->area_code);
  k.Int("broadcaster_id", 0xFF, &n->broadcaster_id);
  k.Text("broadcaster", &n->broadcaster_name);
  k.Flag("tdt", &n->tdt);
  k.Flag("packed", &n->packed);
  if (const plat::IniEntry* e = k.Find("map")) {
    // A slash is refused so that the name cannot point into another folder; the same holds for a
    // stream's file.
    if (e->value.empty() || e->value.find('/') != std::string::npos) throw Fault{e->line, "map is a file name"};
    n->map = e->value;
  }
}

void ParseStream(Keys& k, const std::string& label, const Network& n, TransportStream* ts) {
  ts->label = label;
  ts->line = k.line();
  // Defaults come first and keys after them: the file is named after the label, and system,
  // network id and network name are taken from [network] until this section overrides them. This
  // is why Parse insists that [network] comes before any [ts].
  ts->file = label + ".ts";
  ts->system = n.system;
  ts->network_id = n.id;
  ts->network_name = n.name;
  k.Int("id", 0xFFFF, &ts->id, true);
  k.Text("name", &ts->name);
  if (const plat::IniEntry* e = k.Find("system")) ParseSystem(*e, &ts->system);
  k.Int("network_id", 0xFFFF, &ts->network_id);
  k.Text("network_name", &ts->network_name);
  // Taken after the system key, so the frequency rules below follow the stream's own system and
  // not the network's.
  const System system = ts->system;
  k.Int("remote_key", 12, &ts->remote_key);
  uint64_t channel = 0;
  k.Number("channel", 62, &channel);
  k.Int("frequency", 40000000, &ts->frequency_khz);
  if (channel) {
    if (system != System::kTerrestrial || channel < 13) throw Fault{k.line(), "channel is a terrestrial UHF channel, 13 to 62"};
    // Channel 13 is centred on 473 1/7 MHz and channels are 6 MHz apart. Channel 27 gives
    // 473142.857 + 6000 * 14 = 557142.857, rounded to 557143 kHz. A channel wins over a frequency
    // key in the same section; channel 0 counts as none given.
    ts->frequency_khz = static_cast<uint32_t>(std::lround(473142.857 + 6000.0 * double(channel - 13)));
  }
  if (!ts->frequency_khz) throw Fault{k.line(), "[ts " + label + "] needs a channel or a frequency"};
  // The range is in kHz, so a value typed in MHz, such as 11727, is refused as well as an
  // intermediate frequency.
  if (system != System::kTerrestrial && (ts->frequency_khz < 10700000 || ts->frequency_khz > 12750000))
    throw Fault{k.line(), "a satellite frequency is the downlink, 10700000 to 12750000 kHz"};
  if (const plat::IniEntry* e = k.Find("file")) {
    if (e->value.empty() || e->value.find('/') != std::string::npos) throw Fault{e->line, "file is a file name"};
    ts->file = e->value;
  }
  if (const plat::IniEntry* e = k.Find("level"))
    if (!plat::IniNumber(e->value, -50, 150, &ts->level)) throw Fault{e->line, "level is a number of dBuV"};
  if (const plat::IniEntry* e = k.Find("cn"))
    if (!plat::IniNumber(e->value, -20, 100, &ts->cn)) throw Fault{e->line, "cn is a number of dB"};
  k.Int("orbit", 1800, &ts->orbit);
  if (const plat::IniEntry* e = k.Find("polarisation")) {
    if (e->value != "R" && e->value != "L" && e->value != "H" && e->value != "V")
      throw Fault{e->line, "polarisation is H, V, L or R"};
    // The test above admits single letters only, so the first character is the whole value.
    ts->polarisation = e->value[0];
  }
  k.Int("symbol_rate", 99999, &ts->symbol_rate);
}

Component ParseComponent(const plat::IniEntry& e, Component::Kind kind) {
  // Looked up by the numeric value of Component::Kind: the rows must stay in the enum's order, and
  // a new kind needs a row here.
  static const struct {
    uint8_t stream_type, tag;
  } kinds[] = {{0x02, 0x00}, {0x0F, 0x10}, {0x06, 0x30}, {0x06, 0x38}, {0x0D, 0x40}};
  const std::vector<std::string> w = Words(e.value);
  uint64_t pid = 0, rate = 0;
  // For example "0x0100 15000000" is PID 256 at 15 Mbit/s; without the second word the rate stays
  // 0. The upper limit leaves out 0x1FFF, the PID of null packets.
  if (w.empty() || w.size() > 2 || !ParseUnsigned(w[0], 0x1FFE, &pid) || pid < 0x20 ||
      (w.size() == 2 && !ParseUnsigned(w[1], 100000000, &rate)))
    throw Fault{e.line, e.key + " is \"PID [bit/s]\" with a PID from 0x0020 to 0x1FFE"};
  Component c;
  c.kind = kind;
  c.pid = static_cast<uint16_t>(pid);
  c.stream_type = kinds[kind].stream_type;
  c.component_tag = kinds[kind].tag;
  c.rate = static_cast<uint32_t>(rate);
  // Kept so that CheckPids can name this line when the PID turns out to be in use.
  c.line = e.line;
  return c;
}

// ---- carousel modules: files and folders of the carousel folder (carousel_modules.h)
std::string CarouselPath(const std::string& folder, const std::string& value) {
  return !value.empty() && value[0] == '/' ? value : folder + "/" + value;
}

void ReadCarousel(const std::string& folder, const plat::IniEntry& e, Service* s) {
  const std::string path = CarouselPath(folder, e.value);
  std::vector<std::string> names;
  std::string error;
  if (!ListCarouselFolder(path, &names, &error)) throw Fault{e.line, error};
  for (const std::string& name : names) {
    CarouselFile module;
    // Ids go on from the modules already present: with an empty carousel the first entry gets 1,
    // the second 2. Id 0 stays free for the start document, which is why that one must be added
    // afterwards.
    if (!BuildCarouselModule(path + "/" + name, name, uint16_t(s->carousel.size() + 1), &module, &error))
      throw Fault{e.line, error};
    s->carousel.push_back(std::move(module));
  }
}

// The start document as module 0: a file carried named "startup.bml" (the browser's entry module),
// or a folder as one multipart/mixed module that holds startup.bml and what it shows.
void ReadCarouselStart(const std::string& folder, const plat::IniEntry& e, Service* s) {
  std::string path = CarouselPath(folder, e.value);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // The trailing slashes are gone by now, so "./start/" gives "start" and not an empty name. If no
  // slash is left, npos + 1 wraps to 0 and the whole path is the name.
  const size_t slash = path.rfind('/');
  CarouselFile module;
  std::string error;
  if (!BuildCarouselModule(path, "startup.bml", 0, &module, &error)) throw Fault{e.line, error};
  // A single file keeps the name "startup.bml" whatever it is called on disk; a folder goes under
  // its own name instead.
  if (module.type == "multipart/mixed") module.name = path.substr(slash + 1);
  // Goes to the front so that the list stays in id order. The other modules keep their ids, which
  // are stored in them and not derived from their position.
  s->carousel.insert(s->carousel.begin(), std::move(module));
}

// carousel_compress: the modules that go compressed, by their names in the carousel folder
// (startup.bml: the start document).
void CompressCarousel(const plat::IniEntry& e, Service* s) {
  for (const std::string& name : Words(e.value)) {
    auto it = std::find_if(s->carousel.begin(), s->carousel.end(), [&](const CarouselFile& f) {
      // The start document answers to two names: "startup.bml", even when it is a folder, and the
      // name it is carried under. Other modules answer only to their own.
      return f.module_id == 0 ? name == "startup.bml" || name == f.name : name == f.name;
    });
    if (it == s->carousel.end()) throw Fault{e.line, "carousel_compress: no module " + name};
    std::string error;
    // A name listed twice does no harm: the second call finds the module compressed and returns at
    // once.
    if (!CompressCarouselModule(&*it, &error)) throw Fault{e.line, error};
  }
}
// ---- end of carousel modules

void ParseService(Keys& k, const std::string& label, const std::string& folder, Service* s) {
  // The ts key is not read here: Parse takes it from the same Keys object before calling. The
  // order of the steps below matters, as several defaults come from keys read earlier.
  s->label = label;
  s->line = k.line();
  k.Int("id", 0xFFFF, &s->id, true);
  k.Int("type", 0xFF, &s->type);
  k.Text("name", &s->name);
  k.Text("provider", &s->provider);
  k.Int("pmt_pid", 0x1FFE, &s->pmt_pid, true);
  if (s->pmt_pid < 0x20) throw Fault{k.line(), "pmt_pid is 0x0020 to 0x1FFE"};
  static const struct {
    const char* key;
    Component::Kind kind;
  } kinds[] = {{"video", Component::kVideo},
               {"audio", Component::kAudio},
               {"caption", Component::kCaption},
               {"superimpose", Component::kSuperimpose},
               {"carousel", Component::kCarousel}};
  // Components are added in the order of this table, not in the order of the keys in the
  // description. The default PCR PID below relies on that.
  for (const auto& kind : kinds)
    if (const plat::IniEntry* e = k.Find(kind.key)) s->components.push_back(ParseComponent(*e, kind.kind));
  // The first component is the video if there is one, otherwise the audio, and so on down the
  // table. With no component the value is 0x1FFF, which CheckPids takes as no PCR. A pcr_pid key
  // overrides either.
  s->pcr_pid = s->components.empty() ? 0x1FFF : s->components[0].pid;
  k.Int("pcr_pid", 0x1FFF, &s->pcr_pid);
  if (const plat::IniEntry* e = k.Find("eit")) {
    // The key replaces the defaults and does not add to them: "eit = pf" turns the schedule off.
    // "none" only leaves both cleared, so "none pf" is the same as "pf".
    s->eit_pf = s->eit_schedule = false;
    for (const std::string& w : Words(e->value)) {
      if (w == "pf") s->eit_pf = true;
      else if (w == "schedule") s->eit_schedule = true;
      else if (w != "none") throw Fault{e->line, "eit lists pf, schedule or none"};
    }
  }
  // Length of the generated events in minutes; CompleteEvents generates none when it is 0.
  k.Int("schedule", 24 * 60, &s->schedule_minutes);
  // Needs the name key to have been read already; a schedule_title key then replaces this default.
  s->schedule_title = s->name.empty() ? "番組" : s->name;
  k.Text("schedule_title", &s->schedule_title);
  if (const plat::IniEntry* e = k.Find("logo")) {
    const std::string png = ReadFileOrFail(folder, e->value, e->line, 4096);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Only the eight signature bytes are checked; the rest of the file is taken over as it is.
    if (png.size() < 8 || png.compare(0, 8, std::string(kSignature, kSignature + 8)) != 0)
      throw Fault{e->line, e->value + " is not a PNG file"};
    s->has_logo = true;
    s->logo.png.assign(png.begin(), png.end());
    s->logo.line = e->line;
  }
  k.Int("logo_id", 0x1FF, &s->logo.id);
  k.Int("logo_version", 0xFFF, &s->logo.version);
  k.Int("logo_type", 5, &s->logo.type);
  k.Int("logo_download_id", 0xFFFF, &s->logo.download_data_id);
  k.Text("caption_text", &s->caption_text);
  k.Text("superimpose_text", &s->superimpose_text);
  // These three must stay in this order. The folder numbers its modules from the list's size, so a
  // start document added first would push them to begin at 2. Compression looks modules up by name
  // and has to see all of them.
  if (const plat::IniEntry* e = k.Find("carousel_folder")) ReadCarousel(folder, *e, s);
  if (const plat::IniEntry* e = k.Find("carousel_start")) ReadCarouselStart(folder, *e, s);
  if (const plat::IniEntry* e = k.Find("carousel_compress")) CompressCarousel(*e, s);
  k.Int("download_id", 0xFFFFFFFF, &s->download_id);
  // The checks from here on make sure that text or modules have a component to go out on. They can
  // only run once the components and the carousel have been read.
  auto has = [&](Component::Kind kind) {
    for (const Component& c : s->components)
      if (c.kind == kind) return true;
    return false;
  };
  if (!s->caption_text.empty() && !has(Component::kCaption)) throw Fault{k.line(), "caption_text needs a caption PID"};
  if (!s->superimpose_text.empty() && !has(Component::kSuperimpose))
    throw Fault{k.line(), "superimpose_text needs a superimpose PID"};
  if (!s->carousel.empty() && !has(Component::kCarousel))
    throw Fault{k.line(), "carousel_folder and carousel_start need a carousel PID"};
}

void ParseEvent(Keys& k, Event* ev, std::string* service) {
  ev->line = k.line();
  const plat::IniEntry* e = k.Find("service");
  if (!e) throw Fault{k.line(), "[event] needs service"};
  *service = e->value;
  // An id that is absent or 0 means none: CompleteEvents then gives the event a free one.
  k.Int("id", 0xFFFF, &ev->id);
  k.Time("start", &ev->start, true);
  uint64_t minutes = 0;
  k.Number("duration", 24 * 60, &minutes, true);
  // Number accepts 0 even for a required key, so zero needs its own check.
  if (!minutes) throw Fault{k.line(), "duration is 1 to 1440 minutes"};
  ev->duration = static_cast<uint32_t>(minutes * 60);
  k.Text("name", &ev->name, true);
  k.Text("text", &ev->text);
  k.Int("genre", 0xFF, &ev->genre);
  k.Text("extended", &ev->extended);
  // The numbers need not be consecutive: an absent or empty item is skipped, so item1 and item3
  // alone give two items in that order.
  for (int i = 1; i <= 9; i++) {
    const std::string key = "item" + std::to_string(i);
    std::string value;
    k.Text(key, &value);
    if (value.empty()) continue;
    // Only the first colon divides, so "Time: 10:30" becomes "Time" and "10:30".
    const size_t colon = value.find(':');
    // Find is asked again just for the line. It cannot return null, because a value that is not
    // empty came from this key.
    if (colon == std::string::npos) throw Fault{k.Find(key)->line, key + " is \"description: text\""};
    // Text of spaces only becomes empty: the first erase runs to the end, and in the second npos +
    // 1 wraps to 0.
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(' '));
      s.erase(s.find_last_not_of(' ') + 1);
      return s;
    };
    ev->items.push_back({trim(value.substr(0, colon)), trim(value.substr(colon + 1))});
  }
}

void ParseDownload(Keys& k, Download* d, std::string* ts) {
  d->line = k.line();
  const plat::IniEntry* e = k.Find("ts");
  if (!e) throw Fault{k.line(), "[download] needs ts"};
  *ts = e->value;
  k.Int("maker", 0xFF, &d->maker);
  k.Int("model", 0xFF, &d->model);
  k.Int("service", 0xFFFF, &d->service_id);
  k.Int("target_version", 0xFFF, &d->target_version);
  k.Int("new_version", 0xFFF, &d->new_version);
  k.Time("start", &d->start, true);
  // One hour unless the key says otherwise, stored below as 3600 seconds.
  uint64_t minutes = 60;
  k.Number("duration", 24 * 60, &minutes);
  d->duration = static_cast<uint32_t>(minutes * 60);
  k.Int("download_id", 0xFFFFFFFF, &d->download_id);
  k.Int("size", 0xFFFFFFFF, &d->size);
  k.Text("text", &d->text);
  if (const plat::IniEntry* e = k.Find("logo_modules")) {
    // Bytes of multibyte characters fail whether char is signed (they are negative, so not above '
    // ') or unsigned (they are above 0x7E). all_of is true for an empty value, hence the separate
    // test for that.
    const bool ascii = std::all_of(e->value.begin(), e->value.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (e->value.empty() || e->value.size() > 32 || !ascii)
      throw Fault{e->line, "logo_modules is a module name of 1 to 32 printable ASCII characters"};
    d->logo_modules = e->value;
  }
}

// Fills the days around the start with generated events where no explicit event stands, numbers the
// events without an id, sorts them and checks that none overlap.
void CompleteEvents(const Network& n, Service* s) {
  // Midnight of the start day. JstTime holds Japan clock time as if it were UTC, so the remainder
  // is the Japan time of day: a start at 18:30 goes back to 00:00 of the same date.
  const JstTime day0 = n.start - n.start % kDay;
  std::vector<Event>& events = s->events;
  // In start order it is enough to compare each event with the one before it. An event may begin
  // at the very second the previous one ends.
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
  for (size_t i = 1; i < events.size(); i++)
    if (events[i].start < events[i - 1].start + events[i - 1].duration)
      throw Fault{events[i].line, "the event overlaps the one of line " + std::to_string(events[i - 1].line)};
  if (s->schedule_minutes) {
    static const uint8_t kGenres[] = {0x00, 0x10, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    const uint32_t length = s->schedule_minutes * 60;
    std::vector<Event> generated;
    size_t next = 0;
    int count = 0;
    // Slots run for eight days from midnight and must fit whole: 60 minutes gives 192 slots, 50
    // minutes gives 230 and leaves the last 20 minutes empty.
    for (JstTime t = day0; t + length <= day0 + 8 * kDay; t += length) {
      while (next < events.size() && events[next].start + events[next].duration <= t) next++;
      // `next` is the first explicit event that ends after t; as events are sorted and do not
      // overlap, no other needs checking. A slot touched even in part is dropped whole: with
      // 60-minute slots, an event from 10:30 to 11:15 removes those of 10:00 and 11:00, and the
      // time around it stays empty.
      if (next < events.size() && events[next].start < t + length) continue;  // an explicit event stands here
      Event e;
      e.start = t;
      e.duration = length;
      // The count rises only for slots that are filled, so the episode numbers have no gaps where
      // explicit events stand.
      e.name = s->schedule_title + " 第" + std::to_string(++count) + "回";
      e.text = s->schedule_title + "の" + std::to_string(count) + "回目です。";
      e.items.push_back({"出演者", "山田太郎、鈴木花子"});
      e.extended = "番組内容の詳しい説明です。";
      // The count has already been raised, so the first event gets entry 1 and the eighth entry 0.
      // The 8 must match the size of the table.
      e.genre = kGenres[count % 8];
      // A generated event has no line of its own, so it carries that of its service.
      e.line = s->line;
      generated.push_back(e);
    }
    events.insert(events.end(), generated.begin(), generated.end());
    // Sorted again so that the ids given below rise with time and the two kinds of event are
    // interleaved.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.start < b.start; });
  }
  // All explicit ids are collected before any is given out, so an automatic id cannot clash with a
  // later explicit one. With 1 and 3 taken, the events without an id get 2, 4, 5 and so on.
  std::set<uint16_t> ids;
  for (const Event& e : events)
    if (e.id && !ids.insert(e.id).second) throw Fault{e.line, "event id " + std::to_string(e.id) + " is used twice"};
  uint16_t next_id = 1;
  for (Event& e : events) {
    if (e.id) continue;
    while (ids.count(next_id)) next_id++;
    e.id = next_id;
    ids.insert(next_id);
  }
}

// PIDs in one transport stream: the tables' own, each PMT and each component once; a PCR PID may
// be its own service's component or another service's PCR PID.
void CheckPids(const TransportStream& ts) {
  // Seeded with the PIDs that no service may claim; the texts complete the fault message, as in
  // "is already the NIT".
  std::map<uint16_t, std::string> used = {{0x0000, "the PAT"},  {0x0001, "the CAT"},  {0x0010, "the NIT"},
                                          {0x0011, "the SDT"},  {0x0012, "the EIT"},  {0x0014, "the TOT"},
                                          {0x0023, "the SDTT"}, {0x0024, "the BIT"},  {0x0025, "the NBIT and LDT"},
                                          {0x0029, "the CDT"},  {0x1FFF, "null packets"}};
  // Claims a PID for one use, or throws at the line of the newcomer with the name of the use that
  // holds it.
  auto take = [&](uint16_t pid, int line, const std::string& what) {
    auto it = used.find(pid);
    if (it != used.end()) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%04X", pid);
      throw Fault{line, std::string("PID ") + buf + " of " + what + " is already " + it->second};
    }
    used[pid] = what;
  };
  // PIDs claimed for nothing but a PCR. Services may share one of these, so a repeat is let
  // through and not reported as a clash.
  std::set<uint16_t> pcr_only;
  for (const Service& s : ts.services) {
    take(s.pmt_pid, s.line, "the PMT of [service " + s.label + "]");
    for (const Component& c : s.components) take(c.pid, c.line, "a component of [service " + s.label + "]");
  }
  // A second pass, so that every PMT and component of the stream is claimed before any separate
  // PCR PID is. A PCR PID that belongs to another service's component is thus found whichever
  // service comes first.
  for (const Service& s : ts.services) {
    if (s.pcr_pid == 0x1FFF || pcr_only.count(s.pcr_pid)) continue;
    bool own = false;
    for (const Component& c : s.components) own |= c.pid == s.pcr_pid;
    if (own) continue;
    take(s.pcr_pid, s.line, "the PCR of [service " + s.label + "]");
    pcr_only.insert(s.pcr_pid);
  }
}

// Works in two stages. The loop reads each section on its own and keeps services, events and
// downloads aside with the label they refer to; after it the labels are resolved, which lets those
// sections stand in any order. The checks over a whole stream and the completion of the events
// come last. Faults leave as exceptions, with *n then partly filled, so the caller must discard
// it.
void Parse(const std::string& text, const std::string& folder, Network* n) {
  std::vector<plat::IniSection> sections;
  std::string error;
  if (!plat::ParseIni(text, &sections, &error)) {
    const size_t space = error.find(' '), colon = error.find(':');
    throw Fault{std::atoi(error.c_str() + space + 1), error.substr(colon + 2)};
  }
  bool have_network = false;
  struct PendingService {
    Service service;
    std::string ts;
    // The line of the ts key, so that an unknown label is reported there and not at the section's
    // head.
    int ts_line;
  };
  std::vector<PendingService> services;
  std::vector<std::pair<Event, std::string>> events;
  std::vector<std::pair<Download, std::string>> downloads;
  for (const plat::IniSection& s : sections) {
    // Relies on a section without a name having at least one entry.
    if (s.name.empty()) throw Fault{s.entries[0].line, "a key before the first [section]"};
    const std::vector<std::string> w = Words(s.name);
    const std::string kind = w[0];
    const std::string label = w.size() > 1 ? w[1] : "";
    Keys k(s);
    auto need_label = [&](bool wanted) {
      // True when a label is present but not wanted, or wanted but absent. More than two words in
      // the brackets are refused in both cases.
      if (wanted != !label.empty() || w.size() > 2)
        throw Fault{s.line, wanted ? "[" + kind + " LABEL] needs one label" : "[" + kind + "] takes no label"};
    };
    if (kind == "network") {
      need_label(false);
      if (have_network) throw Fault{s.line, "a second [network]"};
      have_network = true;
      ParseNetwork(k, n);
    } else if (kind == "ts") {
      need_label(true);
      if (!have_network) throw Fault{s.line, "[network] comes first"};
      for (const TransportStream& other : n->streams)
        if (other.label == label) throw Fault{s.line, "a second [ts " + label + "]"};
      TransportStream ts;
      ParseStream(k, label, *n, &ts);
      // Compared before the stream is added, so it does not meet itself. The same frequency is
      // allowed when the two systems differ.
      for (const TransportStream& other : n->streams) {
        if (other.id == ts.id) throw Fault{s.line, "transport stream id of [ts " + other.label + "] again"};
        if (other.file == ts.file) throw Fault{s.line, "file of [ts " + other.label + "] again"};
        if (other.frequency_khz == ts.frequency_khz && other.system == ts.system)
          throw Fault{s.line, "frequency of [ts " + other.label + "] again"};
      }
      n->streams.push_back(ts);
    } else if (kind == "service") {
      need_label(true);
      PendingService p;
      // Read through the section's own Keys object, so that Done counts ts as known.
      const plat::IniEntry* e = k.Find("ts");
      if (!e) throw Fault{s.line, "[service " + label + "] needs ts"};
      p.ts = e->value;
      p.ts_line = e->line;
      ParseService(k, label, folder, &p.service);
      // Labels and service ids must be unique across all streams, not just within one: events are
      // matched to a service by label alone.
      for (const PendingService& other : services) {
        if (other.service.label == label) throw Fault{s.line, "a second [service " + label + "]"};
        if (other.service.id == p.service.id) throw Fault{s.line, "service id of [service " + other.service.label + "] again"};
      }
      services.push_back(std::move(p));
    } else if (kind == "event") {
      need_label(false);
      Event ev;
      std::string service;
      ParseEvent(k, &ev, &service);
      events.emplace_back(ev, service);
    } else if (kind == "download") {
      need_label(false);
      Download d;
      std::string ts;
      ParseDownload(k, &d, &ts);
      downloads.emplace_back(d, ts);
    } else if (kind == "notice") {
      need_label(false);
      Notice notice;
      notice.line = s.line;
      k.Int("id", 0xFFFF, &notice.id, true);
      if (const plat::IniEntry* e = k.Find("location")) {
        if (e->value != "1" && e->value != "2") throw Fault{e->line, "location is 1 or 2, not '" + e->value + "'"};
        // The value is exactly "1" or "2" here, so subtracting '0' gives the number.
        notice.location = static_cast<uint8_t>(e->value[0] - '0');
      }
      k.Text("title", &notice.title);
      k.Text("text", &notice.text);
      n->notices.push_back(notice);
    } else if (kind == "description") {
      need_label(false);
      LinkedDescription d;
      d.line = s.line;
      k.Int("service", 0xFFFF, &d.service_id, true);
      k.Int("id", 0xFFFF, &d.id, true);
      k.Text("name", &d.name);
      k.Text("text", &d.text);
      n->descriptions.push_back(d);
    } else {
      throw Fault{s.line, "unknown section [" + s.name + "]"};
    }
    // Runs after the section's own parser has asked for all its keys; a section kind added above
    // gets this check too.
    k.Done();
  }
  if (!have_network) throw Fault{1, "no [network]"};
  if (n->streams.empty()) throw Fault{1, "no [ts]"};
  // Returns a reference into n->streams. It stays valid because no stream is added after the loop
  // above.
  auto stream = [&](const std::string& label, int line) -> TransportStream& {
    for (TransportStream& ts : n->streams)
      if (ts.label == label) return ts;
    throw Fault{line, "no [ts " + label + "]"};
  };
  for (PendingService& p : services) stream(p.ts, p.ts_line).services.push_back(std::move(p.service));
  for (auto& e : events) {
    Service* found = nullptr;
    for (TransportStream& ts : n->streams)
      for (Service& s : ts.services)
        if (s.label == e.second) found = &s;
    // Reported at the line of the [event] section, since the line of its service key is not kept.
    if (!found) throw Fault{e.first.line, "no [service " + e.second + "]"};
    found->events.push_back(e.first);
  }
  for (auto& d : downloads) stream(d.second, d.first.line).downloads.push_back(d.first);
  // Has to come last: the PID check needs all services of the stream, and the generated schedule
  // must know all explicit events to leave room for them.
  for (TransportStream& ts : n->streams) {
    CheckPids(ts);
    for (Service& s : ts.services) CompleteEvents(*n, &s);
  }
}

}  // namespace

bool ParseTime(const std::string& text, JstTime* out) {
  int y, mo, d, h, mi, s = 0;
  char tail;
  // The seconds may be left out: five fields are enough and s keeps its 0. The extra %c matches
  // only when something follows the seconds, which makes the count 7 and the text refused.
  const int got = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  if (got != 5 && got != 6) return false;
  if (y < 1970 || y > 2100 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
      mi < 0 || s < 0)
    return false;
  struct tm tm = {};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // The Japan time is converted as if it were UTC, so the time zone of the host has no effect.
  // FormatTime goes back the same way.
  const time_t t = timegm(&tm);
  struct tm check;
  gmtime_r(&t, &check);
  // timegm carries an impossible day over instead of failing: 31 April becomes 1 May. Comparing
  // day and month after the way back finds such dates.
  if (check.tm_mday != d || check.tm_mon != mo - 1) return false;
  *out = t;
  return true;
}

// The inverse of ParseTime: gmtime_r adds no zone offset, so the Japan clock time comes out as it
// was written.
std::string FormatTime(JstTime t) {
  const time_t tt = static_cast<time_t>(t);
  struct tm tm;
  gmtime_r(&tt, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

bool ParseDescription(const std::string& text, const std::string& folder, Network* network, std::string* error) {
  // Parsed into a local object, so *network stays untouched when a fault is thrown halfway.
  Network n;
  try {
    Parse(text, folder, &n);
  } catch (const Fault& f) {
    *error = "line " + std::to_string(f.line) + ": " + f.what;
    return false;
  }
  *network = std::move(n);
  return true;
}

bool LoadDescription(const std::string& path, Network* network, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(path, bytes, 16u << 20)) {
    *error = path + ": cannot be read";
    return false;
  }
  const size_t slash = path.rfind('/');
  // The folder that relative names in the description start from. For a file in the root it is
  // empty, and folder + "/" + name is still right.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!ParseDescription(std::string(bytes.begin(), bytes.end()), folder, network, error)) {
    *error = path + ":" + error->substr(5);  // "file:N: what"
    return false;
  }
  return true;
}

}  // namespace tsgen
