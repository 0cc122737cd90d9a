// scripts/run end to end: a key pressed on the simulated microcontroller reaches tvshell's UI entry
// point through serialbridge, the power key takes the set to stand-by, and quit ends every process
// cleanly.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "description.h"
#include "logo_module_layout.h"
#include "run_script.h"
#include "tvtest/tvtest.h"

namespace {

using e2e::PidsIn;
using e2e::ReadText;
using e2e::RunScript;

TEST(RunScriptE2E, KeyReachesTheUiAndQuitStopsEverything) {
  const std::string root = tvtest::Root() + "/run";
  RunScript run;
  ASSERT_TRUE(run.Start(root));
  ASSERT_TRUE(run.WaitForLine("run: ready", 120)) << run.output();
  std::vector<int> pids = PidsIn(run.output());
  ASSERT_EQ(pids.size(), 3u) << run.output();

  run.Send("key OK");
  ASSERT_TRUE(run.WaitForLine("run: key OK: ok", 60)) << run.output();
  const std::string tvshell_log = root + "/log/tvshell.log";
  EXPECT_TRUE(tvtest::WaitFor([&] { return ReadText(tvshell_log).find("HandleEvent 0x10000b") != std::string::npos; },
                              60000))
      << ReadText(tvshell_log);
  run.Send("key 1 repeat");
  EXPECT_TRUE(tvtest::WaitFor([&] { return ReadText(tvshell_log).find("HandleEvent 0x1100019") != std::string::npos; },
                              60000))
      << ReadText(tvshell_log);

  // Keys other than BACK are dropped while a channel scan runs: the power key comes after the first
  // start's scan and tune.
  if (run.output().find("run: tuned ") == std::string::npos) {
    ASSERT_TRUE(run.WaitForLine("run: tuned ", 300)) << run.output() << ReadText(tvshell_log);
  }
  // The power key darkens the set at once (the false power-off, power state 3); a minute later the
  // set goes to stand-by: the microcontroller is told the stand-by state and then asked to cut the
  // power, which ends tvshell. The simulator's state shows both.
  run.Send("power");
  ASSERT_TRUE(run.WaitForLine("run: power: ok", 60)) << run.output();
  EXPECT_TRUE(tvtest::WaitFor([&] { return ReadText(root + "/log/mcusim.log").find("mcusim: power state 3") != std::string::npos; },
                              60000))
      << ReadText(tvshell_log);
  ASSERT_TRUE(run.WaitForLine("run: the power was cut: tvshell ended", 180)) << run.output() << ReadText(tvshell_log);
  EXPECT_NE(ReadText(root + "/log/mcusim.log").find("mcusim: power off"), std::string::npos);
  run.Send("state");
  ASSERT_TRUE(run.WaitForLine("run: state: ", 60)) << run.output();
  const std::string state = run.output().substr(run.output().rfind("run: state: "));
  EXPECT_NE(state.find(" power_state=0 "), std::string::npos) << state;
  EXPECT_NE(state.find(" power_offs=1 "), std::string::npos) << state;

  run.Send("quit");
  EXPECT_EQ(run.Wait(120), 0) << run.output();
  EXPECT_NE(run.output().find("run: mcusim ended with status 0"), std::string::npos) << run.output();
  EXPECT_NE(run.output().find("run: serialbridge ended with status 0"), std::string::npos) << run.output();
  EXPECT_NE(run.output().find("run: tvshell ended with status 0"), std::string::npos) << run.output();
  EXPECT_NE(run.output().find("run: all stopped"), std::string::npos) << run.output();
  for (int pid : pids) {
    EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "process " << pid << " still runs";
  }
  // The bridge removed its socket and the simulator its line.
  EXPECT_NE(access((root + "/tmp/kq_rs232_server").c_str(), F_OK), 0);
  EXPECT_NE(access((root + "/dev/ttyS1").c_str(), F_OK), 0);
  const std::string sim_log = ReadText(root + "/log/mcusim.log");
  EXPECT_NE(sim_log.find("pairing_errors=0"), std::string::npos) << sim_log;
  EXPECT_EQ(sim_log.find("the bridge did not close the line"), std::string::npos) << sim_log;
  // The display layer started and its settings records reached the run root (its background
  // service or the stop signal wrote them).
  EXPECT_NE(ReadText(tvshell_log).find("VDL Init OK"), std::string::npos) << ReadText(tvshell_log);
  EXPECT_EQ(access((root + "/etc/arib/VDL_AudioMode").c_str(), F_OK), 0);
  // A normal start reports no driver as failed (the test-event port is off by configuration).
  EXPECT_EQ(ReadText(tvshell_log).find("Initialze failed"), std::string::npos) << ReadText(tvshell_log);
  // The display chain starts whole: the video display node opens, and no component logs a FATAL
  // line (the board's settings database holds every module the components read).
  std::istringstream lines(ReadText(tvshell_log));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("disp_video failed"), std::string::npos) << line;
    EXPECT_EQ(line.find("FATAL"), std::string::npos) << line;
  }
}

// The run root of a new set: the first start scans the generated network, stores what it found and
// tunes its first service; scripts/run tells the tune. The second start on the same root tunes the
// same service from the store, without scanning.
TEST(RunScriptE2E, TheFirstStartScansAndTunesAndTheSecondStartKeepsTheChannel) {
  const std::string root = tvtest::Root() + "/firststart";
  std::string first_tune;
  std::string user_settings;
  for (int start = 1; start <= 2; start++) {
    SCOPED_TRACE(start);
    RunScript run;
    ASSERT_TRUE(run.Start(root));
    ASSERT_TRUE(run.WaitForLine("run: ready", 120)) << run.output();
    ASSERT_TRUE(run.WaitForLine("run: tuned ", 300)) << run.output() << ReadText(root + "/log/tvshell.log");
    const std::string out = run.output();
    const std::string tune = out.substr(out.find("run: tuned "));
    const std::string log = ReadText(root + "/log/tvshell.log");
    run.Send("quit");
    EXPECT_EQ(run.Wait(120), 0) << run.output();
    const bool scanned = log.find("tvshell: no terrestrial service stored") != std::string::npos;
    if (start == 1) {
      EXPECT_TRUE(scanned) << log;
      // The network's first terrestrial service, under its three-digit number and its SDT name
      // ("テスト総合１").
      EXPECT_EQ(tune.substr(0, tune.find('\n')), "run: tuned 011 \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\xe7\xb7\x8f\xe5\x90\x88\xef\xbc\x91 (service 0x0400)") << log;
      first_tune = tune.substr(0, tune.find('\n'));
      // The scan service rebuilt the one-touch keys from the channel table the generated NIT's
      // remote-control keys filled: keys 1, 2 and 4, key 1 on the first service.
      const size_t keys = log.find("tvshell: one-touch keys:");
      ASSERT_NE(keys, std::string::npos) << log;
      const std::string key_line = log.substr(keys, log.find('\n', keys) - keys);
      EXPECT_EQ(key_line, "tvshell: one-touch keys: 1=0x0400 2=0x0408 4=0x0410") << log;
      // The stores the scan and the tune wrote.
      EXPECT_EQ(access((root + "/etc/arib/VDL_VideoPM").c_str(), F_OK), 0);
      // The user settings stores, written by the first start.
      user_settings = ReadText(root + "/etc/arib/APPInfo") + ReadText(root + "/etc/arib/APPBacklightInfo");
      EXPECT_EQ(user_settings.size(), 4u + 808u + 4u + 20u);
    } else {
      EXPECT_FALSE(scanned) << log;
      EXPECT_EQ(tune.substr(0, tune.find('\n')), first_tune) << log;
      // What the first start stored is read back: no settings record is taken from its defaults.
      EXPECT_EQ(log.find("defaults taken"), std::string::npos) << log;
      // The user settings stores are read back and left as they were.
      EXPECT_EQ(ReadText(root + "/etc/arib/APPInfo") + ReadText(root + "/etc/arib/APPBacklightInfo"), user_settings);
    }
    for (const char* bad : {"Failed", "failed", "wrong"}) {
      std::istringstream lines(log);
      for (std::string line; std::getline(lines, line);) {
        if (line.find("FATAL") != std::string::npos) continue;  // the board gaps, checked above
        EXPECT_EQ(line.find(bad), std::string::npos) << line;
      }
    }
  }
}

// A channel change through the running set: tvshell's console tunes another terrestrial service
// over the simulated front end (another transport stream), the A/V runs on the new PMT's default
// content, and the current channel is stored: the next start on the same root tunes it.
TEST(RunScriptE2E, AChannelChangeTunesTheNewServiceAndTheNextStartKeepsIt) {
  const std::string root = tvtest::Root() + "/change";
  const std::string tvshell_log = root + "/log/tvshell.log";
  // "テスト教育１" on UHF 16: video 0x0111 and audio 0x0112 in its PMT.
  const std::string tuned = "tuned 021 \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88\xe6\x95\x99\xe8\x82\xb2\xef\xbc\x91 (service 0x0408)";
  {
    RunScript run;
    ASSERT_TRUE(run.Start(root));
    ASSERT_TRUE(run.WaitForLine("run: tuned 011 ", 300)) << run.output() << ReadText(tvshell_log);
    // A number no service has is refused with a line, and nothing is tuned.
    run.Send("tune 999");
    ASSERT_TRUE(run.WaitForLine("run: tune 999: result -1", 60)) << run.output();
    EXPECT_NE(ReadText(tvshell_log).find("tvshell: tune: no terrestrial service 999"), std::string::npos);
    run.Send("tune 021");
    ASSERT_TRUE(run.WaitForLine("run: tune 021: result 0", 60)) << run.output();
    ASSERT_TRUE(tvtest::WaitFor([&] { return ReadText(tvshell_log).find("tvshell: " + tuned) != std::string::npos; },
                                120000))
        << ReadText(tvshell_log);
    run.Send("console TTK av getPid");
    ASSERT_TRUE(run.WaitForLine("run: console TTK av getPid: result 0", 60)) << run.output();
    EXPECT_TRUE(tvtest::WaitFor([&] { return ReadText(tvshell_log).find("video_pid=273, audio_pid=274.") != std::string::npos; },
                                60000))
        << ReadText(tvshell_log);
    run.Send("quit");
    EXPECT_EQ(run.Wait(120), 0) << run.output();
  }
  RunScript again;
  ASSERT_TRUE(again.Start(root));
  ASSERT_TRUE(again.WaitForLine("run: tuned ", 300)) << again.output() << ReadText(tvshell_log);
  const std::string out = again.output();
  const std::string line = out.substr(out.find("run: tuned "));
  EXPECT_EQ(line.substr(0, line.find('\n')), "run: " + tuned) << ReadText(tvshell_log);
  EXPECT_EQ(ReadText(tvshell_log).find("no terrestrial service stored"), std::string::npos);
  again.Send("quit");
  EXPECT_EQ(again.Wait(120), 0) << again.output();
}

// The lines of a log that tell of a fault: FATAL, failed or wrong.
std::vector<std::string> FaultLines(const std::string& log) {
  std::vector<std::string> faults;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    for (const char* bad : {"FATAL", "Failed", "failed", "wrong"})
      if (line.find(bad) != std::string::npos) {
        faults.push_back(line);
        break;
      }
  return faults;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
  return n;
}

// The BS logo download through the running set. After a clean first start, the console's commands
// do what the set's menus and schedule do: the scan menu's scan on BS digital, a BS tune, the logo
// announcement watch the set's download monitor keeps on BS, and, once the generated network's
// announcement is in, the download its wake-up at the logo time starts. The engineering service's
// carousel ends in the BS logo module file under the run root, holding the module the network's
// description gives, and the toolkit's report 44 comes once.
TEST(RunScriptE2E, TheBsLogoDownloadEndsInTheLogoModuleFileAndOneReport) {
  tsgen::Network network;
  std::string error;
  ASSERT_TRUE(tsgen::LoadDescription(TSGEN_EXAMPLES_DIR "/network.ini", &network, &error)) << error;
  const logotest::LogoModule module = logotest::BsLogoModule(network);
  ASSERT_EQ(module.logos, 1u) << "one BS logo in the shared network";
  const std::string root = tvtest::Root() + "/logo";
  const std::string tvshell_log = root + "/log/tvshell.log";
  const std::string logo_file = root + logotest::BsLogoModuleFile(module.type);
  const std::string ended = "tvshell: logo download ended: ";

  RunScript run;
  ASSERT_TRUE(run.Start(root));
  ASSERT_TRUE(run.WaitForLine("run: tuned 011 ", 300)) << run.output() << ReadText(tvshell_log);
  EXPECT_EQ(FaultLines(ReadText(tvshell_log)), std::vector<std::string>{}) << "the boot";

  run.Send("scan bs");
  ASSERT_TRUE(run.WaitForLine("run: scan bs: result 0", 120)) << run.output() << ReadText(tvshell_log);
  run.Send("tune bs 101");
  ASSERT_TRUE(run.WaitForLine("run: tune bs 101: result 0", 60)) << run.output();
  // "ＢＳテスト１", service 101.
  ASSERT_TRUE(tvtest::WaitFor(
      [&] {
        return ReadText(tvshell_log).find("tvshell: tuned 101 \xef\xbc\xa2\xef\xbc\xb3\xe3\x83\x86\xe3\x82\xb9"
                                          "\xe3\x83\x88\xef\xbc\x91 (service 0x0065)") != std::string::npos;
      },
      120000))
      << ReadText(tvshell_log);
  EXPECT_NE(access(logo_file.c_str(), F_OK), 0) << "no logo before the download";
  run.Send("logo monitor bs on");
  ASSERT_TRUE(run.WaitForLine("run: logo monitor bs on: result 0", 60)) << run.output();
  ASSERT_TRUE(tvtest::WaitFor(
      [&] {
        return ReadText(tvshell_log).find("tvshell: download announced: result 0, maker 0xff, model 0xfe") !=
               std::string::npos;
      },
      300000))
      << ReadText(tvshell_log);
  run.Send("logo download bs");
  ASSERT_TRUE(run.WaitForLine("run: logo download bs: result 0", 60)) << run.output() << ReadText(tvshell_log);
  ASSERT_TRUE(tvtest::WaitFor([&] { return ReadText(tvshell_log).find(ended) != std::string::npos; }, 300000))
      << ReadText(tvshell_log);
  EXPECT_EQ(tvtest::ReadFile(logo_file), logotest::StoredLogoFile(module.bytes));
  // The version in use now is the announced one: the same announcement asks for nothing more.
  run.Send("logo download bs");
  ASSERT_TRUE(run.WaitForLine("run: logo download bs: result -1", 60)) << run.output();
  run.Send("quit");
  EXPECT_EQ(run.Wait(120), 0) << run.output();

  const std::string log = ReadText(tvshell_log);
  EXPECT_EQ(CountOf(log, ended), 1u) << log;
  EXPECT_EQ(CountOf(log, ended + "result 0, type 1\n"), 1u) << log;
}


// ---- the set over time: stand-by jobs and wake-ups

// A set woken for the programme guide. The first run scans and tunes (a normal start); the second
// starts in power-on mode 2: the set collects the generated network's guide with the screen off, goes
// back to stand-by with its wake-ups programmed (the guide's among them) and loses its power, which
// ends tvshell. "wake" then moves the simulator's clock to the next wake-up and starts the set in
// that wake-up's mode: the next guide collection, which ends in stand-by again.
TEST(RunScriptE2E, AWakeUpForTheGuideCollectsItAndTheNextWakeUpRunsTheNextJob) {
  const std::string root = tvtest::Root() + "/wake";
  const std::string tvshell_log = root + "/log/tvshell.log";
  const std::string sim_log = root + "/log/mcusim.log";
  {
    RunScript run;
    ASSERT_TRUE(run.Start(root));
    ASSERT_TRUE(run.WaitForLine("run: tuned 011 ", 300)) << run.output() << ReadText(tvshell_log);
    run.Send("quit");
    ASSERT_EQ(run.Wait(120), 0) << run.output();
  }
  RunScript run;
  ASSERT_TRUE(run.Start(root, {"--power-on-mode", "2"}));
  ASSERT_TRUE(run.WaitForLine("run: ready", 120)) << run.output();
  ASSERT_TRUE(run.WaitForLine("run: the power was cut: tvshell ended", 600)) << run.output() << ReadText(tvshell_log);
  std::string log = ReadText(tvshell_log);
  EXPECT_NE(log.find("System is awakened up by mode: 2 "), std::string::npos) << log;
  EXPECT_NE(log.find("Start EPG download!"), std::string::npos) << log;
  EXPECT_NE(log.find("EPG dowload succeed!!"), std::string::npos) << log;
  // The stand-by told the microcontroller the service state first, then the stand-by state, then
  // programmed the guide's wake-up and cut the power.
  std::string sim = ReadText(sim_log);
  EXPECT_NE(sim.find("mcusim: sw state 2"), std::string::npos) << sim;
  const size_t standby = sim.find("mcusim: power state 0");
  ASSERT_NE(standby, std::string::npos) << sim;
  const size_t guide_wakeup = sim.find("mcusim: service time 1 set", standby);
  ASSERT_NE(guide_wakeup, std::string::npos) << sim;
  EXPECT_LT(guide_wakeup, sim.find("mcusim: power cut", standby)) << sim;

  run.Send("wake");
  ASSERT_TRUE(run.WaitForLine("run: wake: ok mode 2 at ", 60)) << run.output();
  ASSERT_TRUE(run.WaitForLine("run: tvshell started in power-on mode 2", 120)) << run.output();
  ASSERT_TRUE(run.WaitForLine("run: the power was cut: tvshell ended", 600)) << run.output() << ReadText(tvshell_log);
  log = ReadText(tvshell_log);
  EXPECT_EQ(CountOf(log, "EPG dowload succeed!!"), 2u) << log;
  EXPECT_EQ(CountOf(ReadText(sim_log), "mcusim: power cut"), 2u);

  run.Send("quit");
  EXPECT_EQ(run.Wait(120), 0) << run.output();
  EXPECT_EQ(CountOf(run.output(), "run: tvshell ended with status 0"), 2u) << run.output();
}

// ---- the main window's source switch through the running set

// The value of a demodulator register the console's "i2c" command logged last (-1: none yet).
int LoggedRegister(const std::string& log, int address, int reg) {
  char key[64];
  std::snprintf(key, sizeof key, "tvshell: i2c 1 0x%02x reg %d = ", address, reg);
  const size_t at = log.rfind(key);
  if (at == std::string::npos) return -1;
  return std::atoi(log.c_str() + at + std::strlen(key));
}

// Reads the registers through the console and waits for their lines; false when they do not come.
bool ReadRegisters(RunScript& run, const std::string& log_path, int address, const std::vector<int>& regs,
                   std::vector<int>* values) {
  const size_t lines_before = CountOf(ReadText(log_path), "tvshell: i2c 1 ");
  std::string line = "console i2c " + std::to_string(address);
  for (int reg : regs) line += " " + std::to_string(reg);
  run.Send(line);
  if (!run.WaitForLine("run: " + line + ": result 0", 60)) return false;
  if (!tvtest::WaitFor([&] { return CountOf(ReadText(log_path), "tvshell: i2c 1 ") >= lines_before + regs.size(); },
                       30000))
    return false;
  const std::string log = ReadText(log_path);
  values->clear();
  for (int reg : regs) values->push_back(LoggedRegister(log, address, reg));
  return true;
}

// A switch from BS to terrestrial digital through the running set, as the source key does it: the
// terrestrial (OFDM) demodulator of the tuner module (bus 1, 0x20) is turned on, as its registers
// read back from the simulated chip show (3 = 112, 30 = 8, 31 = 168), the last terrestrial service
// of the generated network is tuned again and locks, and the set stops cleanly with the background
// thread joined.
TEST(RunScriptE2E, ASwitchFromBsToTerrestrialTurnsOnTheTerrestrialDemodulatorAndTheChannelLocks) {
  const std::string root = tvtest::Root() + "/source";
  const std::string tvshell_log = root + "/log/tvshell.log";
  constexpr int kOfdm = 0x20;
  RunScript run;
  ASSERT_TRUE(run.Start(root));
  ASSERT_TRUE(run.WaitForLine("run: tuned 011 ", 300)) << run.output() << ReadText(tvshell_log);

  // BS without a scan has no channel to tune: the source is switched and the switch says so.
  run.Send("console source 154");
  ASSERT_TRUE(run.WaitForLine("run: console source 154: result", 60)) << run.output();
  ASSERT_TRUE(tvtest::WaitFor([&] { return ReadText(tvshell_log).find("tvshell: source 154: result -1") != std::string::npos; },
                              30000))
      << ReadText(tvshell_log);
  std::vector<int> before;
  ASSERT_TRUE(ReadRegisters(run, tvshell_log, kOfdm, {3}, &before)) << run.output() << ReadText(tvshell_log);
  // The terrestrial tune left the demodulator's output register off; nothing on BS turned it on.
  ASSERT_NE(before[0], 112) << ReadText(tvshell_log);

  const size_t tuned_before = CountOf(ReadText(tvshell_log), "tvshell: tuned 011 ");
  run.Send("console source 113");
  ASSERT_TRUE(run.WaitForLine("run: console source 113: result 0", 60)) << run.output() << ReadText(tvshell_log);
  std::vector<int> after;
  ASSERT_TRUE(ReadRegisters(run, tvshell_log, kOfdm, {3, 30, 31}, &after)) << run.output() << ReadText(tvshell_log);
  EXPECT_EQ(after, (std::vector<int>{112, 8, 168})) << ReadText(tvshell_log);
  // The terrestrial service the set was on locks again (the toolkit's tune end names it).
  EXPECT_TRUE(tvtest::WaitFor([&] { return CountOf(ReadText(tvshell_log), "tvshell: tuned 011 ") > tuned_before; },
                              120000))
      << ReadText(tvshell_log);
  std::vector<int> lock;
  ASSERT_TRUE(ReadRegisters(run, tvshell_log, kOfdm, {0x80}, &lock)) << run.output();
  EXPECT_EQ(lock[0] & 0x08, 0) << "lock register " << lock[0];

  run.Send("quit");
  EXPECT_EQ(run.Wait(120), 0) << run.output();
  EXPECT_NE(run.output().find("run: tvshell ended with status 0"), std::string::npos) << run.output();
  EXPECT_NE(ReadText(tvshell_log).find("APP Background Thread ends"), std::string::npos) << ReadText(tvshell_log);
}

}  // namespace
