// The layer: the container widget of a scene's tree.
//
// A layer holds an ordered list of child widgets (layers included) and gives them, in each update,
// four computed values: the scene position of its content's point (0, 0) (its position minus its
// scaled hot spot, minus its scroll), the clip rectangle (its own rectangle widened or narrowed by
// the clip attributes, cut to its parent's), the accumulated scale and the accumulated opacity (0
// while the layer is hidden). It fills its own area with a background colour (transparent by
// default), moves or stretches anchored children when its size changes (EnableAnchors), passes
// text-scrolling settings down to the texts below it, and applies its own modifiers to each child.
//
// A new layer is 10000 x 10000 so that a layer whose size is never set does not clip its children.
// Every scene owns a root layer (origin (0, 0), clip the scene, scale 1, opacity 255).
#pragma once

#include "pelo/widget.h"

namespace peloxx {

class Layer : public WidgetTemplate<ILayer, Layer> {
 public:
  Layer();
  ~Layer() override;

  WidgetBase* Clone() override;
  void Copy(WidgetBase* from) override;
  void Paint() override;

  void SetVisibility(bool visible) override;
  void AddModifier(IModifier* modifier) override;
  void RemoveModifier(IModifier* modifier) override;
  void SetAttribute(AttrIndex index, int value) override;
  int GetAttribute(AttrIndex index) override;
  void AddWidget(IWidget* widget) override;
  void InsertWidget(IWidget* widget, IWidget* reference, WidgetInstertPosition position) override;
  void RemoveWidget(IWidget* widget) override;
  void EnableAnchors(bool enable) override;
  void LayerToScene(short* x, short* y) override;
  void SceneToLayer(short* x, short* y) override;
  void SetTextScrollEnable(bool enable) override;
  void SetScrollInterval(int a, int b) override;
  void SetScrollSpeed(int a, int b) override;
  void SetScrollWait(unsigned int wait) override;

  // Computes the children's origin, clip, scale and opacity of this layer and of every layer
  // below it (the root layer keeps its own).
  void UpdateLayers();
  void AnchorChildX(short dx);
  void AnchorChildY(short dy);

  // The children (a modified copy answers with its source layer's).
  WidgetCollection& GetChildren() { return source_ ? source_->children_ : children_; }
  short GetContentX() const { return contentX_; }
  short GetContentY() const { return contentY_; }
  const DirtyRect& GetClip() const { return clip_; }
  unsigned short GetScaleX() const { return scaleX_; }
  unsigned short GetScaleY() const { return scaleY_; }
  unsigned char GetLayerBlending() const { return layerBlending_; }
  Layer* GetSource() const { return source_; }
  bool AreAnchorsEnabled() const { return anchorsEnabled_ != 0; }

 private:
  friend class WidgetBase;
  friend class Scene;

  // Marks every widget below the layer (through child layers).
  void MarkDescendants(unsigned char flags);

  short contentX_ = 0, contentY_ = 0;
  DirtyRect clip_;
  unsigned short scaleX_ = 256, scaleY_ = 256;
  unsigned char layerBlending_ = 255;
  WidgetCollection children_;
  Layer* source_ = nullptr;  // on a modified copy: the layer it was made from
  short clipLeft_ = 0, clipTop_ = 0, clipRight_ = 0, clipBottom_ = 0;
  short scrollX_ = 0, scrollY_ = 0;
  unsigned int backColor_ = 0;
  unsigned char backAlpha_ = 0;
  unsigned char anchorsEnabled_ = 0;
};

}  // namespace peloxx
