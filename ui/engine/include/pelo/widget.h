// The widget base: what every element of a scene's tree shares.
//
// Every visible element is a widget: a layer (pelo/layer.h), a rectangle or a pattern
// (pelo/pattern.h), a sprite, a text or a format widget. A widget class derives from
// WidgetTemplate<I, C> (WidgetBase joined to the counted interface I), or from the plain class
// Widget. It becomes visible when a layer that belongs to a scene adopts it; from then on the scene
// (pelo/scene.h) runs its bookkeeping and calls its Paint in each update.
//
// Changes. Attribute setters never draw: each stores its value and marks one change flag
// (SetMoved, SetChanged, ...), which also marks the widget's scene dirty. The scene's next update
// runs, for the whole tree, the modifier pass (Modify), the layers' placement, the order pass
// (Sort) and the bookkeeping pass (Dirty), which compares the new geometry, opacity, scale and
// order with what was painted, adds the rectangles that really changed to the dirty-rectangle
// manager and clears the flags; then it repaints the dirty parts.
//
// Modified copies. A widget with modifiers (its own, or its parent layer's) keeps a copy of itself
// made by Clone; every update the copy is refreshed from the widget (Copy) and the modifiers change
// the copy, from which the widget is placed and drawn. A subclass implements Clone by making the
// same class on the same resource and calling Copy, and extends Copy with its own values.
//
// Painting. Paint runs inside a scene update with the scene's painter set up (origin at the tile
// being painted, clipping to the widget's clipped rectangle or to a dirty piece of it); it draws in
// scene coordinates with the painted blending (the widget's opacity times its layers') and the
// widget's blend mode. The base Paint draws a magenta box: the mark of a class without a picture.
//
// Removal. ILayer::RemoveWidget marks a child finished and lets the scene's next update detach it;
// SetRemoving(true) beforehand keeps it on screen (for an exit animation) until
// SetRemoving(false).
//
// Widgets are used on the UI thread only, inside the engine critical section.
#pragma once

#include "pelo/dirty.h"
#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/types.h"

namespace peloxx {

class Scene;
class Layer;
class ModifierBase;
class WidgetBase;
class IPainter;

class WidgetCollection : public PELOCollection<WidgetCollection, WidgetBase, true> {};
class ModifierCollection : public PELOCollection<ModifierCollection, ModifierBase, true> {};

// The side of a modifier that widgets see: its place in a widget's modifier list and its owner.
class ModifierBase : public PELOElement<ModifierCollection, ModifierBase> {
 public:
  ModifierBase(const ModifierBase&) = delete;
  ModifierBase& operator=(const ModifierBase&) = delete;

  // Changes the widget's modified copy (null: the widget has none, nothing to change).
  virtual void Modify(IWidget* /*copy*/) {}
  virtual IModifier* GetModifier() = 0;
  // The modifier behind an interface (null stays null).
  static ModifierBase* FromModifier(IModifier* modifier) { return dynamic_cast<ModifierBase*>(modifier); }

  int Hold() { return GetModifier()->Hold(); }
  int Release() { return GetModifier()->Release(); }
  // Marks the owner's scene dirty.
  void SetDirty();

  WidgetBase* GetOwner() const { return owner_; }
  void SetOwner(WidgetBase* owner) { owner_ = owner; }
  bool IsEnabled() const { return enabled_ != 0; }

 protected:
  ModifierBase() = default;
  virtual ~ModifierBase() = default;

  unsigned char enabled_ = 1;
  WidgetBase* owner_ = nullptr;  // not held
};


// Class ids of the widget factory (also each widget's kind).
enum WidgetClass : unsigned int {
  WidgetClassLayer = 0,
  WidgetClassRectangle = 1,
  WidgetClassSprite = 2,
  WidgetClassPattern = 3,
  WidgetClassText = 4,
  WidgetClassFormat = 5,
  WidgetClassNone = 6,
};

class WidgetBase : public PELOElement<WidgetCollection, WidgetBase> {
 public:
  // Change flags.
  // Slid: only the content moved sideways under an unchanged window (a scrolling text); the scene
  // may move the painted pixels and repaint the uncovered strip instead of the whole rectangle.
  enum : unsigned char { Settled = 1, Moved = 2, Reordered = 4, Faded = 8, Scaled = 16, Changed = 32, Slid = 64 };
  // Removal states.
  enum RemovalState : unsigned char { WidgetLive = 0, WidgetRemoving = 1, WidgetDying = 2 };

  WidgetBase(const WidgetBase&) = delete;
  WidgetBase& operator=(const WidgetBase&) = delete;

  // A new widget of the same class with the same values (Copy), held by nobody; null for a class
  // that cannot be copied (it then gets no modified copy).
  virtual WidgetBase* Clone() { return nullptr; }
  // Takes X, Y, Z, Width, Height, OriginX, OriginY, XScale, YScale and Blending from `from`.
  virtual void Copy(WidgetBase* from);
  // The bookkeeping pass of one update (see the header comment).
  virtual void Dirty(DirtyManager* dm);
  virtual void Paint();

  // The widget's interface and the widget behind an interface (null for a foreign object).
  virtual IWidget* GetWidget() = 0;
  static WidgetBase* FromWidget(IWidget* widget) { return dynamic_cast<WidgetBase*>(widget); }

  // The widget object's reference count, through its interface.
  int Hold() { return GetWidget()->Hold(); }
  int Release() { return GetWidget()->Release(); }

  void CreateModified();
  void DestroyModified();
  void SetSettled() { Mark(Settled); }
  void SetMoved() { Mark(Moved); }
  void SetReordered() { Mark(Reordered); }
  void SetFaded() { Mark(Faded); }
  void SetScaled() { Mark(Scaled); }
  void SetChanged() { Mark(Changed); }
  void SetSlid() { Mark(Slid); }
  // How far the content slid (pixels, positive to the right) since the widget was last painted.
  virtual short SlideDistance() const { return 0; }
  void Modify();
  void Sort();
  // Anchoring after the parent layer's width (height) changed by dx (dy); marks nothing.
  void AnchorX(short dx);
  void AnchorY(short dy);
  void SetScene(Scene* scene);
  // The scene's removal pass: false while something in the subtree is still being removed.
  bool Kill();
  void AddModifier(ModifierBase* modifier);
  void RemoveModifier(ModifierBase* modifier);

  // State, for the scene, the layers, the modifiers and tests.
  bool IsLayer() const { return isLayer_ != 0; }
  bool IsVisible() const { return visible_ != 0; }
  bool IsSolid() const { return solid_ != 0; }
  unsigned int GetClassID() const { return classId_; }
  RemovalState GetRemovalState() const { return static_cast<RemovalState>(removal_); }
  Scene* GetScene() const { return scene_; }
  Layer* GetParent() const { return parent_; }
  unsigned char GetAnchors() const { return anchors_; }
  unsigned char GetChanges() const { return changes_; }
  const DirtyRect& GetFullRect() const { return full_; }
  const DirtyRect& GetClippedRect() const { return clipped_; }
  unsigned char GetPaintedBlending() const { return paintedBlending_; }
  short GetDepth() const { return depth_; }
  short GetSequence() const { return sequence_; }
  unsigned short GetEffectiveScaleX() const { return effectiveScaleX_; }
  unsigned short GetEffectiveScaleY() const { return effectiveScaleY_; }
  WidgetBase* GetModified() const { return modified_; }
  WidgetBase* GetNextPainted() const { return nextPainted_; }
  WidgetBase* GetPreviousPainted() const { return previousPainted_; }
  const ModifierCollection& GetModifiers() const { return modifiers_; }
  // The attribute block.
  short GetX() const { return x_; }
  short GetY() const { return y_; }
  short GetZ() const { return z_; }
  short GetWidth() const { return width_; }
  short GetHeight() const { return height_; }
  short GetOriginX() const { return originX_; }
  short GetOriginY() const { return originY_; }
  unsigned short GetXScale() const { return xScale_; }
  unsigned short GetYScale() const { return yScale_; }
  unsigned char GetBlending() const { return blending_; }
  unsigned char GetBlendMode() const { return blendMode_; }

 protected:
  WidgetBase() = default;
  virtual ~WidgetBase();

  // The scene's current painter, or null outside an update.
  IPainter* Painter() const;
  // The widget's values as the modifiers left them: the modified copy, else the widget.
  WidgetBase* Shown() { return modified_ ? modified_ : this; }

  // The attributes every widget answers (1-9, 17, 18), as Widget::SetAttribute stores them;
  // false for any other index.
  bool SetCommonAttribute(AttrIndex index, int value);
  bool GetCommonAttribute(AttrIndex index, int* value) const;

  // Operations of WidgetTemplate, shared by every class.
  ILayer* ParentLayer() const;
  void SetRemovingState(bool removing);
  void SetVisible(bool visible);

  unsigned char isLayer_ = 0;
  unsigned char visible_ = 1;
  unsigned char solid_ = 0;
  unsigned int classId_ = WidgetClassNone;
  unsigned char removal_ = WidgetLive;
  Scene* scene_ = nullptr;
  Layer* parent_ = nullptr;
  unsigned char anchors_ = AnchorLeft | AnchorTop;
  short x_ = 0, y_ = 0, z_ = 0, width_ = 0, height_ = 0, originX_ = 0, originY_ = 0;
  unsigned short xScale_ = 256, yScale_ = 256;
  unsigned char blending_ = 255;
  unsigned char blendMode_ = BlendModeBlend;

 private:
  friend class Scene;
  friend class Layer;

  void Mark(unsigned char flag);

  unsigned char computedBlending_ = 255;
  short depth_ = 0x7fff, sequence_ = 0x7fff;
  unsigned char changes_ = 0;
  DirtyRect full_;
  DirtyRect clipped_;
  unsigned short effectiveScaleX_ = 256, effectiveScaleY_ = 256;
  unsigned char paintedVisible_ = 1;
  unsigned char paintedBlending_ = 255;
  short paintedDepth_ = 0x7fff, paintedSequence_ = 0x7fff;
  WidgetBase* nextPainted_ = nullptr;
  WidgetBase* previousPainted_ = nullptr;
  WidgetBase* modified_ = nullptr;  // held
  ModifierCollection modifiers_;
};

// WidgetBase joined to the counted interface I (IWidget or one that extends it) of class C.
template <class I, class C>
class WidgetTemplate : public WidgetBase, public PELOObject<I, C> {
 public:
  using PELOObject<I, C>::Hold;
  using PELOObject<I, C>::Release;

  IWidget* GetWidget() override { return static_cast<I*>(this); }
  ILayer* GetLayer() override { return ParentLayer(); }
  void SetRemoving(bool removing) override { SetRemovingState(removing); }
  void SetVisibility(bool visible) override { SetVisible(visible); }
  void SetAnchors(unsigned char anchors) override { anchors_ = anchors; }

 protected:
  WidgetTemplate() = default;
};

// A plain widget: the base of Rectangle, Pattern and the format widget.
class Widget : public WidgetTemplate<IWidget, Widget> {
 public:
  ~Widget() override = default;
  void AddModifier(IModifier* modifier) override;
  void RemoveModifier(IModifier* modifier) override;
  // Indices 1-9, 17 and 18; any other is ignored and reads 0.
  void SetAttribute(AttrIndex index, int value) override;
  int GetAttribute(AttrIndex index) override;

 protected:
  Widget() = default;
};

}  // namespace peloxx
