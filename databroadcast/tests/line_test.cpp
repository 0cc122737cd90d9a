// PPP dial-up, voting and the network status: pppd, chat and the idle plug-in are stand-ins
// (tests/fake_pppd.cpp, tests/fake_chat.cpp linked in as the set's programs, tests/fake_idleprobe.cpp
// run as the plug-in writing its records), interfaces come from the recording network seam, the
// toolkit's callback slot holds a handler that records what it is given.
#include <fcntl.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "corv_base.h"
#include "dbhost.h"
#include "dbhost_line.h"
#include "platform/clock.h"
#include "platform/netctl.h"
#include "platform/paths.h"
#include "sim/pty_modem.h"
#include "slim_dtv_peer.h"
#include "tvtest/program.h"
#include "tvtest/tvtest.h"

namespace {

std::string Root(const std::string& system_path) { return plat::Path(system_path); }

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The argument lists a stand-in recorded, one per run.
std::vector<std::vector<std::string>> Runs(const std::string& file) {
  // Starts with one open list; each "--" line closes it and opens the next. "a\nb\n--\n" gives {a,
  // b} and an open empty list.
  std::vector<std::vector<std::string>> runs(1);
  std::istringstream in(ReadText(file));
  for (std::string line; std::getline(in, line);) {
    if (line == "--") {
      runs.emplace_back();
    } else {
      runs.back().push_back(line);
    }
  }
  // The list still open at the end is dropped. A run therefore counts only once its closing "--"
  // is written, and a test waiting for one run never sees half of its arguments.
  runs.pop_back();
  return runs;
}

// Gives the permission bits alone, or 0 when the file is missing, which fails a comparison with
// 0600.
mode_t Mode(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// What the callback slot was given: (75, text) or (76, status).
struct Callback {
  uint32_t event;
  std::string text;
  int16_t status;
};
// Callbacks can arrive from the module's watcher while the test reads the list, so both sides take
// this lock.
std::mutex g_callbacks_mutex;
std::vector<Callback> g_callbacks;
int32_t RecordCallback(uint32_t event, void* data) {
  Callback c{event, "", 0};
  // The event decides how `data` is read. The text is taken up to its terminator or 31 bytes,
  // whichever comes first. The status is copied bytewise, so its alignment does not matter. Other
  // events are kept with an empty text and status 0.
  if (event == TV_ARIB_NOTIFY_PPP_CONNECT_INDEX) c.text.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), 31));
  if (event == TV_ARIB_NOTIFY_PPP_STATUS_INDEX) std::memcpy(&c.status, data, 2);
  std::lock_guard<std::mutex> lock(g_callbacks_mutex);
  g_callbacks.push_back(c);
  return 0;
}
std::vector<Callback> Callbacks() {
  std::lock_guard<std::mutex> lock(g_callbacks_mutex);
  return g_callbacks;
}

// The ISP record of the engine: big-endian words, terminated texts.
struct Isp {
  uint8_t bytes[SLIM_DTV_PPP_PARAMS_SIZE] = {};
  // Copies the terminator too and does not check the field's size. The longest number used here,
  // 31 digits, fills bytes 0 to 31 and so ends just before the word at 32.
  void Text(size_t at, const std::string& v) { std::memcpy(bytes + at, v.c_str(), v.size() + 1); }
  void Word(size_t at, int32_t v) {
    // Highest byte first: 45000 is 0xAFC8 and is stored as 00 00 AF C8.
    for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i));
  }
  int32_t Word(size_t at) const {
    // The top byte is made unsigned before the shift, since a value of 0x80 or more shifted by 24
    // would not fit an int.
    return static_cast<int32_t>((static_cast<uint32_t>(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) |
                                bytes[at + 3]);
  }
  std::string Text(size_t at) const { return reinterpret_cast<const char*>(bytes + at); }
};
// The smallest account that dials: number, user id, password and both compression words set to 1.
// Everything else is zero, so the time-out and idle time are 0 until a test sets them.
Isp Account(const std::string& tel = "0312345678", const std::string& uid = "user01", const std::string& pw = "secret") {
  Isp r;
  r.Text(0, tel);
  r.Text(36, uid);
  r.Text(289, pw);
  r.Word(144, 1);
  r.Word(148, 1);
  return r;
}

class Line : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"/fake_pppd.args", "/fake_chat.args", "/fake_chat.script", "/fake_chat.status",
                          "/fake_pppd.exit", "/fake_chat.wait", "/fake_idleprobe.args"}) {
      unlink((tvtest::Root() + f).c_str());
    }
    plat::MakeDirs(Root("/etc/ppp"));
    plat::MakeDirs(Root("/etc/arib"));
    for (auto [name, target] : {std::pair<const char*, const char*>{"/etc/ppp/pppd", FAKE_PPPD_PATH}, {"/etc/ppp/chat", FAKE_CHAT_PATH}}) {
      // symlink() fails when the name exists, so the link of the previous test goes first.
      unlink(Root(name).c_str());
      ASSERT_EQ(symlink(target, Root(name).c_str()), 0);
    }
    // The configuration has to be there before dtvPPP_InitializePeer(), which fails without
    // ppp_config.
    tvtest::WriteFile(Root("/etc/ppp/ppp_config"), "# programs at their defaults\n");
    tvtest::WriteFile(Root("/etc/ppp/pppauthen"), "fAuthenMethod:0\n");
    tvtest::WriteFile(Root("/etc/ppp/chap-secrets"), "# client server secret\n");
    tvtest::WriteFile(Root("/etc/ppp/pap-secrets"), "");
    unlink(Root("/etc/ppp/ppp_arg").c_str());
    Corv_Arib_BaseRegistercallback(RecordCallback);
    {
      std::lock_guard<std::mutex> lock(g_callbacks_mutex);
      // Cleared before the module starts, so the counts in the tests cover their own dials only.
      g_callbacks.clear();
    }
    dtpPara_Reset();
    ASSERT_EQ(dtvPPP_InitializePeer(), 0);
    const uint32_t ppp = DTP_PARA_PRIORITY_PPP;
    ASSERT_EQ(dtpPara_SetPriority(&ppp), 0);
  }
  void TearDown() override {
    // The module stops first, while the callback slot it notifies through is still filled.
    dtvPPP_FinalizePeer();
    Corv_Arib_BaseRegistercallback(nullptr);
    dtpPara_Reset();
  }

  // The dial started: pppd and chat ran, the state FIFO holds chat's byte.
  std::vector<std::string> Connect(const Isp& isp, const char* prefix = nullptr) {
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(dtvPPP_ConnectPeer(isp.bytes, prefix), 0);
    // Waits for exactly one chat run, so a test that dials again has to remove fake_chat.args in
    // between.
    EXPECT_TRUE(tvtest::WaitFor([] { return Runs(tvtest::Root() + "/fake_chat.args").size() == 1; }));
    const auto runs = Runs(tvtest::Root() + "/fake_pppd.args");
    return runs.empty() ? std::vector<std::string>() : runs[0];
  }
  void WriteState(std::initializer_list<uint8_t> bytes) {
    // Opening a FIFO for writing without blocking fails when nobody has it open for reading, so
    // this also checks that the module holds the reading end.
    const int fd = open(Root("/etc/ppp/arib_ppp_state_fifo").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    for (uint8_t b : bytes) ASSERT_EQ(write(fd, &b, 1), 1);
    close(fd);
  }
  void Ppp0(bool up) {
    plat::RecordingNetCtl::Interface i;
    i.address = 0x0A000002;
    i.netmask = 0xFFFFFFFF;
    i.flags = up ? (IFF_UP | IFF_RUNNING | IFF_POINTOPOINT) : 0;
    net_->AddInterface("ppp0", i);
  }

  plat::ScopedManualClock clock_;
  plat::ScopedRecordingNetCtl net_;
};

std::string After(const std::vector<std::string>& args, const std::string& option) {
  for (size_t i = 0; i + 1 < args.size(); i++) {
    if (args[i] == option) return args[i + 1];
  }
  return "<none>";
}

// Method 0: pppd's arguments, the connect option with only paths and digits, the dial script (0600)
// with the account, the secrets files untouched, callback 75 with the number.
TEST_F(Line, PppDialMethodZero) {
  Isp isp = Account();
  isp.Word(156, 45000);  // time-out 45 s
  isp.Word(152, 0);      // idle: the module's 4500 ms
  const auto args = Connect(isp);
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args[1], "connect");
  const std::string script = Root("/etc/ppp/arib_dial_script");
  // The whole connect command is a single argument of pppd, hence one string here. The 45000 ms of
  // the record appear as 45 seconds.
  EXPECT_EQ(args[2], Root("/etc/ppp/chat") + " -v -s -p -t 45 -f " + script);
  EXPECT_EQ(args[3], Root("/dev/ttyS2"));
  // Whole seconds, rounded down: 4500 ms gives 4.
  EXPECT_EQ(After(args, "idle"), "4");
  EXPECT_EQ(After(args, "plugin"), Root("/etc/ppp/idleprobe.so"));
  EXPECT_EQ(After(args, "deflate"), "9");
  EXPECT_EQ(After(args, "vj-max-slots"), "8");
  // Other processes can usually read a command line, so neither the user id nor the password may
  // appear in it.
  for (const auto& a : args) {
    EXPECT_EQ(a.find("user01"), std::string::npos) << a;
    EXPECT_EQ(a.find("secret"), std::string::npos) << a;
  }
  const auto chat = Runs(tvtest::Root() + "/fake_chat.args").at(0);
  EXPECT_EQ(After(chat, "-t"), "45");
  EXPECT_EQ(After(chat, "-f"), script);
  EXPECT_EQ(Mode(script), 0600u);
  // Compared as a whole, since the order matters: first the replies that abort, then the dial
  // command sent without waiting for anything, then the login prompts with their answers.
  EXPECT_EQ(ReadText(tvtest::Root() + "/fake_chat.script"),
            "ABORT \"NO CARRIER\"\nABORT \"NO DIALTONE\"\nABORT \"ERROR\"\nABORT \"BUSY\"\nABORT \"NO ANSWER\"\n"
            "\"\" atDT0312345678\nusername: user01\npassword: secret\n\"~\"\n");
  EXPECT_EQ(ReadText(Root("/etc/ppp/chap-secrets")), "# client server secret\n");
  EXPECT_EQ(ReadText(Root("/etc/ppp/pap-secrets")), "");
  const auto calls = Callbacks();
  // Starting a dial notifies the number only; a status callback needs an outcome first.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].event, static_cast<uint32_t>(TV_ARIB_NOTIFY_PPP_CONNECT_INDEX));
  EXPECT_EQ(calls[0].text, "0312345678");
  EXPECT_EQ(dtvPPP_ConnectPeer(isp.bytes, nullptr), -4);  // dialling
}

TEST_F(Line, PppTimeoutZeroAndNoCompression) {
  Isp isp = Account();
  isp.Word(144, 0);
  isp.Word(148, 0);
  // 12999 ms is cut to 12 seconds. The time-out word is still 0 from Account() and is passed on as
  // "-t 0", whereas an idle time of 0 is replaced by the module's own value.
  isp.Word(152, 12999);
  const auto args = Connect(isp);
  EXPECT_NE(args.at(2).find(" -t 0 -f "), std::string::npos) << args.at(2);
  EXPECT_EQ(After(args, "idle"), "12");
  EXPECT_NE(std::find(args.begin(), args.end(), "nodeflate"), args.end());
  EXPECT_NE(std::find(args.begin(), args.end(), "novjccomp"), args.end());
}

// Methods 1 and 2: the user id goes to pppd in an options file (0600), the account once into each
// secrets file however often it connects.
TEST_F(Line, PppSecretsOncePerAccount) {
  // Written after the module was initialised and still used, because the method is read when
  // dialling.
  tvtest::WriteFile(Root("/etc/ppp/pppauthen"), "fAuthenMethod:1\n");
  for (int i = 0; i < 2; i++) {
    const auto args = Connect(Account());
    const std::string options = After(args, "file");
    EXPECT_EQ(ReadText(options), "user user01\n");
    EXPECT_EQ(Mode(options), 0600u);
    for (const auto& a : args) EXPECT_EQ(a.find("user01"), std::string::npos) << a;
    dtvPPP_DisconnectPeer();
    // The next dial would be refused while this one is still active, so wait for the idle status
    // first.
    ASSERT_TRUE(tvtest::WaitFor([] { return dtvPPP_GetStatusPeer() == 0; }));
    unlink((tvtest::Root() + "/fake_chat.args").c_str());
  }
  // The line already in the file is kept, and two dials have added one account line, not two.
  EXPECT_EQ(ReadText(Root("/etc/ppp/chap-secrets")), "# client server secret\nuser01     *     secret\n");
  EXPECT_EQ(ReadText(Root("/etc/ppp/pap-secrets")), "user01     *     secret\n");
  EXPECT_EQ(Mode(Root("/etc/ppp/pap-secrets")), 0600u);
  // With this method the script ends by waiting for CONNECT after the dial command, without the
  // login prompts of method 0.
  EXPECT_NE(ReadText(tvtest::Root() + "/fake_chat.script").find("\"atDT0312345678\"\nCONNECT"), std::string::npos);
}

// Numbers, user ids and passwords that would leave their field: -3, nothing starts.
TEST_F(Line, PppHostileAccountRefused) {
  // Each record has one field out of order: a character outside the permitted set in the number,
  // user id or password, an empty number or user id, or a number of 31 digits.
  const std::vector<Isp> cases = {
      Account("03;reboot"), Account("03 1234"), Account("03\n1234"), Account("0312\"34"),
      Account("0312345678", "us\"er"), Account("0312345678", "us er"), Account("0312345678", "us;er"),
      Account("0312345678", "us\ner"), Account("0312345678", "user", "pa ss"), Account("0312345678", "user", "pa'ss"),
      Account("0312345678", "user", "pa\nss"), Account(""), Account("0312345678", ""),
      Account("0123456789012345678901234567890"),
  };
  for (const Isp& isp : cases) EXPECT_EQ(dtvPPP_ConnectPeer(isp.bytes, nullptr), SLIM_E_DTV_ILLEGALPARAMETER);
  EXPECT_EQ(dtvPPP_ConnectPeer(Account().bytes, "0;"), SLIM_E_DTV_ILLEGALPARAMETER);
  // The prefix and number are judged together: 10 and 22 digits make 32, more than the 31 refused
  // above.
  EXPECT_EQ(dtvPPP_ConnectPeer(Account("0312345678901234567890").bytes, "0123456789"), SLIM_E_DTV_ILLEGALPARAMETER);
  EXPECT_EQ(dtvPPP_ConnectPeer(nullptr, nullptr), SLIM_E_DTV_ILLEGALPARAMETER);
  // The refusal comes before pppd is started and before the number is notified.
  EXPECT_TRUE(Runs(tvtest::Root() + "/fake_pppd.args").empty());
  EXPECT_TRUE(Callbacks().empty());
  EXPECT_EQ(dtvPPP_GetStatusPeer(), 0);
}

// The dial's result bytes: the last one waiting counts. Callback 76 at most once per attempt.
TEST_F(Line, PppStatusFromTheStateFifo) {
  // One result byte leads to two different codes: byte 5 is -6 for the caller that polls and -4 in
  // the callback.
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t status;
    int16_t notified;
  } cases[] = {
      {{0, 5}, -6, -4}, {{3}, -5, -3}, {{4}, -7, -5}, {{7}, -4, -303}, {{1}, -1, -303}, {{9}, -1, -303},
  };
  tvtest::WriteFile(tvtest::Root() + "/fake_chat.status", "2");  // the script's own byte comes first
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(g_callbacks_mutex);
      g_callbacks.clear();
    }
    unlink((tvtest::Root() + "/fake_chat.args").c_str());
    Connect(Account());
    for (uint8_t b : c.bytes) WriteState({b});
    // The first poll reports the failure and ends the attempt, so the second one finds the line
    // idle.
    EXPECT_EQ(dtvPPP_GetStatusPeer(), c.status);
    EXPECT_EQ(dtvPPP_GetStatusPeer(), 0);
    dtvPPP_DisconnectPeer();
    const auto calls = Callbacks();
    // The number first, then one status. Neither the second poll nor the disconnect adds another.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].event, static_cast<uint32_t>(TV_ARIB_NOTIFY_PPP_STATUS_INDEX));
    EXPECT_EQ(calls[1].status, c.notified);
    // The pid file goes when pppd has ended. Waiting for it keeps the old process out of the next
    // case's dial.
    ASSERT_TRUE(tvtest::WaitFor([] { return access(plat::Path("/var/run/ppp0.pid").c_str(), F_OK) != 0; }));
  }
}

// Script success, then ppp0 up: connected; line status with the connected time on the manual clock
// and the idle FIFO's smaller value; losing ppp0 reports -7.
TEST_F(Line, PppConnectsOnPpp0) {
  Connect(Account());
  EXPECT_EQ(dtvPPP_GetStatusPeer(), 1);  // chat's 0: waiting for IP
  EXPECT_EQ(dtvPPP_GetStatusPeer(), 1);  // no ppp0
  Ppp0(true);
  EXPECT_EQ(dtvPPP_GetStatusPeer(), 2);
  // Once connected, a new dial gets the general error, not the -4 it gets while dialling.
  EXPECT_EQ(dtvPPP_ConnectPeer(Account().bytes, nullptr), SLIM_E_DTV_GENERIC);
  // Nothing else moves the manual clock, so the connected time below is exactly this value.
  clock_->AdvanceMs(2500);
  {
    tvtest::Program probe("fake_idleprobe");  // the idle plug-in writes one record
    ASSERT_TRUE(probe.Start({FAKE_IDLEPROBE_PATH, "12", "7"}));
    ASSERT_TRUE(probe.WaitEnd());
    ASSERT_TRUE(probe.CleanExit()) << probe.DescribeEnd() << probe.Output();
  }
  EXPECT_EQ(Runs(tvtest::Root() + "/fake_idleprobe.args").at(0), (std::vector<std::string>{FAKE_IDLEPROBE_PATH, "12", "7"}));
  uint32_t idle_ms = 0, connected_ms = 0;
  EXPECT_EQ(dtvPPP_GetLineStatusPeer(&idle_ms, &connected_ms), 0);
  // The record holds 12 and 7 seconds; the smaller, 7, is reported in milliseconds.
  EXPECT_EQ(idle_ms, 7000u);
  EXPECT_EQ(connected_ms, 2500u);
  EXPECT_EQ(dtvPPP_GetLineStatusPeer(nullptr, &connected_ms), SLIM_E_DTV_GENERIC);
  Ppp0(false);
  EXPECT_EQ(dtvPPP_GetStatusPeer(), -7);
  const auto calls = Callbacks();
  ASSERT_EQ(calls.size(), 2u);  // 75, then 76 once (1): the loss has nobody waiting for it
  EXPECT_EQ(calls[1].status, 1);
  EXPECT_EQ(dtvPPP_GetLineStatusPeer(&idle_ms, &connected_ms), SLIM_E_DTV_GENERIC);
}

// pppd ends by itself: the watcher tears down and notifies -6; the next poll says idle.
TEST_F(Line, PppdEndingNotifiesMinusSix) {
  tvtest::WriteFile(tvtest::Root() + "/fake_pppd.exit", "");
  Connect(Account());
  // No status poll is made here, so the second callback can only come from the watcher.
  ASSERT_TRUE(tvtest::WaitFor([] { return Callbacks().size() == 2; }));
  EXPECT_EQ(Callbacks()[1].status, -6);
  EXPECT_EQ(dtvPPP_GetStatusPeer(), 0);
}

TEST_F(Line, PppParameterFile) {
  Isp isp = Account();
  isp.Word(32, 0);
  isp.bytes[104] = 0;
  isp.Word(104, 4);
  isp.bytes[108] = 192;
  isp.bytes[109] = 168;
  isp.bytes[110] = 0;
  isp.bytes[111] = 1;
  isp.Word(152, 60000);
  isp.Word(156, 45000);
  isp.Text(160, "My ISP");
  // Deliberately not 1, so the check after reading back shows that the given status is not what
  // gets stored.
  isp.Word(332, 3);
  isp.Word(336, 2);
  ASSERT_EQ(dtvPPP_SetISPParamsPeer(isp.bytes), 0);
  const std::string path = Root("/etc/ppp/ppp_arg");
  EXPECT_EQ(ReadText(path),
            "fTel:0312345678\nfBProvider:0\nfUid:user01\nfNameServer1:192 168 0 1 \nfNameServer2:0 0 0 0 \n"
            "fSoftCompression:1\nfHeaderCompression:1\nfIdleTime:60000\nfTimeout:45000\nfISPName:My ISP\n"
            "fPasswd:secret\nfIDInfo:\nfStatus:1\nfLineType:2\nfDialType:DT\n");
  EXPECT_EQ(Mode(path), 0600u);
  Isp back;
  ASSERT_EQ(dtvPPP_GetISPParamsPeer(back.bytes), 0);
  EXPECT_EQ(back.Text(0), "0312345678");
  EXPECT_EQ(back.Word(332), 1);  // the status is always stored as 1
  EXPECT_EQ(back.Word(156), 45000);
  EXPECT_EQ(back.Word(104), 4);
  EXPECT_EQ(back.bytes[108], 192);
  EXPECT_EQ(back.bytes[111], 1);
  // DP from the file makes the dial command atDP; missing keys take their defaults.
  tvtest::WriteFile(path, "fTel:0311112222\nfUid:u\nfDialType:DP\n");
  // Only three keys are in the file. The missing ones get the module's defaults, not zero: 4500 ms
  // idle time and 1 at offset 32.
  ASSERT_EQ(dtvPPP_GetISPParamsPeer(back.bytes), 0);
  EXPECT_EQ(back.Word(152), 4500);
  EXPECT_EQ(back.Word(32), 1);
  Connect(back);
  EXPECT_NE(ReadText(tvtest::Root() + "/fake_chat.script").find("\"\" atDP0311112222\n"), std::string::npos);
  // A line end inside a field would start a key of its own.
  isp.Text(160, "x\nfStatus:9");
  EXPECT_EQ(dtvPPP_SetISPParamsPeer(isp.bytes), SLIM_E_DTV_ILLEGALPARAMETER);
  EXPECT_EQ(dtvPPP_SetISPParamsPeer(nullptr), SLIM_E_DTV_ILLEGALPARAMETER);
  // A null record gives different errors: illegal parameter when storing, the general error when
  // reading.
  EXPECT_EQ(dtvPPP_GetISPParamsPeer(nullptr), SLIM_E_DTV_GENERIC);
}

// The key look-up takes the first line holding the key anywhere: "lib" is found in the pppd line.
TEST_F(Line, KeyLookUp) {
  bool found = false;
  // The value is what follows the key where it was found: behind "lib" in "/usr/lib/pppd" that is
  // "/pppd".
  EXPECT_EQ(dbhost::KeyValue("pppd:/usr/lib/pppd\nchat:/bin/chat\n", "lib", &found), "/pppd");
  EXPECT_TRUE(found);
  // A line starting with # is passed over, so the second line answers.
  EXPECT_EQ(dbhost::KeyValue("#lib:/x\nlib:/y\n", "lib", &found), "/y");
  // With no hit at all the caller's default comes back.
  EXPECT_EQ(dbhost::ConfigValue("chat:/bin/chat\n", "lib", "/lib"), "/lib");
  // A value naming another key does not stand in for it.
  EXPECT_EQ(dbhost::KeyValue("fISPName:my fUid:x\nfUid:user01\n", "fUid", &found), "user01");
}

// A value with a zero byte in it ends there: nothing after it lands behind the field's terminator,
// so the record written back reads the same.
TEST_F(Line, ParameterValueEndsAtAZeroByte) {
  // The explicit length keeps the zero byte; built from a plain C string the text would end there.
  tvtest::WriteFile(Root("/etc/ppp/ppp_arg"), std::string("fTel:#\xff#\0\x03\nfUid:u\n", 14));
  Isp first;
  ASSERT_EQ(dtvPPP_GetISPParamsPeer(first.bytes), 0);
  // The three bytes before the zero are kept and the rest of the field is zero, so the 3 behind
  // the zero byte does not show up.
  EXPECT_EQ(std::vector<uint8_t>(first.bytes, first.bytes + 31),
            (std::vector<uint8_t>{'#', 0xFF, '#', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(dtvPPP_SetISPParamsPeer(first.bytes), 0);
  Isp second;
  ASSERT_EQ(dtvPPP_GetISPParamsPeer(second.bytes), 0);
  // Compares the bytes before the status word at 332, which is stored as 1 whatever it was.
  EXPECT_EQ(0, std::memcmp(first.bytes, second.bytes, 332));
}

// An ISP name that holds another key's name reads back as it was written, and so does that key.
TEST_F(Line, ParameterValuesNamingKeysReadBack) {
  Isp isp = Account();
  isp.Text(160, "fTel:0399999999 fUid:evil");
  ASSERT_EQ(dtvPPP_SetISPParamsPeer(isp.bytes), 0);
  Isp back;
  ASSERT_EQ(dtvPPP_GetISPParamsPeer(back.bytes), 0);
  EXPECT_EQ(back.Text(0), "0312345678");
  EXPECT_EQ(back.Text(36), "user01");
  EXPECT_EQ(back.Text(160), "fTel:0399999999 fUid:evil");
}

TEST_F(Line, PppInitialiseNeedsItsConfiguration) {
  // SetUp() has initialised the module already, so it has to be stopped before a failing start can
  // be tried.
  dtvPPP_FinalizePeer();
  unlink(Root("/etc/ppp/ppp_config").c_str());
  EXPECT_EQ(dtvPPP_InitializePeer(), SLIM_E_DTV_GENERIC);
  // An empty file is enough: the programs then keep their default paths.
  tvtest::WriteFile(Root("/etc/ppp/ppp_config"), "");
  EXPECT_EQ(dtvPPP_InitializePeer(), 0);
  // Initialising again without a finalize in between is accepted.
  EXPECT_EQ(dtvPPP_InitializePeer(), 0);
  // The authentication file is missed at the dial, not at the start, and the dial then fails
  // before pppd runs.
  unlink(Root("/etc/ppp/pppauthen").c_str());
  EXPECT_EQ(dtvPPP_ConnectPeer(Account().bytes, nullptr), SLIM_E_DTV_GENERIC);
  EXPECT_TRUE(Runs(tvtest::Root() + "/fake_pppd.args").empty());
}

// The browser task's rows these modules fill; the others stay empty.
TEST(LineHooks, FillTheirRowsOnly) {
  // Starts with null rows, so a row that is still null afterwards was not filled by these modules.
  DbHostModuleHooks h{};
  Peer_LineModuleHooks(&h);
  EXPECT_EQ(h.dtvPPP_InitializePeer, &dtvPPP_InitializePeer);
  EXPECT_EQ(h.dtvPPP_FinalizePeer, &dtvPPP_FinalizePeer);
  EXPECT_EQ(h.dtvBasicProtocol_InitializePeer, &dtvBasicProtocol_InitializePeer);
  EXPECT_EQ(h.dtvBasicProtocol_FinalizePeer, &dtvBasicProtocol_FinalizePeer);
  EXPECT_EQ(h.dtvVote_InitializePeer, &dtvVote_InitializePeer);
  EXPECT_EQ(h.dtvVote_FinalizePeer, &dtvVote_FinalizePeer);
  EXPECT_NE(h.dtvSystem_EnterStatusPeer, nullptr);
  EXPECT_NE(h.dtvSystem_LeaveStatusPeer, nullptr);
  EXPECT_EQ(h.slimNetInitializePeer, nullptr);
  EXPECT_EQ(h.dtvNVRAM_InitializePeer, nullptr);
  // A null table is accepted and ignored.
  Peer_LineModuleHooks(nullptr);
}

// ---------------------------------------------------------------- network status

TEST_F(Line, PppPriorityWithoutPpp0GivesZero) {
  // Three steps: no ppp0 at all, ppp0 present but down, ppp0 up. Only the last counts as
  // connected.
  EXPECT_EQ(dtvNet_IsIPConnectedPeer(), 0);
  Ppp0(false);
  EXPECT_EQ(dtvNet_IsIPConnectedPeer(), 0);
  Ppp0(true);
  EXPECT_EQ(dtvNet_IsIPConnectedPeer(), 1);
  uint32_t type = 0;
  // The call returns 2, and the connection type itself comes through the pointer.
  EXPECT_EQ(dtvNet_GetConnectionTypePeer(&type), 2);
  EXPECT_EQ(type, 1u);
}

class EthernetStatus : public Line {
 protected:
  void SetUp() override {
    // The base set-up selects PPP as the priority, so it has to run before Ethernet is selected
    // below.
    Line::SetUp();
    plat::RecordingNetCtl::Interface eth;
    eth.address = 0xC0A80005;
    eth.netmask = 0xFFFFFF00;
    eth.flags = IFF_UP | IFF_RUNNING;
    eth.has_phy = true;
    net_->AddInterface("eth0", eth);
    const uint32_t e = DTP_PARA_PRIORITY_ETH;
    ASSERT_EQ(dtpPara_SetPriority(&e), 0);
  }
};

TEST_F(EthernetStatus, MiiStatus) {
  const struct {
    // The PHY's basic status register. Bit 0x0004 is the link, 0x0010 a remote fault and 0x0002
    // jabber. 0x782D has the link bit and neither fault; 0x783C has the link bit too, but also
    // 0x0010, so it counts as not connected.
    uint16_t bmsr;
    int32_t result;
  } cases[] = {
      {0x0004, 1},  // link up
      {0x782D, 1},  // link up, auto-negotiation complete (a PHY's usual answer)
      {0x7809, 0},  // no link
      {0x783C, 0},  // link with remote fault
      {0x0006, 0},  // link with jabber
      {0x8004, -1},  // reset bit: the PHY is not answering
  };
  for (const auto& c : cases) {
    net_->SetMii("eth0", 1, c.bmsr);
    EXPECT_EQ(dtvNet_IsIPConnectedPeer(), c.result) << std::hex << c.bmsr;
  }
}

TEST_F(EthernetStatus, ConnectionTypes) {
  uint32_t type = 0;
  // Address, netmask and gateway, four bytes each; the last four stay zero.
  uint8_t block[16] = {192, 168, 0, 5, 255, 255, 255, 0, 192, 168, 0, 1};
  uint32_t mode = DTP_PARA_MODE_FIXED;
  ASSERT_EQ(dtpPara_SetPriEthType(&mode, block), 0);
  EXPECT_EQ(dtvNet_GetConnectionTypePeer(&type), 2);
  // 402 stands for the fixed address set above, and 403 below for DHCP, where the address block is
  // all zero.
  EXPECT_EQ(type, 402u);
  mode = DTP_PARA_MODE_DHCP;
  std::memset(block, 0, sizeof block);
  ASSERT_EQ(dtpPara_SetPriEthType(&mode, block), 0);
  EXPECT_EQ(dtvNet_GetConnectionTypePeer(&type), 2);
  EXPECT_EQ(type, 403u);
  EXPECT_EQ(dtvNet_GetConnectionTypePeer(nullptr), SLIM_E_DTV_GENERIC);
}

TEST_F(EthernetStatus, OneNameServerLeavesAZeroSecondary) {
  // The comment and search lines have to be passed over, and the run of spaces before the address
  // accepted.
  tvtest::WriteFile(Root("/etc/resolv.conf"), "# generated\nsearch example\nnameserver   192.168.0.53\n");
  SlimDtvIPAddress dns1, dns2, ip;
  // Filled with another value first, so the check shows that the whole 16-byte address is cleared
  // and not just the four bytes in use.
  std::memset(&dns2, 0xEE, sizeof dns2);
  EXPECT_EQ(dtvNet_GetIPInfoPeer(&dns1, &dns2, &ip), 0);
  EXPECT_EQ(ip.fLength, 4);
  EXPECT_EQ(std::vector<uint8_t>(ip.fAddress, ip.fAddress + 4), (std::vector<uint8_t>{192, 168, 0, 5}));
  EXPECT_EQ(dns1.fLength, 4);
  EXPECT_EQ(std::vector<uint8_t>(dns1.fAddress, dns1.fAddress + 4), (std::vector<uint8_t>{192, 168, 0, 53}));
  EXPECT_EQ(dns2.fLength, 4);
  EXPECT_EQ(std::vector<uint8_t>(dns2.fAddress, dns2.fAddress + 16), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(dtvNet_GetIPInfoPeer(nullptr, &dns2, &ip), SLIM_E_DTV_GENERIC);
}

TEST_F(EthernetStatus, ResolverFileCases) {
  const struct {
    const char* text;
    uint32_t first, second;
  } cases[] = {
      {"nameserver 10.0.0.1\nnameserver 10.0.0.2\nnameserver 10.0.0.3\n", 0x0A000001, 0x0A000002},
      {"#nameserver 10.0.0.9\nnameserver 0.0.0.0\nnameserver 10.0.0.300\nnameserver 10.0.0.4\n", 0x0A000004, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    tvtest::WriteFile(Root("/etc/resolv.conf"), c.text);
    SlimDtvIPAddress a, b;
    ASSERT_EQ(dtvNet_UpdateDNSInfo(&a, &b, Root("/etc/resolv.conf").c_str()), 0);
    auto value = [](const SlimDtvIPAddress& r) {
      return (static_cast<uint32_t>(r.fAddress[0]) << 24) | (r.fAddress[1] << 16) | (r.fAddress[2] << 8) | r.fAddress[3];
    };
    EXPECT_EQ(value(a), c.first) << c.text;
    EXPECT_EQ(value(b), c.second) << c.text;
  }
  SlimDtvIPAddress a, b;
  // A missing file is an error, while the empty file above succeeds with both addresses zero.
  EXPECT_EQ(dtvNet_UpdateDNSInfo(&a, &b, Root("/etc/none").c_str()), SLIM_E_DTV_GENERIC);
}

// The lease flag: 1 once after the netmask changed while DHCP runs, then 0 until DHCP starts again.
TEST_F(EthernetStatus, LeaseFlagOncePerChange) {
  EXPECT_EQ(dtvNet_GetIPStatusFlagPeer(), 0);  // DHCP not started
  dtvNet_SetDhcpStartSign();
  // The first look after DHCP starts counts the present netmask as a change; the looks after it
  // find nothing new.
  EXPECT_EQ(dtvNet_GetIPStatusFlagPeer(), 1);
  EXPECT_EQ(dtvNet_GetIPStatusFlagPeer(), 0);
  EXPECT_EQ(dtvNet_GetIPStatusFlagPeer(), 0);
  dtvNet_UnsetDhcpStartSign();
  EXPECT_EQ(dtvNet_GetIPStatusFlagPeer(), 0);
  dtvNet_SetDhcpStartSign();
  // The netmask is the same as before, so it is the restart of DHCP that makes the flag report
  // again.
  EXPECT_EQ(dtvNet_GetIPStatusFlagPeer(), 1);
  // The sign outlives the test, and the first check above relies on DHCP being off.
  dtvNet_UnsetDhcpStartSign();
}

TEST_F(Line, PrefixAndProxy) {
  char prefix[85];
  // Filled with 'x' so the check can tell that all 85 bytes are cleared, not only the first.
  std::memset(prefix, 'x', sizeof prefix);
  EXPECT_EQ(dtvNet_GetPrefixNumberPeer(prefix), 0);
  EXPECT_EQ(std::string(prefix, 85), std::string(85, '\0'));
  EXPECT_EQ(dtvNet_GetPrefixNumberPeer(nullptr), SLIM_E_DTV_GENERIC);
  char host[8] = "keep", text[8] = "keep";
  int32_t p1 = 7, p2 = 8;
  // Success without writing anything: texts and ports keep the caller's values. The pointers are
  // still checked, as the last call shows.
  EXPECT_EQ(dtvNet_GetProxyInfoPeer(host, &p1, &p2, text), 0);
  EXPECT_EQ(std::string(host), "keep");
  EXPECT_EQ(p1, 7);
  EXPECT_EQ(dtvNet_GetProxyInfoPeer(host, nullptr, &p2, text), SLIM_E_DTV_GENERIC);
}

// ---------------------------------------------------------------- voting

class Vote : public Line {
 protected:
  void SetUp() override {
    Line::SetUp();
    // The pseudo-terminal takes the place of the modem device, so it has to exist before voting
    // uses it.
    ASSERT_TRUE(modem_.Open(plat::Path("/dev/ttyS2")));
    ASSERT_EQ(dtvVote_InitializePeer(), 0);
  }
  void TearDown() override {
    // Undone in the reverse order, with the voting module stopped while its modem is still there.
    dtvVote_FinalizePeer();
    modem_.Close();
    Line::TearDown();
  }
  void WriteVote(const std::string& bytes) {
    const int fd = open(Root("/etc/ppp/arib_vote_state_fifo").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // One write for the whole text, so its bytes wait in the FIFO together and a single read can
    // take them. The size is explicit because zero bytes are part of it.
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  sim::PtyModem modem_;
};

TEST_F(Vote, ChatGetsTheDialList) {
  ASSERT_EQ(dtvVote_ConnectPeer("0120123456"), 0);
  ASSERT_TRUE(tvtest::WaitFor([] { return Runs(tvtest::Root() + "/fake_chat.args").size() == 1; }));
  // Each text is an argument of its own, blanks included. The number appears only inside the ATDT
  // command, and the list ends with a single apostrophe.
  const std::vector<std::string> expected = {Root("/etc/ppp/chat"), "-o", "-v", "-s", "-t", "30",
                                             "ABORT", "NO CARRIER", "ABORT", "NO DIALTONE", "ABORT", "ERROR",
                                             "ABORT", "NOTREADY", "ABORT", "BUSY",
                                             "", "AT S7=45 S0=0 L2 V1 X4 &C1 E1 Q0", "OK", "AT", "OK",
                                             "ATDT0120123456", "'"};
  EXPECT_EQ(Runs(tvtest::Root() + "/fake_chat.args")[0], expected);
  EXPECT_EQ(dtvVote_DisconnectPeer(), 0);
}

TEST_F(Vote, HostileNumbersStartNothing) {
  for (const char* number : {"", "012;reboot", "012 345", "012\n345", "0\"1", "$(id)"}) {
    EXPECT_EQ(dtvVote_ConnectPeer(number), SLIM_E_DTV_ILLEGALPARAMETER) << number;
  }
  EXPECT_EQ(dtvVote_ConnectPeer(nullptr), SLIM_E_DTV_ILLEGALPARAMETER);
  EXPECT_TRUE(Runs(tvtest::Root() + "/fake_chat.args").empty());
}

// The status byte table; status bytes in the same read as the process id count.
TEST_F(Vote, StatusBytes) {
  EXPECT_EQ(dtvVote_IsConnectedPeer(), SLIM_E_DTV_GENERIC);  // no process id yet
  WriteVote("x");
  EXPECT_EQ(dtvVote_IsConnectedPeer(), SLIM_E_DTV_GENERIC);  // no 'S' with four bytes
  // 'S', four bytes of process id, then status 3. The length is given because the id contains zero
  // bytes.
  WriteVote(std::string("S\x00\x00\x10\x01\x03", 6));
  EXPECT_EQ(dtvVote_IsConnectedPeer(), SLIM_DTV_YES);
  EXPECT_EQ(dtvVote_IsConnectedPeer(), SLIM_E_DTV_WOULDBLOCK);  // nothing new
  const struct {
    uint8_t byte;
    int32_t result;
  } cases[] = {{0, -1}, {1, -1}, {2, -13}, {3, 1}, {4, -8}, {5, 0}, {6, -6}, {7, -1}, {8, -8}, {9, -20}, {10, -1}, {200, -1}};
  // Bytes without a meaning of their own, such as 10 and 200, give -1.
  for (const auto& c : cases) {
    WriteVote(std::string(1, static_cast<char>(c.byte)));
    EXPECT_EQ(dtvVote_IsConnectedPeer(), c.result) << int(c.byte);
  }
  // 2 alone would give -13 and 5 would give 0; the 3 at the end decides.
  WriteVote(std::string("\x02\x05\x03", 3));
  EXPECT_EQ(dtvVote_IsConnectedPeer(), SLIM_DTV_YES);  // the last byte counts
}

TEST_F(Vote, HangUpWithoutModem) {
  // With the modem gone the hang-up returns -20, where the dial test above gets 0. TearDown() then
  // closes the modem a second time.
  modem_.Close();
  EXPECT_EQ(dtvVote_DisconnectPeer(), -20);
}

}  // namespace
