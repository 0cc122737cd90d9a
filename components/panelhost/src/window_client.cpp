// Where and how the pictures sit on the screen: the window manager's entries (screen commands,
// styles, side by side, custom, OSD and logical windows, demo mode, mirroring, auto phase), and the
// few that program the chip directly (stacking of the two pictures, OSD plane switches, raw window
// rectangles). They keep no state: the window manager keeps the windows and styles.
#include "client.h"
#include "hyxrt/hyx_display.h"

namespace {

// The same text for every window-manager entry (the module's name is spelt so in the log).
const char kWindowManagerMissing[] = "GetModule hyx.window.windowmanger failed";

TIWindowManager* WindowManager() {
  // The second argument replaces the lookup's own failure text, so each entry that goes through
  // here logs the same line.
  return LookUp<TIWindowManager>("hyx.window.windowmanager", kWindowManagerMissing);
}

// Looks the window manager up without the lock, then calls `operation` on it under the lock.
template <class Operation>
void WithWindowManager(Operation operation) {
  // Without a manager the operation is not run and the caller is not told. Operations may capture
  // the entry's parameters by reference because they run before this function returns.
  TIWindowManager* manager = WindowManager();
  if (!manager) return;
  TVexoSemAutoLock lock;
  operation(manager);
}

const BlueScreenColor kBlack = {0, 0, 0};

// The style entries: cover the picture of `output`, change its style, announce the caller's
// style, uncover, all under the lock.
template <class Change>
void ChangeStyle(EOutputType output, uint32_t style, Change change) {
  // Each lookup that can fail comes before the first message, so an early return can never leave
  // the picture covered. A new check belongs above the lock, not between the two cover messages.
  TIMessageManager* messageManager = LookUp<TIMessageManager>("hyx.messagemanager");
  if (!messageManager) return;
  TMessageSender sender(messageManager);
  TIWindowManager* manager = WindowManager();
  if (!manager) return;
  TISourceManager* sourceManager = LookUp<TISourceManager>("hyx.sourcemanager");
  if (!sourceManager) return;
  TIDevice* device = sourceManager->GetOuputDevice(output);
  if (!device) return;
  TVexoSemAutoLock lock;
  sender.SendBlueScreen(output, BLUESCREEN_WINDOWSTYLE, kBlack, 1);
  change(manager, device);
  // Receivers get the caller's style byte, not the mapped code: main style 10 is set as 0x90009
  // but announced as 10.
  sender.SendVideoStyleChanged(output, device, uint8_t(style));
  sender.SendBlueScreen(output, BLUESCREEN_WINDOWSTYLE, kBlack, 0);
}

}  // namespace

namespace panelhost {

// Translates the main picture's style numbers into the window manager's codes. The codes do not
// follow the index beyond 8: style 10 gives 0x90009, 12 gives 0x9001A and 15 gives 0x90016.
uint32_t MPWinStyleMapToHXD(uint8_t style) {
  static const uint32_t kCodes[16] = {0x90000, 0x90001, 0x90002, 0x90003, 0x90004, 0x90005, 0x90006, 0x90007,
                                      0x90008, 0,       0x90009, 0,       0x9001A, 0x9000B, 0x90017, 0x90016};
  // The bound keeps the index inside the table. A result of 0 means either a style above 15 or one
  // of the gaps at 9 and 11.
  return style < 16 ? kCodes[style] : 0;
}

// Accepts a window pair only if window[1] lies within window[0]; shared edges are allowed. With an
// outer range of 0 to 1920, an inner end of 1920 passes and 1921 fails. The two are checked only
// against each other, not against the screen.
bool WinParaCheck(const TCustomWindow* window) {
  if (!window) return false;
  const TWindow& outer = window->window[0];
  const TWindow& inner = window->window[1];
  return inner.wHStart >= outer.wHStart && inner.wHEnd <= outer.wHEnd && inner.wVStart >= outer.wVStart &&
         inner.wVEnd <= outer.wVEnd;
}

}  // namespace panelhost

uint32_t VexoSetScreen(int, uint32_t command, uint32_t value) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetScreen");
  CLIENT_LOG(HYX_LOG_INFO, "Enter VexoSetScreen:Command=0x%x, Value=0x%x", unsigned(uint8_t(command)), unsigned(value));
  TIWindowManager* manager = WindowManager();
  if (!manager) return 0;
  TVexoSemAutoLock lock;
  // SetScreen takes the value by address, so it gets a local copy; anything it writes there is
  // dropped and does not reach the caller.
  uint32_t copy = value;
  return uint8_t(manager->SetScreen(uint8_t(command), &copy));
  CLIENT_CATCH_RETURN("VexoSetScreen", 0)
}

uint32_t VexoGetScreen(int, uint32_t command) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetScreen");
  TIWindowManager* manager = WindowManager();
  // A missing manager reads as 1 here, while VexoSetScreen answers 0 in the same case.
  if (!manager) return 1;
  TVexoSemAutoLock lock;
  return manager->GetScreen(uint8_t(command));
  CLIENT_CATCH_RETURN("VexoGetScreen", 1)
}

void VexoSetPIPLocation(int, uint32_t location) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetPIPLocation");
  WithWindowManager([&](TIWindowManager* m) { m->SetPIPLocation(uint8_t(location)); });
  CLIENT_CATCH("VexoSetPIPLocation")
}

void VexoSetPOP(int, uint32_t on, uint32_t first, uint32_t second) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetPOP");
  // The switch is reduced to 0 or 1 from its low byte, so 0x100 counts as off; the other two
  // arguments are cut to bytes without being checked.
  WithWindowManager([&](TIWindowManager* m) { m->SetPOP(uint8_t(on) ? 1 : 0, uint8_t(first), uint8_t(second)); });
  CLIENT_CATCH("VexoSetPOP")
}

void VexoSetAFDStyle(int, uint32_t style) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetAFDStyle");
  WithWindowManager([&](TIWindowManager* m) { m->SetAFDStyle(uint8_t(style)); });
  CLIENT_CATCH("VexoSetAFDStyle")
}

void VexoAutoPhase(int) {
  CLIENT_TRY
  CVEXOInOut trace("VexoAutoPhase");
  WithWindowManager([](TIWindowManager* m) { m->AutoPhase(); });
  CLIENT_CATCH("VexoAutoPhase")
}

void VexoSetDemoMode(int, uint32_t mask, uint32_t on) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetDemoMode");
  CLIENT_LOG(HYX_LOG_FINE, "Demo mode:%0x,%s", unsigned(mask), uint8_t(on) ? "TRUE" : "FALSE");
  // The mask keeps all its 32 bits, while the switch is cut to its low byte and passed on without
  // being reduced to 0 or 1.
  WithWindowManager([&](TIWindowManager* m) { m->SetDemoMode(mask, uint8_t(on)); });
  CLIENT_CATCH("VexoSetDemoMode")
}

void VexoSetMHEGSceneAspectRatio(int, uint32_t ratio) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMHEGSceneAspectRatio");
  WithWindowManager([&](TIWindowManager* m) { m->SetMHEGSceneAspectRatio(uint8_t(ratio)); });
  CLIENT_CATCH("VexoSetMHEGSceneAspectRatio")
}

void VexoSetMHEGVideoMode(int, uint32_t mode) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMHEGVideoMode");
  WithWindowManager([&](TIWindowManager* m) { m->SetMHEGVideoMode(uint8_t(mode)); });
  CLIENT_CATCH("VexoSetMHEGVideoMode")
}

void VexoSetWidescreenAlignment(int, uint32_t alignment) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetWidescreenAlignment");
  WithWindowManager([&](TIWindowManager* m) { m->SetWidescreenAlignment(uint8_t(alignment)); });
  CLIENT_CATCH("VexoSetWidescreenAlignment")
}

void VexoSetCustomerWindow(int, uint32_t output, TCustomWindow window) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMPPPSpecifiedWindow");
  TIWindowManager* manager = WindowManager();
  // A pair whose inner window sticks out of the outer one is dropped without a log line or a
  // result, and the previous window stays in force.
  if (!manager || !panelhost::WinParaCheck(&window)) return;
  TVexoSemAutoLock lock;
  manager->SetMPPPSpecifiedWindow(uint8_t(output), window);
  CLIENT_CATCH("VexoSetCustomerWindow")
}

void VexoSetCustomerOSDWindow(int, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, uint32_t v6,
                              uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10, uint32_t v11, uint32_t v12,
                              uint32_t v13, uint32_t v14) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetOSDSpecifiedWindow");
  WithWindowManager([&](TIWindowManager* m) {
    // The fifth and sixth values are cut to 16 bits while the others pass at full width. The order
    // is the manager's parameter order, so the values must not be rearranged.
    m->SetOSDSpecifiedWindow(v1, v2, v3, v4, uint16_t(v5), uint16_t(v6), v7, v8, v9, v10, v11, v12, v13, v14);
  });
  CLIENT_CATCH("VexoSetCustomerOSDWindow")
}

void VexoSetDisplayLogicalWindow(int, uint32_t window, uint32_t aspect, const VexoBMLArea* area) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetDisplayLogicalWindow");
  if (!area) return;
  // The initialiser fills TLogicalWindow by position, so the order here must follow that type's
  // fields. Left and Top are cut to 16 bits. The manager gets this copy and never the caller's own
  // area.
  const TLogicalWindow copy = {area->Reserved,          uint16_t(area->Left), area->Right,     uint16_t(area->Top),
                               area->Bottom,            area->ViewWidth,      area->ViewHeight};
  WithWindowManager([&](TIWindowManager* m) { m->SetDisplayLogicalWindow(uint8_t(window), uint8_t(aspect), copy); });
  CLIENT_CATCH("VexoSetDisplayLogicalWindow")
}

void VexoGetOSDWindowLocation(int, uint32_t plane, TWindow* location) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetOSDWindowLocation");
  // If the manager is missing, *location keeps what it held, so the caller should fill it with a
  // known value first.
  WithWindowManager([&](TIWindowManager* m) { m->GetOSDWindowLocation(uint8_t(plane), location); });
  CLIENT_CATCH("VexoGetOSDWindowLocation")
}

void VexoGetCurrentDisplayRatioInfo(int, uint32_t output, uint32_t* first, uint32_t* second, uint32_t* third,
                                    uint32_t* fourth) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetCurrentDisplayRatioInfo");
  WithWindowManager(
      [&](TIWindowManager* m) { m->GetCurrentDisplayRatioInfo(uint8_t(output) ? 1 : 0, first, second, third, fourth); });
  CLIENT_CATCH("VexoGetCurrentDisplayRatioInfo")
}

void VexoSetDisplayMirrorType(uint32_t type) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetDisplayMirrorType");
  WithWindowManager([&](TIWindowManager* m) { m->SetDisplayMirrorType(type); });
  CLIENT_CATCH("VexoSetDisplayMirrorType")
}

void VexoSetScreenMoveWindow(uint32_t which, uint32_t first, uint32_t second, uint32_t third) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetScreenMoveWindow");
  WithWindowManager([&](TIWindowManager* m) { m->SetScreenMoveWindow(uint8_t(which), first, second, third); });
  CLIENT_CATCH("VexoSetScreenMoveWindow")
}

void VexoSetMPStyle(int, uint32_t style) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMPStyle");
  // Mapped before anything is covered. A style without a code is not refused: it goes on to the
  // manager as code 0.
  const uint32_t code = panelhost::MPWinStyleMapToHXD(uint8_t(style));
  ChangeStyle(OUTPUT_MP, style, [code](TIWindowManager* manager, TIDevice* device) {
    // Runs inside ChangeStyle, with the picture covered and the lock held, so other users of the
    // lock also wait for this sync.
    kdWaitForVSync();
    manager->SetMPStyle(0, code);
    // Only style 10, whose code is 0x90009, turns the device's automatic style on; each other
    // style turns it off, so no earlier setting lingers.
    device->EnableAutoStyle(code == 0x90009 ? 1 : 0);
  });
  CLIENT_CATCH("VexoSetMPStyle")
}

void VexoSetPIPStyle(int, uint32_t style) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetPIPStyle");
  // The sub picture has no code table: the style byte goes to the manager as it is, and the device
  // is not involved.
  ChangeStyle(OUTPUT_PIP, style, [style](TIWindowManager* manager, TIDevice*) { manager->SetPIPStyle(uint8_t(style)); });
  CLIENT_CATCH("VexoSetPIPStyle")
}

void VexoSetMPOnPIP(uint32_t onTop) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetMPOnPIP");
  TVexoSemAutoLock lock;
  kdSetVyroLogicalPage(25);
  // Read, change and write back, so that only bit 0x02 moves. The lock must cover all three steps
  // and the page selection, or another thread's write to this port could be lost.
  const uint8_t value = kdReadIndexPort(0x50);
  kdWriteIndexPort(0x50, uint8_t(onTop) ? uint8_t(value | 0x02) : uint8_t(value & ~0x02));
  CLIENT_CATCH("VexoSetMPOnPIP")
}

void VexoSetOSDPlaneOnOff(uint32_t plane, uint32_t on) {
  CLIENT_TRY
  const uint8_t bit = uint8_t(plane) == 1 ? 0x04 : uint8_t(plane) == 2 ? 0x02 : 0x01;
  TVexoSemAutoLock lock;
  kdSetPage(16);
  kdWriteBit(4, bit, uint8_t(on) ? 1 : 0);
  CLIENT_CATCH("VexoSetOSDPlaneOnOff")
}

void VexoGetWindowPosition(int, VexoWindowPosition* position) {
  CLIENT_TRY
  CVEXOInOut trace("VexoGetWindowPosition");
  if (!position) return;
  uint16_t x = 0, y = 0, width = 0, height = 0;
  {
    TVexoSemAutoLock lock;
    // Selector is an input that the caller must fill in beforehand. The results go to locals
    // first, so a failed read leaves the structure whole, and the lock is free again before the
    // copy.
    if (!kdGetWindow(position->Selector, &x, &y, &width, &height)) return;  // no such window: untouched
  }
  // The chip's 16-bit coordinates are read as signed, so 0xFFF0 becomes -16 for a window that
  // starts off the edge.
  position->X = int16_t(x);
  position->Y = int16_t(y);
  position->Width = width;
  position->Height = height;
  CLIENT_CATCH("VexoGetWindowPosition")
}

void VexoSetWindowPosition(int, const VexoWindowPosition* position) {
  CLIENT_TRY
  CVEXOInOut trace("VexoSetWindowPosition");
  if (!position) return;
  TVexoSemAutoLock lock;
  // The reverse of the cast in VexoGetWindowPosition: -16 goes back as 0xFFF0, so a position that
  // was read can be written again unchanged.
  kdSetWindow(position->Selector, uint16_t(position->X), uint16_t(position->Y), position->Width, position->Height);
  CLIENT_CATCH("VexoSetWindowPosition")
}
