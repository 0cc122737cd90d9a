// The graphics models of this process.
#include <memory>
#include <mutex>

#include "engine_model.h"
#include "osd_model.h"
#include "simgfx/gfx.h"

namespace simgfx {

namespace {

// Owns the process's single OSD model and engine model and attaches or detaches them as a pair.
// The attached flag, guarded by g_mutex, makes a repeated attach return true and a repeated detach
// do nothing. The engine calls at the end neither take that mutex nor check the flag.
struct Models {
  OsdModel osd;
  EngineModel engine;
  bool attached = false;
};

std::mutex g_mutex;

Models& TheModels() {
  static Models* models = new Models;  // hooked on the bus until the process ends
  return *models;
}

}  // namespace

bool AttachGraphics() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Models& m = TheModels();
  if (m.attached) return true;
  if (!m.osd.Attach()) return false;
  if (!m.engine.Attach()) {
    // Undone so that a later call can attach both from the start.
    m.osd.Detach();
    return false;
  }
  m.attached = true;
  return true;
}

void DetachGraphics() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Models& m = TheModels();
  if (!m.attached) return;
  m.engine.Detach();
  m.osd.Detach();
  m.attached = false;
}

EngineStats GetEngineStats() { return TheModels().engine.Stats(); }
void RecordEngineWrites(bool on) { TheModels().engine.Record(on); }
std::vector<EngineWrite> TakeEngineWrites() { return TheModels().engine.TakeWrites(); }
void SetEngineDrawing(bool on) { TheModels().engine.SetDrawing(on); }

}  // namespace simgfx
