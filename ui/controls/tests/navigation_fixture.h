// What the tests of the navigating containers share: a log with a listener, a form layer to
// install into, the container under test held, a table data set behind a binding, and children
// made from letters and read back as letters.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pelo/creators.h"
#include "recorders.h"

namespace controltest {

class NavigationTest : public ::testing::Test {
 protected:
  // A child of `kind`: 'p' plain, 's' static (a scroll bar), 'd' disabled, 'f' a focus box.
  static IControl* MakeChild(char kind, unsigned int id, IControlListener* listener) {
    IControl* child = nullptr;
    if (kind == 's')
      child = peloCreateScrollBar(nullptr, id, listener, nullptr, 0, 0, nullptr, nullptr, nullptr, 0);
    else if (kind == 'f')
      child = peloCreateFocusBox(nullptr, id, listener, nullptr, 0, 0, nullptr, nullptr, nullptr, 0, 0);
    else
      child = new Control(nullptr, ControlClassButton, id, listener, nullptr, 0, 0, nullptr);
    if (kind == 'd') child->Enable(false);
    return child;
  }
  // Holds `container`, adds a child per letter of `kinds` (ids from 1, each with the listener
  // `listeners` gives for its position), installs it in the form and clears the log.
  template <class Listeners>
  void Fill(IControl* container, const char* kinds, Listeners listeners) {
    held = container;
    auto* c = dynamic_cast<Container*>(container);
    for (unsigned int i = 0; kinds[i]; i++) c->AddControl(MakeChild(kinds[i], i + 1, listeners(i)));
    container->Install(form);
    log.clear();
  }
  void Fill(IControl* container, const char* kinds) {
    Fill(container, kinds, [](unsigned int) -> IControlListener* { return nullptr; });
  }
  // Which children are shown: 'x' for one on screen, '.' for one out.
  static std::string Shown(IContainer* container) {
    std::string shown;
    for (IControl* c = container->GetFirstControl(); c; c = c->GetNextControl()) shown += c->IsVisible() ? 'x' : '.';
    return shown;
  }
  // A binding over the table data set.
  IDataBinding* Bind() {
    slot = peloCreateDataSlot("slot");
    slot->SetDataSet(data);
    binding = peloCreateDataBinding("binding", slot);
    return binding;
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }

  Log log;
  PELOObjPtr<RecordingListener> listener{new RecordingListener(&log)};
  PELOObjPtr<ILayer> form{peloCreateLayer(nullptr)};
  PELOObjPtr<TableDataSet> data{new TableDataSet(&log)};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  PELOObjPtr<IControl> held;  // let go first
};

}  // namespace controltest
