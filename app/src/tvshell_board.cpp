// tvshell's simulated board: hardware models and drivers brought up before the start-up and taken
// down after everything that uses them.
#include "tvshell_board.h"

#include <net/if.h>

#include <cstring>
#include <memory>

#include "Utility.h"
#include "app_trace.h"
#include "blitter/blitter.h"
#include "busctl_board.h"
#include "screenout_board.h"
#include "kshim/control.h"
#include "platform/netctl.h"
#include "sim/demux.h"
#include "sim/frontend.h"
#include "sim/physmem.h"
#include "sim/slave_cpu.h"
#include "simgfx/gfx.h"
#include "slavebridge/slavebridge.h"
#include "tsfilter.h"

namespace tvshell {

namespace {

// The section-filter driver's buffer pools. A tuned service holds a large buffer for each of its
// PAT, PMT, NIT, SDT, BIT, the two NBIT and the event tables at once, and data broadcasting and
// downloads take more: sixteen large buffers (the inspection tools, which follow one table kind,
// load four).
const char kSectionPools[] =
    "tablefeed_phyaddr=0x2000000 tablefeed_size=0x56000 SECOutputL_num=16 SECOutputL_size=0x4000 "
    "SECOutputM_num=8 SECOutputM_size=0x1000 SECOutputS_num=16 SECOutputS_size=0x400 "
    "SECBlock4KFilter_num=2 SECBlock4KFilter_size=0x4000 SECBlock1KFilter_num=2 SECBlock1KFilter_size=0x1000";
// The shared and the second CPU's memory, as the bridge driver is loaded on the set.
const char kBridgeMemory[] = "ShMemAddr=0x4000000 ShMemSize=0x800000 SlaveMemAddr=0x3800000 SlaveMemSize=0x800000";
// The OSD frame buffer. The driver's default (7 MiB at 0x1800000, below the section pools) holds the
// broadcast's planes (data broadcasting's, the captions', the switching mask: about 5.5 MiB once a
// service is tuned) but not the menus' plane beside them: a screen takes its scene's back buffer
// and the plane's surface at the scene's size on the panel at 32 bits (the programme guide about
// 5 MiB). This board gives it 16 MiB of free DRAM above the shared memory.
const char kFrameBuffer[] = "FB_phyaddr=0x5000000 FB_size=0x1000000";
// The chip's TS port the BS/CS front end feeds on this board.
constexpr uint32_t kSatellitePort = 2;

struct Board {
  bool i2c = false;
  bool screenout = false;
  std::unique_ptr<sim::DemuxModel> demux;
  bool tsfilter = false;
  std::unique_ptr<sim::SlaveCpu> second_cpu;
  bool slavebridge = false;
  bool graphics = false;
  bool blitter = false;
};
Board g_board;

// The set's Ethernet port on this board: eth0 with its PHY's link up, a locally administered
// hardware address, and a DHCP server on the simulated network that leases 192.168.0.20/24 with the
// router at 192.168.0.1. The set's network settings, link monitor and MAC address service work on
// it; the host's own interfaces are never touched (nor listed: the set sees lo and eth0 only).
plat::RecordingNetCtl g_network;

void StartNetwork() {
  plat::RecordingNetCtl::Interface eth0;
  eth0.flags = IFF_UP | IFF_BROADCAST | IFF_RUNNING | IFF_MULTICAST;
  const uint8_t board_address[6] = {0x02, 0x54, 0x56, 0x00, 0x00, 0x01};
  std::memcpy(eth0.hw_address, board_address, sizeof board_address);
  g_network.AddInterface("eth0", eth0);
  g_network.SetLink("eth0", true);
  g_network.SetDhcpLease("eth0", 0xC0A80014u, 0xFFFFFF00u, 0xC0A80001u);
  plat::SetNetCtl(&g_network);
}

// Loads a driver with its load messages kept out of the program's log: 0, or the load's result.
int Load(const char* module, const char* args) {
  kshim::SetLogSink([](int, const char*, void*) {}, nullptr);
  const int r = kshim::Insmod(module, args ? args : "");
  kshim::SetLogSink(nullptr, nullptr);
  if (r != 0) APP_TRACE(-1, "board: the driver %s did not load (%d)\n", module, r);
  return r;
}

void StartDemux() {
  g_board.demux.reset(new sim::DemuxModel());
  if (!g_board.demux->Attach()) {
    APP_TRACE(-1, "board: the section-filter block's registers are taken\n");
    g_board.demux.reset();
    return;
  }
  g_board.tsfilter = Load(kshim_module_tsfilter(), kSectionPools) == 0;
  sim::BoardFrontEnd().ConnectDemux(g_board.demux.get(), sim::TsSource::Pace::kPcr);
}

void StartSecondCpu() {
  std::memset(sim::PhysToVirt(sim::SlaveCpu::kBlockPhys, sim::SlaveCpu::kBlockSize), 0, sim::SlaveCpu::kBlockSize);
  g_board.second_cpu.reset(new sim::SlaveCpu());
  if (!g_board.second_cpu->Attach()) {
    APP_TRACE(-1, "board: the second CPU's registers are taken\n");
    g_board.second_cpu.reset();
    return;
  }
  g_board.slavebridge = Load(kshim_module_slavebridge(), kBridgeMemory) == 0;
  // The chip's TS input select, as this board wires its TS ports (board/Misc/system.cfg names them
  // to the toolkit): port 1 the terrestrial front end, port 2 the BS/CS front end. The toolkit selects
  // the port with each switch of digital network; the demultiplexer then reads that front end.
  g_board.second_cpu->AddRoutine("Streamhub_SetTSInput", [](const uint32_t* args, uint32_t* results) {
    const uint32_t port = args[0] >= 1 ? args[1] : 0;
    sim::BoardFrontEnd().SelectMainInput(port == kSatellitePort ? sim::FrontEnd::Path::kSatellite
                                                                : sim::FrontEnd::Path::kTerrestrial);
    results[0] = 1;
    results[1] = 1;  // done
  });
  // The decoder firmware, started at its load address as the loader leaves it.
  g_board.second_cpu->Run();
}

void StartGraphics() {
  g_board.graphics = simgfx::AttachGraphics();
  if (!g_board.graphics) {
    APP_TRACE(-1, "board: the graphics blocks' registers are taken\n");
    return;
  }
  g_board.blitter = Load(kshim_module_blitter(), kFrameBuffer) == 0;
}

}  // namespace

void BoardStart() {
  if (g_board.i2c) return;
  StartNetwork();
  g_board.i2c = BusctlBoardUp("tvshell") == 0;
  if (!g_board.i2c) APP_TRACE(-1, "board: the I2C buses are not up: no tuner, no sound chip\n");
  // The display components open the video display driver's node.
  g_board.screenout = ScreenoutBoardUp("tvshell") == 0;
  if (!g_board.screenout) APP_TRACE(-1, "board: the video display driver is not up\n");
  StartDemux();
  StartSecondCpu();
  StartGraphics();
  if (CorVeltraRegMap() != 0) APP_TRACE(-1, "board: the chip registers could not be mapped\n");
}

void BoardStop() {
  if (g_board.blitter) kshim::Rmmod("blitter");
  g_board.blitter = false;
  if (g_board.graphics) simgfx::DetachGraphics();
  g_board.graphics = false;
  if (g_board.slavebridge) {
    Corv_Util_CPUComm_Exit();
    kshim::Rmmod("slavebridge");
  }
  g_board.slavebridge = false;
  if (g_board.second_cpu) g_board.second_cpu->Stop();
  g_board.second_cpu.reset();
  if (g_board.demux) sim::BoardFrontEnd().DisconnectDemux();
  if (g_board.tsfilter) kshim::Rmmod("tsfilter");
  g_board.tsfilter = false;
  g_board.demux.reset();
  if (g_board.screenout) ScreenoutBoardDown();
  g_board.screenout = false;
  plat::SetNetCtl(nullptr);
}

}  // namespace tvshell
