// Modifiers: translate, perspective, space scale, move-to and fading.
#include "pelo/modifier.h"

#include <cstdlib>
#include <new>

#include "pelo/creators.h"
#include "pelo/scene.h"

namespace peloxx {
namespace {
// Each modifier reads a widget's current attributes, combines them with its own parameters and
// writes the result back to the same widget. The parameters sit in a small table of 16-bit values
// that SetAttribute fills and Value reads back, widened with or without sign according to the
// entry's flag. Modify leaves the widget alone when the modifier is disabled or the widget is
// null. Since the result replaces the input, running a modifier twice applies it twice, and the
// order of several modifiers matters. Parameter changes mark the owner's scene dirty, provided
// there is an owner with a scene.
constexpr char kPeloSource[] = "src/animation/modifier";

short S16(int v) { return static_cast<short>(v); }

template <class T>
IModifier* Create() {
  // The non-throwing new gives null when memory runs out; the failure is reported and the null
  // goes on to the caller of the factory.
  T* modifier = new (std::nothrow) T();
  if (!modifier) PELO_REPORT(EOutOfMemory());
  return modifier;
}

}  // namespace

void ModifierBase::SetDirty() {
  if (owner_ && owner_->GetScene()) owner_->GetScene()->SetDirty();
}

// Entries beyond kMostParameters are dropped, and their indexes then behave like unknown ones.
Modifier::Modifier(std::initializer_list<Parameter> parameters) {
  for (const Parameter& p : parameters)
    if (count_ < kMostParameters) parameters_[count_++] = p;
}

// The flag decides how the stored bits widen: 0xFFFF reads as -1 in a signed entry and as 65535 in
// an unsigned one. An index outside the table reads as 0.
int Modifier::Value(AttrIndex index) const {
  for (int i = 0; i < count_; i++) {
    if (parameters_[i].index != index) continue;
    const unsigned short v = parameters_[i].value;
    return parameters_[i].isSigned ? static_cast<short>(v) : static_cast<int>(v);
  }
  return 0;
}

// Only the low 16 bits are kept, so 65541 is stored as 5. An index that the constructor did not
// list is ignored and does not dirty the scene.
void Modifier::SetAttribute(AttrIndex index, int value) {
  for (int i = 0; i < count_; i++) {
    if (parameters_[i].index != index) continue;
    parameters_[i].value = static_cast<unsigned short>(value);
    SetDirty();
    return;
  }
}

int Modifier::GetAttribute(AttrIndex index) { return Value(index); }

void Modifier::Enable(bool enable) {
  if (enable == IsEnabled()) return;
  enabled_ = enable ? 1 : 0;
  SetDirty();
}

TranslateModifier::TranslateModifier() : Modifier({{AttrX, true, 0}, {AttrY, true, 0}, {AttrZ, true, 0}}) {}

void TranslateModifier::Modify(IWidget* w) {
  if (!IsEnabled() || !w) return;
  // The sum is cut to a signed 16-bit coordinate, so 32767 + 1 wraps to -32768.
  w->SetAttribute(AttrX, S16(w->GetAttribute(AttrX) + Value(AttrX)));
  w->SetAttribute(AttrY, S16(w->GetAttribute(AttrY) + Value(AttrY)));
  w->SetAttribute(AttrZ, S16(w->GetAttribute(AttrZ) + Value(AttrZ)));
}

PerspectiveModifier::PerspectiveModifier()
    : Modifier({{AttrX, true, 0},
                {AttrY, true, 0},
                {AttrZ, true, 0},
                {AttrXScale, false, 0},
                {AttrYScale, false, 0},
                {AttrDistance, true, 1000}}) {}

// Projects the widget towards the centre (cx, cy) by the factor d / (d - dz), where dz is its
// depth relative to the modifier. With d = 1000, dz = 500 and x 100 right of cx, the offset
// becomes 100 * 1000 / 500 = 200. Multiplying before dividing keeps the precision of the integer
// arithmetic.
void PerspectiveModifier::Modify(IWidget* w) {
  if (!IsEnabled() || !w) return;
  const int cx = Value(AttrX), cy = Value(AttrY), d = Value(AttrDistance);
  int x = w->GetAttribute(AttrX), y = w->GetAttribute(AttrY);
  int sx = w->GetAttribute(AttrXScale), sy = w->GetAttribute(AttrYScale);
  const int dz = S16(w->GetAttribute(AttrZ) - Value(AttrZ));
  // At this depth the divisor d - dz would be zero, so the widget lands on the centre and keeps
  // its scales.
  if (d == dz) {
    x = cx;
    y = cy;
  } else {
    x = cx + S16(x - cx) * d / (d - dz);
    y = cy + S16(y - cy) * d / (d - dz);
    const unsigned short fx = static_cast<unsigned short>(Value(AttrXScale));
    const unsigned short fy = static_cast<unsigned short>(Value(AttrYScale));
    // The scale factors start at 0, which means that the widget's own scales stay as they are;
    // both must be set before either has an effect.
    if (fx != 0 && fy != 0) {
      sx = static_cast<unsigned short>(MultiplyRatio(sx * d / (d - dz), fx));
      sy = static_cast<unsigned short>(MultiplyRatio(sy * d / (d - dz), fy));
    }
  }
  w->SetAttribute(AttrX, S16(x));
  w->SetAttribute(AttrY, S16(y));
  w->SetAttribute(AttrXScale, sx);
  w->SetAttribute(AttrYScale, sy);
}

SpaceScaleModifier::SpaceScaleModifier()
    : Modifier({{AttrX, true, 0},
                {AttrY, true, 0},
                {AttrWidth, true, 0},
                {AttrHeight, true, 0},
                {AttrOriginX, true, 0},
                {AttrOriginY, true, 0},
                {AttrXScale, false, 256},
                {AttrYScale, false, 256}}) {}

namespace {
// One axis of the space scale: the band [left, left + size) scaled by `scale` about left + pivot.
int ScaleSpace(int v, int left, int size, int pivot, unsigned short scale) {
  const int right = left + size;
  const int newLeft = left + pivot - MultiplyRatio(pivot, scale);
  const int newSize = MultiplyRatio(size, scale);
  // Points outside the band keep their distance to its nearer edge: those before it move with the
  // left edge, those after it with the right edge.
  if (v <= left) return v + (newLeft - left);
  if (v >= right) return v + (newLeft + newSize - right);
  // Here left < v < right holds, so the divisor is positive. With left = 100, size = 50 and a
  // scaled band from 100 to 200, v = 110 gives 100 + 10 * 100 / 50 = 120.
  return newLeft + (v - left) * (S16(newLeft + newSize) - newLeft) / (right - left);
}
}  // namespace

void SpaceScaleModifier::Modify(IWidget* w) {
  if (!IsEnabled() || !w) return;
  // A band of zero width or height switches off the scaling of that axis.
  if (Value(AttrWidth) != 0)
    w->SetAttribute(AttrX, S16(ScaleSpace(w->GetAttribute(AttrX), Value(AttrX), Value(AttrWidth),
                                          Value(AttrOriginX), static_cast<unsigned short>(Value(AttrXScale)))));
  if (Value(AttrHeight) != 0)
    w->SetAttribute(AttrY, S16(ScaleSpace(w->GetAttribute(AttrY), Value(AttrY), Value(AttrHeight),
                                          Value(AttrOriginY), static_cast<unsigned short>(Value(AttrYScale)))));
}

MoveToModifier::MoveToModifier() : Modifier({{AttrX, true, 0}, {AttrY, true, 0}, {AttrRatio, false, 0}}) {}

void MoveToModifier::Modify(IWidget* w) {
  if (!IsEnabled() || !w) return;
  const unsigned short ratio = static_cast<unsigned short>(Value(AttrRatio));
  const int x = w->GetAttribute(AttrX), y = w->GetAttribute(AttrY);
  // The ratio applies to the distance still left from the widget's present position, not from a
  // remembered start.
  w->SetAttribute(AttrX, S16(x + MultiplyRatio(Value(AttrX) - x, ratio)));
  w->SetAttribute(AttrY, S16(y + MultiplyRatio(Value(AttrY) - y, ratio)));
}

FadingModifier::FadingModifier()
    : Modifier({{AttrX, true, 0}, {AttrY, true, 0}, {AttrWidth, true, 0}, {AttrHeight, true, 0}}) {}

void FadingModifier::Modify(IWidget* w) {
  if (!IsEnabled() || !w) return;
  // The difference is widened to int before abs, so that -32768 has a positive counterpart.
  const int dx = std::abs(static_cast<int>(S16(w->GetAttribute(AttrX) - Value(AttrX))));
  const int dy = std::abs(static_cast<int>(S16(w->GetAttribute(AttrY) - Value(AttrY))));
  const int rangeX = Value(AttrWidth), rangeY = Value(AttrHeight);
  // Beyond the range on either axis the blending is left unchanged.
  if (dx > rangeX || dy > rangeY) return;
  int a = w->GetAttribute(AttrBlending);
  // The ratio falls in a straight line from 256 at the centre to 0 at the edge of the range: dx =
  // 50 with rangeX = 100 gives 256 - 128 = 128. The test for a positive range also prevents a
  // division by zero. Both axes multiply into the same blending value.
  if (rangeX > 0) a = MultiplyRatio(a, static_cast<unsigned short>(256 - dx * 256 / rangeX));
  if (rangeY > 0) a = MultiplyRatio(a, static_cast<unsigned short>(256 - dy * 256 / rangeY));
  w->SetAttribute(AttrBlending, a);
}

IModifier* peloCreateTranslateModifier(IResource*) { return Create<TranslateModifier>(); }
IModifier* peloCreatePerspectiveModifier(IResource*) { return Create<PerspectiveModifier>(); }
IModifier* peloCreateSpaceScaleModifier(IResource*) { return Create<SpaceScaleModifier>(); }
IModifier* peloCreateMoveToModifier(IResource*) { return Create<MoveToModifier>(); }
IModifier* peloCreateFadingModifier(IResource*) { return Create<FadingModifier>(); }

}  // namespace peloxx
