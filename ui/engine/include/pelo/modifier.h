// Modifiers: move, scale or fade how a widget is drawn without changing the widget's attributes.
//
// A modifier is attached to a widget (IWidget::AddModifier) or to a layer (ILayer::AddModifier, it
// then acts on every child). Each update the widget side resets the widget's modified copy from the
// widget and calls Modify of each modifier on the copy, in the order they were added (a layer's
// modifiers after the child's own), so modifiers chain: each reads what the previous ones wrote.
// The modifier factory makes them by class id 6 to 10; their 16-bit parameters are attributes
// (AttrIndex), so timelines animate them like widgets. Every parameter change marks the scene of the
// widget the modifier is attached to dirty.
//
// ModifierBase, the side of a modifier that widgets see, is in pelo/widget.h.
//
// Used on the UI thread inside the engine's update, under the engine critical section.
#pragma once

#include <initializer_list>

#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/widget.h"

namespace peloxx {

// A modifier with up to eight 16-bit parameters, each an attribute index.
class Modifier : public ModifierBase, public PELOObject<IModifier, Modifier> {
 public:
  using PELOObject<IModifier, Modifier>::Hold;
  using PELOObject<IModifier, Modifier>::Release;

  ~Modifier() override = default;
  IModifier* GetModifier() override { return this; }
  // An index the class has: its low 16 bits are stored and the scene marked dirty; others ignored.
  void SetAttribute(AttrIndex index, int value) override;
  // The parameter, sign- or zero-extended; 0 for an index the class does not have.
  int GetAttribute(AttrIndex index) override;
  void Enable(bool enable) override;

 protected:
  struct Parameter {
    AttrIndex index;
    bool isSigned;
    unsigned short value;
  };
  static constexpr int kMostParameters = 8;

  Modifier(std::initializer_list<Parameter> parameters);
  int Value(AttrIndex index) const;

 private:
  Parameter parameters_[kMostParameters];
  int count_ = 0;
};

// x, y, z += offsets (1, 2, 3).
class TranslateModifier : public Modifier {
 public:
  TranslateModifier();
  void Modify(IWidget* copy) override;
};

// Projects from a centre (1, 2, 3) at a viewing distance (41, default 1000); scale factors 8, 9.
class PerspectiveModifier : public Modifier {
 public:
  PerspectiveModifier();
  void Modify(IWidget* copy) override;
};

// Scales the band of space left 1 (top 2), width 4 (height 5) about a pivot (6, 7) by a scale
// (8, 9, default 256) and pushes what lies beyond it aside.
class SpaceScaleModifier : public Modifier {
 public:
  SpaceScaleModifier();
  void Modify(IWidget* copy) override;
};

// Moves the widget toward a target (1, 2) by a ratio (40; 256 puts it on the target).
class MoveToModifier : public Modifier {
 public:
  MoveToModifier();
  void Modify(IWidget* copy) override;
};

// Fades with the distance from a centre (1, 2) within ranges (4, 5): opaque at the centre,
// transparent at the edge, unfaded outside.
class FadingModifier : public Modifier {
 public:
  FadingModifier();
  void Modify(IWidget* copy) override;
};

}  // namespace peloxx
