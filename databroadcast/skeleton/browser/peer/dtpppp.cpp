// PPP dial-up: the ISP parameters in /etc/ppp/ppp_arg, pppd started with the dial program chat, the
// dial result through a FIFO and the state of ppp0, the line status and idle time, the tear-down,
// and each attempt reported to the toolkit through the base library's callback slot (75 when a
// dial starts, 76 with its result).
//
// pppd starts by fork and exec with an argument vector. Its connect option (which pppd hands to a
// shell) holds only configured paths and digits: the chat program, its time-out and the dial
// script. The user id and password go only into that script (0600, read by chat -f) and into the
// options file pppd reads (0600), never onto a command line or into a log.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corv_base.h"
#include "dbhost_internal.h"
#include "dbhost_line.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "slim_dtv_peer.h"

// Spawn copies it for pppd, with its own library path put in.
extern char** environ;

namespace {

using dbhost::ConfigValue;

// The ISP record's fields (byte offsets, sizes).
enum : size_t {
  // Numbers are four bytes, high byte first. Text sizes include the terminator, so kTelSize allows
  // 30 characters. Gaps such as byte 31 keep the numbers on multiples of four. The offsets are the
  // layout callers pass in, so a field can't be moved or resized here alone.
  kTel = 0, kTelSize = 31,
  kBProvider = 32,
  kUid = 36, kUidSize = 65,
  // Each name server takes 20 bytes: a length word, always written as 4, then the address from
  // offset 4 on.
  kNameServer1 = 104, kNameServer2 = 124,
  kSoftCompression = 144,
  kHeaderCompression = 148,
  kIdleTime = 152,
  kTimeout = 156,
  kISPName = 160, kISPNameSize = 129,
  kPasswd = 289, kPasswdSize = 33,
  kIDInfo = 322, kIDInfoSize = 9,
  kStatus = 332,
  kLineType = 336,
};

int32_t Word(const uint8_t* r, size_t at) { return static_cast<int32_t>(plat::LoadBe32(r + at)); }
// Writes the high byte first whatever the host's order, to match Word: 4500 (0x1194) is stored as
// 00 00 11 94.
void SetWord(uint8_t* r, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  r[at] = static_cast<uint8_t>(u >> 24);
  r[at + 1] = static_cast<uint8_t>(u >> 16);
  r[at + 2] = static_cast<uint8_t>(u >> 8);
  r[at + 3] = static_cast<uint8_t>(u);
}
// A text field: its bytes up to the terminator or the field's end.
std::string Text(const uint8_t* r, size_t at, size_t size) {
  const char* p = reinterpret_cast<const char*>(r + at);
  // strnlen keeps the read inside the field when a caller has filled it without a terminator.
  return std::string(p, strnlen(p, size));
}
// A text field from a value: up to the value's first zero byte, cut to the field.
void SetText(uint8_t* r, size_t at, size_t size, const std::string& v) {
  // Clearing the whole field and copying at most size - 1 bytes leaves the terminator in place and
  // no rest of an older value.
  std::memset(r + at, 0, size);
  std::memcpy(r + at, v.data(), std::min(std::strlen(v.c_str()), size - 1));
}

// Line status of the module record (fStatus).
enum LineStatus : int32_t { kInitial = 1, kDialling = 2, kScriptOk = 13, kConnected = 3, kIpFailed = -1, kLost = 0,
                            kDisconnected = 4 };
// Connection state.
enum Conn : int { kIdle = 0, kDial = 1, kWaitIp = 2, kUp = 3 };

// The built-in paths, used for each key ppp_config doesn't set. fifodir also holds the dial script
// and the options file, and lib becomes pppd's LD_LIBRARY_PATH.
struct Paths {
  std::string pppd = "/etc/ppp/pppd", chat = "/etc/ppp/chat", plugin = "/etc/ppp/idleprobe.so",
              modem = "/dev/ttyS2", fifodir = "/etc/ppp/", lib = "/lib";
};

std::mutex gMutex;  // all of the module's state: the child's watcher runs beside the browser task
// Stays at 0 or 1: a repeated initialize returns early without counting, so a single finalize ends
// the module.
int gInits = 0;
Paths gPaths;
std::string gStateFifoPath, gIdleFifoPath;
int gStateFifo = -1, gIdleFifo = -1;
uint8_t gRecord[SLIM_DTV_PPP_PARAMS_SIZE];  // the module record: defaults and fStatus
// "DT" or "DP", put after "at" in the dial command. It changes when the ISP parameters are read
// and has no field in the record.
std::string gDialType = "DT";
// Moves forward to kWaitIp and kUp in dtvPPP_GetStatusPeer, so without polling an attempt stays at
// kDial until pppd ends.
int gConn = kIdle;
uint64_t gConnectTick = 0;
uint32_t gIdle = 0;
// The running pppd, or 0. Watch clears it after reaping, since the system may then give the number
// to another process.
pid_t gChild = 0;
// Set when the toolkit has accepted the start of a dial, cleared with the one result sent for it.
bool gNotifyPending = false;
// Has to be joined before another thread is assigned to it, as assigning over a joinable
// std::thread ends the program.
std::thread gWatcher;

void ResetRecord() {
  std::memset(gRecord, 0, sizeof gRecord);
  SetWord(gRecord, kSoftCompression, 1);
  SetWord(gRecord, kHeaderCompression, 1);
  SetWord(gRecord, kIdleTime, 4500);
  SetWord(gRecord, kTimeout, 30);
  SetWord(gRecord, kLineType, 1);
  SetWord(gRecord, kStatus, kInitial);
}

// Monotonic time, so setting the wall clock doesn't disturb the connected time.
uint64_t NowMs() { return plat::GetClock().MonotonicMs(); }

// Setting both to -1 makes a second call harmless, and the readers treat -1 as an empty FIFO.
void CloseFifos() {
  if (gStateFifo >= 0) close(gStateFifo);
  if (gIdleFifo >= 0) close(gIdleFifo);
  gStateFifo = gIdleFifo = -1;
}

// Reported to the toolkit (code 76) once per attempt: a signed 16-bit status at the record's start.
void Notify(int16_t status) {
  // Runs with gMutex held, so a handler called from here on the same thread must not enter this
  // module's locking functions.
  if (!gNotifyPending) return;
  struct {
    int16_t status;
    int16_t reserved;
  } record = {status, 0};
  Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_PPP_STATUS_INDEX, &record);
  gNotifyPending = false;
}

// Every byte waiting in a non-blocking FIFO; the last one, or -1 when none.
int LastByte(int fd) {
  int last = -1;
  uint8_t buf[64];
  for (;;) {
    const ssize_t n = fd >= 0 ? read(fd, buf, sizeof buf) : -1;
    // Ends on an empty FIFO (an error from the non-blocking read), on one with no writer (0) and
    // on a closed descriptor.
    if (n <= 0) break;
    last = buf[n - 1];
  }
  return last;
}

// Needs gMutex held. Signals pppd and marks the link down at once without waiting for the process
// to end. When it does end, Watch calls this again, which is harmless: gChild is 0 by then and the
// result has already been sent.
void ForceDisconnect() {
  LastByte(gStateFifo);
  // pppd stays in the foreground (nodetach): the pid it records is the child this module started.
  // A pid file naming another process is not ours to signal.
  const std::string pidPath = plat::Path("/var/run/ppp0.pid");
  const int fd = open(pidPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    char buf[17] = {};
    const ssize_t n = read(fd, buf, 16);
    close(fd);
    // At most 16 bytes are read into 17 zeroed ones, so strtol always meets a terminator; an empty
    // file gives 0.
    const long pid = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
    if (pid > 0 && gChild > 0 && pid == gChild) kill(static_cast<pid_t>(pid), SIGINT);
  }
  if (gChild > 0) kill(gChild, SIGINT);
  SetWord(gRecord, kStatus, kDisconnected);
  gConn = kIdle;
  gConnectTick = 0;
  // Reaches the toolkit only if this attempt has no result yet; tearing down a link already
  // reported as up sends nothing.
  Notify(-6);
}

// The child's watcher: waits for pppd to end, then tears the link down.
void Watch(pid_t child) {
  int status = 0;
  // A signal to this process can interrupt the wait, which must not be taken for the end of pppd.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Locked after the wait, so the module stays usable while pppd runs.
  std::lock_guard<std::mutex> lock(gMutex);
  if (gChild == child) {
    gChild = 0;  // reaped: its number is no longer ours to signal
    ForceDisconnect();
  }
}

// Must be called without gMutex. The thread is moved out under the lock but joined outside it,
// because Watch takes gMutex before it ends and a join under the lock would never return. Blocks
// until pppd has ended.
void JoinWatcher() {
  std::thread w;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    w = std::move(gWatcher);
  }
  if (w.joinable()) w.join();
}

// A user id or password as chat and pppd read it: printable, and nothing that ends or quotes a
// field of their files.
bool SafeSecret(const std::string& s, size_t max) {
  if (s.empty() || s.size() > max) return false;
  for (unsigned char c : s) {
    // Blanks and control characters go with the first test, DEL and bytes above ASCII with the
    // second.
    if (c <= ' ' || c >= 0x7F || c == '"' || c == '\'' || c == ';' || c == '\\' || c == '#') return false;
  }
  return true;
}

// Appends "uid     *     password" to a secrets file that exists, unless the same line is there.
void InsertSecret(const std::string& path, const std::string& line) {
  std::vector<uint8_t> old;
  // A secrets file that is missing is not created, and the dial goes on without the entry.
  if (!plat::ReadWholeFile(path, old, 1u << 20)) {
    LINE_DEBUG("open the file %s failed!\n", path.c_str());
    return;
  }
  std::string text(old.begin(), old.end());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // The comparison takes in the line end, because the line passed in carries its own.
    if (end > at && text[at] != '#' && text[at] != ' ' && text.compare(at, end - at + 1, line) == 0) return;
    at = end + 1;
  }
  // Without this the new entry would be glued to an unfinished last line.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += line;
  if (!plat::WriteFileAtomic(path, text.data(), text.size(), 0600)) LINE_DEBUG("write the string to %s failed!\n", path.c_str());
}

// The values of one attempt, already checked and converted; timeout and idle are in seconds as
// chat and pppd take them. method selects the login in BuildCommand: 0 answers the username and
// password prompts in the script, 1 and 2 leave the login to pppd.
struct Dial {
  std::string timeout, number, uid, password;
  int idle = 4;
  bool deflate = true, vj = true;
  long method = 0;
};

// The dial script chat reads (0600) and pppd's argument vector.
bool BuildCommand(const Dial& d, std::vector<std::string>* argv) {
  // Builds the script and the arguments side by side, as both depend on the method. The script is
  // written last, after the length check, so a command that is too long leaves the previous script
  // in place. Methods 1 and 2 write their options file before that check.
  const std::string script = plat::Path(dbhost::InDir(gPaths.fifodir, "arib_dial_script"));
  std::string s = "ABORT \"NO CARRIER\"\nABORT \"NO DIALTONE\"\nABORT \"ERROR\"\nABORT \"BUSY\"\nABORT \"NO ANSWER\"\n";
  // For example "at" + "DT" + "0312345678" gives "atDT0312345678".
  const std::string dial = "at" + gDialType + d.number;
  if (d.method == 0) {
    s += "\"\" " + dial + "\nusername: " + d.uid + "\npassword: " + d.password + "\n\"~\"\n";
  } else if (d.method == 1 || d.method == 2) {
    // Methods 1 and 2 differ in the S10 setting alone. After CONNECT chat sends \d\c, a pause with
    // no line end, so nothing is typed at the far side before pppd takes over.
    s += std::string("\"\" \"atz\"\nOK \"") +
         (d.method == 1 ? "at S10=250 S7=45 s0=0 L1 V1 X4 &c1 E1 Q0" : "at S7=45 s0=0 L1 V1 X4 &c1 E1 Q0") +
         "\"\nOK \"at&d0&c1\"\nOK \"" + dial + "\"\nCONNECT \"\\d\\c\"\n";
  }
  const std::string connect = plat::Path(gPaths.chat) + " -v -s -p -t " + d.timeout + " -f " + script;
  argv->assign({plat::Path(gPaths.pppd), "connect", connect});
  const std::string device = plat::Path(gPaths.modem);
  if (d.method == 0) {
    // "plugin" must stay last in this list, as the path pushed next is its value.
    for (const char* a : {"115200", "modem", "crtscts", "nolog", "defaultroute", "nodetach", "plugin"}) argv->push_back(a);
    argv->push_back(plat::Path(gPaths.plugin));
    if (d.deflate) {
      argv->insert(argv->end(), {"deflate", "9"});
    } else {
      argv->push_back("nodeflate");
    }
    if (d.vj) {
      argv->insert(argv->end(), {"vj-max-slots", "8"});
    } else {
      argv->push_back("novjccomp");
    }
    // The first three entries are pppd, "connect" and its command, so the device lands just before
    // the speed, where methods 1 and 2 also have it.
    argv->insert(argv->begin() + 3, device);
  } else if (d.method == 1 || d.method == 2) {
    const std::string options = plat::Path(dbhost::InDir(gPaths.fifodir, "arib_ppp_options"));
    // Only the user name goes in here; pppd looks up the matching password in the secrets files
    // that dtvPPP_ConnectPeer has added to.
    const std::string user = "user " + d.uid + "\n";
    if (!plat::WriteFileAtomic(options, user.data(), user.size(), 0600)) return false;
    argv->push_back(device);
    // "file" must stay last, as the options path follows it; the same holds for "logfile" in the
    // next list.
    for (const char* a : {"115200", "crtscts", "noauth", "lcp-echo-failure", "15", "nodetach", "file"}) argv->push_back(a);
    argv->push_back(options);
    for (const char* a : {"ipcp-restart", "10", "nodeflate", "nobsdcomp", "logfile"}) argv->push_back(a);
    argv->push_back(plat::Path("/etc/ppp/connect-errors"));
    argv->push_back("defaultroute");
  }
  if (d.method >= 0 && d.method <= 2) argv->insert(argv->end(), {"idle", std::to_string(d.idle)});
  size_t length = 0;
  // Each argument counts one more for a separator, so the limit is that of the joined command
  // line.
  for (const auto& a : *argv) length += a.size() + 1;
  if (length > 1023) {
    LINE_DEBUG("dtvppp_creat_command_line:error,cmd len is too short\n");
    return false;
  }
  if (!plat::WriteFileAtomic(script, s.data(), s.size(), 0600)) return false;
  return true;
}

// Both arrays are built before the fork. This process has several threads, and in the child of
// such a fork only async-signal-safe calls such as execve and _exit may be used; allocating memory
// there could hang on a lock held by another thread.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string lib = "LD_LIBRARY_PATH=" + plat::Path(gPaths.lib);
  std::vector<char*> env;
  for (char** e = environ; *e; e++) {
    // The inherited entry is left out so that the one added below is the only one.
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0) env.push_back(*e);
  }
  env.push_back(const_cast<char*>(lib.c_str()));
  env.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execve(argv[0], argv.data(), env.data());
    // Ends the child without running this process's exit handlers. The parent sees a failed exec
    // like any other end of pppd, through Watch.
    _exit(127);
  }
  return pid;
}

// Strips leading spaces only; trailing ones stay.
std::string Trim(const std::string& v) {
  size_t a = 0;
  while (a < v.size() && v[a] == ' ') a++;
  return v.substr(a);
}

}  // namespace

extern "C" {

// Starts the parameters, reads the configured paths and opens the two FIFOs. Each failure past
// dtpPara_init undoes what was started, and gInits is raised last, so a failed call can simply be
// repeated.
SlimDtvResult dtvPPP_InitializePeer(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (gInits > 0) return SLIM_E_DTV_OK;
  slimSystemInitializePeer();
  dtpPara_init();
  const std::string configPath = plat::Path("/etc/ppp/ppp_config");
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(configPath, bytes, 1u << 20)) {
    LINE_DEBUG("can't open %s to get PPP configuration info\n", configPath.c_str());
    dtpPara_finit();  // the parameters' start is undone with the module's
    return SLIM_E_DTV_GENERIC;
  }
  const std::string text(bytes.begin(), bytes.end());
  // A fresh set of defaults, so a key removed from the file since an earlier start doesn't keep
  // its old value.
  const Paths d;
  gPaths.pppd = ConfigValue(text, "pppd", d.pppd.c_str());
  gPaths.chat = ConfigValue(text, "chat", d.chat.c_str());
  gPaths.plugin = ConfigValue(text, "idleprobe.so", d.plugin.c_str());
  gPaths.modem = ConfigValue(text, "dev-modem", d.modem.c_str());
  gPaths.fifodir = ConfigValue(text, "fifodir", d.fifodir.c_str());
  gPaths.lib = ConfigValue(text, "lib", d.lib.c_str());
  gStateFifoPath = plat::Path(dbhost::InDir(gPaths.fifodir, "arib_ppp_state_fifo"));
  gIdleFifoPath = plat::Path(dbhost::InDir(gPaths.fifodir, "idleprobe_val_fifo"));
  // Both FIFOs are opened for reading without blocking, which succeeds with no writer yet; a
  // blocking open would hang here until one came. If the second fails, CloseFifos also closes the
  // first.
  for (auto [path, fd] : {std::pair<const std::string*, int*>{&gStateFifoPath, &gStateFifo}, {&gIdleFifoPath, &gIdleFifo}}) {
    if (!dbhost::MakeFifo(*path)) {
      LINE_DEBUG("mkfifo %s failed\n", path->c_str());
      CloseFifos();
      dtpPara_finit();
      return SLIM_E_DTV_GENERIC;
    }
    *fd = open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (*fd < 0) {
      LINE_DEBUG("openfifo %s failed\n", path->c_str());
      CloseFifos();
      dtpPara_finit();
      return SLIM_E_DTV_GENERIC;
    }
  }
  ResetRecord();
  gDialType = "DT";
  gConn = kIdle;
  gIdle = 0;
  gInits++;
  return SLIM_E_DTV_OK;
}

// The order matters: pppd is signalled and the FIFOs removed under the lock, the watcher is joined
// after its release, and the parameters stop last. Returns only once pppd has ended.
void dtvPPP_FinalizePeer(void) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInits == 0) return;
    // Cleared first, so a connect that was waiting for the lock is refused afterwards.
    gInits = 0;
    if (gChild > 0) ForceDisconnect();  // ends the child this module started
    CloseFifos();
    unlink(gStateFifoPath.c_str());
    unlink(gIdleFifoPath.c_str());
  }
  JoinWatcher();
  dtpPara_finit();
}

// Checks the request, writes the script and secrets, starts pppd and returns without waiting for
// the dial; the outcome comes through dtvPPP_GetStatusPeer. Answers -4 while another attempt is
// under way and SLIM_E_DTV_GENERIC when already connected.
SlimDtvResult dtvPPP_ConnectPeer(const void* params, const char* prefix) {
  const uint8_t* r = static_cast<const uint8_t*>(params);
  {
    // A quick refusal before the join below, which would otherwise block for as long as a running
    // pppd lives.
    std::lock_guard<std::mutex> lock(gMutex);
    if (gConn == kUp) return SLIM_E_DTV_GENERIC;
    if (gConn != kIdle) return -4;
  }
  if (!r) return SLIM_E_DTV_ILLEGALPARAMETER;
  const std::string tel = Text(r, kTel, kTelSize), uid = Text(r, kUid, kUidSize),
                    password = Text(r, kPasswd, kPasswdSize);
  std::string number = (prefix ? std::string(prefix) : std::string()) + tel;
  // Prefix and number are checked one by one and then together: 30 characters is the limit for the
  // sum. The password may be empty, the user id may not.
  if (!dbhost::DialDigits(tel.c_str(), 30) || (prefix && *prefix && !dbhost::DialDigits(prefix, 30)) ||
      number.size() > 30 || !SafeSecret(uid, 64) || (!password.empty() && !SafeSecret(password, 32))) {
    LINE_DEBUG("refused: number, user id or password unusable\n");
    return SLIM_E_DTV_ILLEGALPARAMETER;
  }
  JoinWatcher();  // a watcher of an earlier attempt has done its work once the state is idle
  std::lock_guard<std::mutex> lock(gMutex);
  if (gInits == 0) return SLIM_E_DTV_GENERIC;
  // Checked again because the lock was free during the join and another thread may have started a
  // dial.
  if (gConn != kIdle) return gConn == kUp ? SLIM_E_DTV_GENERIC : -4;
  Dial d;
  d.number = number;
  d.uid = uid;
  d.password = password;
  SetWord(gRecord, kSoftCompression, Word(r, kSoftCompression) != 0);
  SetWord(gRecord, kHeaderCompression, Word(r, kHeaderCompression) != 0);
  d.deflate = Word(gRecord, kSoftCompression) != 0;
  d.vj = Word(gRecord, kHeaderCompression) != 0;
  // A zero in the caller's record means the module's default; for the idle time a negative value
  // does too.
  const int32_t timeout = Word(r, kTimeout) != 0 ? Word(r, kTimeout) : Word(gRecord, kTimeout);
  d.timeout = std::to_string(timeout / 1000);
  const int32_t idle = Word(r, kIdleTime) > 0 ? Word(r, kIdleTime) : Word(gRecord, kIdleTime);
  // From milliseconds to the whole seconds pppd takes: the default 4500 becomes 4.
  d.idle = idle / 1000;
  std::vector<uint8_t> authen;
  // The file must be readable, or nothing is dialled; a file without the key means method 0.
  if (!plat::ReadWholeFile(plat::Path("/etc/ppp/pppauthen"), authen, 1u << 16)) return SLIM_E_DTV_GENERIC;
  bool found = false;
  const std::string method = dbhost::KeyValue(std::string(authen.begin(), authen.end()), "fAuthenMethod", &found);
  d.method = found ? std::strtol(method.c_str(), nullptr, 10) : 0;
  std::vector<std::string> argv;
  if (!BuildCommand(d, &argv)) return SLIM_E_DTV_GENERIC;
  // Method 0 sends the user id and password from the dial script, so it needs no secrets entry.
  if (d.method != 0) {
    const std::string line = uid + "     *     " + password + "\n";
    InsertSecret(plat::Path("/etc/ppp/chap-secrets"), line);
    InsertSecret(plat::Path("/etc/ppp/pap-secrets"), line);
  }
  LastByte(gStateFifo);  // a status left from an earlier attempt is not this one's
  const pid_t child = Spawn(argv);
  if (child < 0) {
    LINE_DEBUG("can't fork child process:%s\n", std::strerror(errno));
    return SLIM_E_DTV_GENERIC;
  }
  LINE_DEBUG("bml fork child pid=%d\n", static_cast<int>(child));
  gChild = child;
  // Started with gMutex held: even if pppd ends at once, Watch can't look at gChild or reset the
  // state before this function has finished setting it.
  gWatcher = std::thread(Watch, child);
  gConn = kDial;
  SetWord(gRecord, kStatus, kDialling);
  char text[kTelSize] = {};
  // One byte less than the zeroed buffer, so the text is terminated. The toolkit gets the number
  // without the prefix.
  std::memcpy(text, r + kTel, kTelSize - 1);
  // If the toolkit doesn't accept the start, no result is sent for this attempt either.
  if (Corv_Arib_BaseNotify(TV_ARIB_NOTIFY_PPP_CONNECT_INDEX, text) == 0) gNotifyPending = true;
  return SLIM_E_DTV_OK;
}

// Each poll moves the attempt on by at most one step: from dialling to waiting for IP when the
// FIFO delivers 0, then to connected when ppp0 is up. Returns 1 while under way, 2 when connected,
// 0 when idle and a negative code for a failure.
int32_t dtvPPP_GetStatusPeer(void) {
  std::unique_lock<std::mutex> lock(gMutex);
  switch (gConn) {
    case kUp:
      if ((dtvNet_IsIPConnectedPeer() & 0xFF) == 1) {
        Notify(1);
        return 2;
      }
      gConn = kIdle;
      SetWord(gRecord, kStatus, kLost);
      Notify(-5);
      return -7;
    case kDial: {
      const int last = LastByte(gStateFifo);
      // Nothing written yet: the dial script is still running.
      if (last < 0) return 1;
      if (last == 0) {
        gConn = kWaitIp;
        SetWord(gRecord, kStatus, kScriptOk);
        return 1;
      }
      gConn = kIdle;
      // The toolkit and the caller get different numbers for the same failure: a 5 is notified as
      // -4 and returned as -6. A change to one set must not be carried over to the other.
      switch (last) {
        case 3:
          Notify(-3);
          return -5;
        case 4:
          Notify(-5);
          return -7;
        case 5:
          Notify(-4);
          return -6;
        case 7:
          Notify(-303);
          return -4;
        default:
          Notify(-303);
          return SLIM_E_DTV_GENERIC;
      }
    }
    case kWaitIp: {
      const int up = dtvNet_IsIPConnectedPeer() & 0xFF;
      if (up == 1) {
        gConn = kUp;
        SetWord(gRecord, kStatus, kConnected);
        // Start of the connected time that dtvPPP_GetLineStatusPeer reports.
        gConnectTick = NowMs();
        Notify(1);
        return 2;
      }
      if (up == 0) return 1;
      SetWord(gRecord, kStatus, kIpFailed);
      Notify(-303);
      return SLIM_E_DTV_GENERIC;
    }
    default:
      Notify(-303);
      return 0;
  }
}

// Both results are in milliseconds and are given only while fStatus is kConnected.
SlimDtvResult dtvPPP_GetLineStatusPeer(uint32_t* idle, uint32_t* connected) {
  if (!idle || !connected) {
    LINE_DEBUG("parameter error\n");
    return SLIM_E_DTV_GENERIC;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  if (Word(gRecord, kStatus) != kConnected) {
    LINE_DEBUG("NOT CONNECTED of PPP\n");
    return SLIM_E_DTV_GENERIC;
  }
  const uint64_t now = NowMs();
  *connected = now > gConnectTick ? static_cast<uint32_t>(now - gConnectTick) : 0;
  int32_t rec[2];
  // Reads whole 8-byte records until the FIFO is empty, so the newest one counts. The smaller of
  // its two values is kept: 12 and 7 give 7000. With nothing new, the last value is reported
  // again.
  while (gIdleFifo >= 0 && read(gIdleFifo, rec, sizeof rec) == static_cast<ssize_t>(sizeof rec)) {
    const int32_t smaller = std::min(rec[0], rec[1]);
    gIdle = static_cast<uint32_t>(smaller) * 1000u;
  }
  *idle = gIdle;
  return SLIM_E_DTV_OK;
}

// May be called in any state: with no child running it just resets the state. Returns without
// waiting for pppd to end, which the next connect does.
SlimDtvResult dtvPPP_DisconnectByForcePeer(void) {
  std::lock_guard<std::mutex> lock(gMutex);
  ForceDisconnect();
  return SLIM_E_DTV_OK;
}

SlimDtvResult dtvPPP_DisconnectPeer(void) { return dtvPPP_DisconnectByForcePeer(); }

// Besides filling the record this sets gDialType, which the next dial uses. A file that can't be
// read leaves both unchanged.
SlimDtvResult dtvPPP_GetISPParamsPeer(void* params) {
  uint8_t* r = static_cast<uint8_t*>(params);
  const std::string path = plat::Path("/etc/ppp/ppp_arg");
  std::vector<uint8_t> bytes;
  if (!r || !plat::ReadWholeFile(path, bytes, 1u << 16)) {
    if (r) LINE_DEBUG("can't open %s to get PPP parameters info\n", path.c_str());
    return SLIM_E_DTV_GENERIC;
  }
  const std::string text(bytes.begin(), bytes.end());
  std::memset(r, 0, SLIM_DTV_PPP_PARAMS_SIZE);
  auto text_field = [&](const char* key, size_t at, size_t size) {
    bool found = false;
    SetText(r, at, size, dbhost::KeyValue(text, key, &found));
  };
  auto number = [&](const char* key, size_t at, int32_t fallback, bool flag) {
    bool found = false;
    const std::string v = dbhost::KeyValue(text, key, &found);
    int32_t n = found ? static_cast<int32_t>(std::strtol(v.c_str(), nullptr, 10)) : fallback;
    // Flags are reduced to 0 or 1, so a 7 in the file is stored as 1.
    if (flag) n = n != 0;
    SetWord(r, at, n);
  };
  auto server = [&](const char* key, size_t at) {
    bool found = false;
    const std::string v = dbhost::KeyValue(text, key, &found);
    // The length is set even when the key is missing, giving the address 0.0.0.0.
    SetWord(r, at, 4);
    if (!found) return;
    const char* p = v.c_str();
    for (int i = 0; i < 4; i++) {
      char* end = nullptr;
      const long octet = std::strtol(p, &end, 10);
      // The four numbers are parted by blanks, as dtvPPP_SetISPParamsPeer writes them: "10 0 0 1".
      // With dots, strtol finds no number at ".0" and the loop ends after the first byte.
      if (end == p) break;
      r[at + 4 + i] = static_cast<uint8_t>(octet);
      p = end;
    }
  };
  std::lock_guard<std::mutex> lock(gMutex);
  text_field("fTel", kTel, kTelSize);
  number("fBProvider", kBProvider, 1, false);
  text_field("fUid", kUid, kUidSize);
  server("fNameServer1", kNameServer1);
  server("fNameServer2", kNameServer2);
  number("fSoftCompression", kSoftCompression, 1, true);
  number("fHeaderCompression", kHeaderCompression, 1, true);
  number("fIdleTime", kIdleTime, 4500, false);
  number("fTimeout", kTimeout, 30, false);
  text_field("fISPName", kISPName, kISPNameSize);
  text_field("fPasswd", kPasswd, kPasswdSize);
  text_field("fIDInfo", kIDInfo, kIDInfoSize);
  number("fStatus", kStatus, 1, false);
  number("fLineType", kLineType, 1, false);
  bool found = false;
  const std::string dialType = Trim(dbhost::KeyValue(text, "fDialType", &found));
  // Any other value falls back to "DT", since this text goes straight into the modem command.
  gDialType = found && (dialType == "DT" || dialType == "DP") ? dialType : "DT";
  return SLIM_E_DTV_OK;
}

// Checks the text fields before anything is written, then rewrites the file in one piece with the
// same keys dtvPPP_GetISPParamsPeer looks for.
SlimDtvResult dtvPPP_SetISPParamsPeer(const void* params) {
  const uint8_t* r = static_cast<const uint8_t*>(params);
  if (!r) return SLIM_E_DTV_ILLEGALPARAMETER;
  // A line end in a text field would end its line of the file and start a key of its own.
  for (auto [at, size] : {std::pair<size_t, size_t>{kTel, kTelSize}, {kUid, kUidSize}, {kISPName, kISPNameSize},
                          {kPasswd, kPasswdSize}, {kIDInfo, kIDInfoSize}}) {
    for (unsigned char c : Text(r, at, size)) {
      if (c < ' ') return SLIM_E_DTV_ILLEGALPARAMETER;
    }
  }
  std::string out;
  auto text_line = [&](const char* key, size_t at, size_t size) { out += std::string(key) + ":" + Text(r, at, size) + "\n"; };
  auto number_line = [&](const char* key, int32_t v) { out += std::string(key) + ":" + std::to_string(v) + "\n"; };
  auto server_line = [&](const char* key, size_t at) {
    char line[64];
    std::snprintf(line, sizeof line, "%s:%d %d %d %d \n", key, r[at + 4], r[at + 5], r[at + 6], r[at + 7]);
    out += line;
  };
  text_line("fTel", kTel, kTelSize);
  number_line("fBProvider", Word(r, kBProvider));
  text_line("fUid", kUid, kUidSize);
  server_line("fNameServer1", kNameServer1);
  server_line("fNameServer2", kNameServer2);
  number_line("fSoftCompression", Word(r, kSoftCompression));
  number_line("fHeaderCompression", Word(r, kHeaderCompression));
  number_line("fIdleTime", Word(r, kIdleTime));
  number_line("fTimeout", Word(r, kTimeout));
  text_line("fISPName", kISPName, kISPNameSize);
  text_line("fPasswd", kPasswd, kPasswdSize);
  text_line("fIDInfo", kIDInfo, kIDInfoSize);
  // The caller's status is not saved: it belongs to a running connection, and a stored record
  // starts at 1, the value of kInitial.
  number_line("fStatus", 1);
  number_line("fLineType", Word(r, kLineType));
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // The record has no field for the dial type, so the current one is written back; without this
    // line the next read would fall back to "DT".
    out += "fDialType:" + gDialType + "\n";
  }
  const std::string path = plat::Path("/etc/ppp/ppp_arg");
  if (!plat::WriteFileAtomic(path, out.data(), out.size(), 0600)) {
    LINE_DEBUG("can't open %s to Set PPP parameters info\n", path.c_str());
  }
  return SLIM_E_DTV_OK;
}

}  // extern "C"
