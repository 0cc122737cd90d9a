// The root object's five factories: class ids of the UI description files to engine objects.
#pragma once

#include "pelo/interfaces.h"
#include "pelo/object.h"

namespace peloxx {

class OSD;

class IWidgetFactory : public IPELOObject {
 public:
  virtual IWidget* CreateFromClassID(unsigned int classId) = 0;
};

class IModifierFactory : public IPELOObject {
 public:
  virtual IModifier* CreateFromClassID(unsigned int classId) = 0;
};

class IAnimationFactory : public IPELOObject {
 public:
  // `resourceIndex` names an animation file; `parameters` is the animation's parameter block.
  virtual IAnimation* CreateFromClassID(unsigned int resourceIndex, const ParameterBlock& parameters) = 0;
};

class IFormFactory : public IPELOObject {
 public:
  virtual IForm* CreateFromClassID(unsigned int resourceIndex, unsigned char scene) = 0;
};

class IControlFactory : public IPELOObject {
 public:
  virtual void SetUserControlFactory(IUserControlFactory* factory) = 0;
  // `record` is the control's parameter words (big-endian, bounded by the end of the form file).
  // On entry *animation is the animation of the containing control (or null); on return it is the
  // new control's own animation (null when it has none).
  virtual IControl* CreateFromClassID(IResource* resource, unsigned int classId, unsigned int controlId,
                                      IControlListener* listener, const ParameterBlock& record,
                                      IAnimation** animation) = 0;
};

// Widget class ids 0-5, modifier class ids 6-10.
class WidgetFactory : public PELOObject<IWidgetFactory, WidgetFactory> {
 public:
  explicit WidgetFactory(IResource* resource) : resource_(resource) {}
  IWidget* CreateFromClassID(unsigned int classId) override;

 private:
  IResource* resource_;  // the root object's, not held
};

class ModifierFactory : public PELOObject<IModifierFactory, ModifierFactory> {
 public:
  explicit ModifierFactory(IResource* resource) : resource_(resource) {}
  IModifier* CreateFromClassID(unsigned int classId) override;

 private:
  IResource* resource_;
};

class AnimationFactory : public PELOObject<IAnimationFactory, AnimationFactory> {
 public:
  explicit AnimationFactory(OSD* root) : root_(root) {}
  IAnimation* CreateFromClassID(unsigned int resourceIndex, const ParameterBlock& parameters) override;

 private:
  OSD* root_;  // not held
};

class FormFactory : public PELOObject<IFormFactory, FormFactory> {
 public:
  explicit FormFactory(OSD* root) : root_(root) {}
  IForm* CreateFromClassID(unsigned int resourceIndex, unsigned char scene) override;

 private:
  OSD* root_;
};

// The placeholder animation of controls without one: no layer, widgets or timelines; counts nothing.
class NullAnimation : public IAnimation {
 public:
  int Hold() override { return 1; }
  int Release() override { return 1; }
  ILayer* GetLayer() override { return nullptr; }
  IWidget* GetWidget(unsigned int) override { return nullptr; }
  ITimeline* GetTimeline(unsigned int) override { return nullptr; }
  void Reset(unsigned int) override {}
  bool Play(AnimationPlay, unsigned int) override { return false; }
  void Hide(bool) override {}
  bool IsRunning() override { return false; }
  void SetEffect(unsigned int) {}
};

class ControlFactory : public PELOObject<IControlFactory, ControlFactory> {
 public:
  // Number of control kinds (class ids 0 to kControlKinds - 1).
  static constexpr unsigned int kControlKinds = 19;

  explicit ControlFactory(OSD* root) : root_(root) {}

  void SetUserControlFactory(IUserControlFactory* factory) override { userFactory_ = factory; }
  IControl* CreateFromClassID(IResource* resource, unsigned int classId, unsigned int controlId,
                              IControlListener* listener, const ParameterBlock& record,
                              IAnimation** animation) override;

  // Words of a control record that the factory reads for a kind (0 for an unknown class id); the
  // animation's parameter block begins at ParameterWord(classId).
  static unsigned int RecordWords(unsigned int classId);
  static unsigned int ParameterWord(unsigned int classId);

  void CreateAnimation(unsigned int animationId, const ParameterBlock& parameters, IAnimation* inherited,
                       IAnimation** created, IAnimation** effective);
  NullAnimation* GetNullAnimation() { return &nullAnimation_; }

 private:
  OSD* root_;
  NullAnimation nullAnimation_;
  PELOObjPtr<IUserControlFactory> userFactory_;
};

}  // namespace peloxx
