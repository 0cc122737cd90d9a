// Creation functions and engine steps that the engine core calls and that other parts of the
// engine (resources, scenes, widgets, modifiers, animations, timelines, scrolling texts) and the
// controls and scripting define. Each returns its object with a reference count of 0.
#pragma once

#include "pelo/data.h"
#include "pelo/interfaces.h"
#include "pelo/types.h"

namespace peloxx {

// Forward declarations are enough here, since both types appear only as pointers in the signatures
// below. A source file that calls their methods has to include the header that defines them.
class IOSD;
class ITimeout;

// Resource index, scenes, engine steps.
IResource* peloOpenResource(const char* indexPath);
// The scene number is an unsigned char, as it is in peloCreateForm, so a larger int is cut to its
// low 8 bits without an error: 257 would arrive as 1.
IScene* peloCreateScene(unsigned char index, short width, short height, ColorMode mode, SceneOption option);
// Takes no object because running timelines are found through the engine's own list, the one
// Timeline::GetFirstRegistered starts. Animations depend on timelines advancing: a layer hidden
// while one still plays stays in its parent until the last one stops.
void peloUpdateTimeline();
void peloUpdateScrollingText();

// Widgets (class ids 0-5) and modifiers (6-10).
ILayer* peloCreateLayer(IResource* resource);
// These creators follow the class ids of the animation file: 0 layer, 1 rectangle, 2 sprite, 3
// pattern, 4 text, 5 format. Only layer, sprite and text come back as their own interface; the
// others are plain IWidget pointers, so a format can't be passed where an IText is wanted without
// a cast.
IWidget* peloCreateRectangle(IResource* resource);
ISprite* peloCreateSprite(IResource* resource);
IWidget* peloCreatePattern(IResource* resource);
IText* peloCreateText(IResource* resource);
IWidget* peloCreateFormat(IResource* resource);
// The animation keeps plain pointers to its modifiers and relies on their widgets to hold them.
// With a count of 0 on return, a new modifier has no owner until something holds it.
IModifier* peloCreateTranslateModifier(IResource* resource);
IModifier* peloCreatePerspectiveModifier(IResource* resource);
IModifier* peloCreateSpaceScaleModifier(IResource* resource);
IModifier* peloCreateMoveToModifier(IResource* resource);
IModifier* peloCreateFadingModifier(IResource* resource);

// Animations from animation files; forms from form files; sessions.
IAnimation* peloCreateAnimation(IOSD* osd, IBinary* binary, const ParameterBlock& parameters);
// The parent is a form of the same interface as the result, so forms can nest.
IForm* peloCreateForm(unsigned int formId, IOSD* osd, unsigned char scene, IFormListener* listener, IBinary* binary,
                      IForm* parent);
ISession* peloCreateSession();

// Scripting: the script engine and the agents that wrap engine objects for scripts.
IScriptEngine* peloCreateLua(IScriptHost* host);
// This agent and the next two, for slots and bindings, have no owned argument; the form, session,
// control and timeout agents all require one, so the caller has to decide it for each of those.
IScriptAgent* peloCreateOSDAgent(IOSD* osd);
IScriptAgent* peloCreateDataSlotAgent(IDataSlot* slot);
IScriptAgent* peloCreateDataBindingAgent(IDataBinding* binding);
IScriptAgent* peloCreateFormAgent(IForm* form, bool owned);
IScriptAgent* peloCreateSessionAgent(ISession* session, bool owned);
IScriptAgent* peloCreateControlAgent(IControl* control, bool owned);
IScriptAgent* peloCreateTimeoutAgent(ITimeout* timeout, bool owned);

// The nineteen control kinds, by class id. The parameters after the binding come from the control
// record's words as ControlFactory reads them.
IControl* peloCreateUserControl(IResource* resource, unsigned int controlId, IControlListener* listener,
                                IDataBinding* binding, int item, int field, IAnimation* animation,
                                IUserControl* userControl, int count, const int* values);
// Two timelines stand side by side with the same type, so swapping them compiles. The base and
// step belong to the second one only; the move timeline has no numbers of its own.
IControl* peloCreateFocusBox(IResource* resource, unsigned int controlId, IControlListener* listener,
                             IDataBinding* binding, int item, int field, IAnimation* animation,
                             ITimeline* moveTimeline, ITimeline* valueTimeline, int valueTimeBase, int valueTimeStep);
// Position comes before size, and neither timeline gets a base or step here, unlike in most of the
// creators below.
IControl* peloCreateScrollBar(IResource* resource, unsigned int controlId, IControlListener* listener,
                              IDataBinding* binding, int item, int field, IAnimation* animation,
                              ITimeline* positionTimeline, ITimeline* sizeTimeline, unsigned int options);
// After the timeline come nine numbers in a row. Int and unsigned int convert into each other
// silently, so one that is left out of order is not reported by the compiler; check the order
// against the control record's words.
IControl* peloCreateRead(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, ITimeline* timeline,
                         int base, int divisor, int maximum, unsigned int scrollInterval1,
                         unsigned int scrollInterval2, int scrollSpeed1, int scrollSpeed2, unsigned int scrollWait,
                         unsigned int options);
// Needs an IText, while Animation::GetWidget returns an IWidget and gives null for a slot past the
// count. Whoever looks the widget up has to settle its kind and a missing slot before calling.
IControl* peloCreateMemo(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, IText* text,
                         unsigned int scrollGapX, unsigned int scrollGapY, int scrollSpeedX, int scrollSpeedY,
                         unsigned int scrollWait, unsigned int options);
IControl* peloCreatePicture(IResource* resource, unsigned int controlId, IControlListener* listener,
                            IDataBinding* binding, int item, int field, IAnimation* animation, ISprite* sprite,
                            unsigned int options);
// An extra int, value, sits between field and animation, so the common run of item, field,
// animation does not hold here.
IControl* peloCreateButton(IResource* resource, unsigned int controlId, IControlListener* listener,
                           IDataBinding* binding, int item, int field, int value, IAnimation* animation,
                           ITimeline* timeline, int offTime, int onTime);
// stepField is a second field number beside field, while step further on is a plain number; the
// two are easy to confuse.
IControl* peloCreateMeter(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, int item, int field, int stepField, IAnimation* animation,
                          ITimeline* timeline, int minimum, int maximum, int step, unsigned int options);
IControl* peloCreateSwitch(IResource* resource, unsigned int controlId, IControlListener* listener,
                           IDataBinding* binding, int item, int field, IAnimation* animation, ITimeline* timeline,
                           int base, int step, unsigned int intervalA, unsigned int intervalB, int speedA,
                           int speedB, unsigned int wait, unsigned int options);
// Has no item or field: the animation follows the binding directly.
IControl* peloCreateIndex(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, IAnimation* animation, ITimeline* timeline, int timeBase,
                          int timeStep, unsigned int step, unsigned int flags);
// characterIndex selects one character within the text at item and field, in the manner of
// IDataSet::GetChar, whose index counts 16-bit units from 0.
IControl* peloCreateLetter(IResource* resource, unsigned int controlId, IControlListener* listener,
                           IDataBinding* binding, int item, int field, unsigned int characterIndex,
                           IAnimation* animation, IText* text, ITimeline* timeline, unsigned short characterTable,
                           int emptyTime, int filledTime, unsigned int flags);
// The three characters are single 16-bit units, so a character that needs a surrogate pair can't
// be passed. They share one type and depend on their order.
IControl* peloCreateNumber(IResource* resource, unsigned int controlId, IControlListener* listener,
                           IDataBinding* binding, int item, int field, IAnimation* animation, IText* text,
                           unsigned int digits, unsigned short spare, unsigned short placeholder,
                           unsigned short negativeCharacter, unsigned int options);
IControl* peloCreateEdit(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, IText* text,
                         unsigned int displayLength, unsigned short maskCharacter, unsigned short fillCharacter,
                         unsigned int options);
// Both layers come from the caller. In the fuzz stage's layer animation, slots 0 and 1 are layers
// but slot 2 is a text, and slot 3 gives null because the file has only 3 slots; so the slot
// number alone does not prove that a widget is a layer.
IControl* peloCreatePanel(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer,
                          ILayer* secondLayer, ITimeline* timeline, int timeBase, int timeStep, unsigned int flags);
// Page, union and entry have exactly the same parameter types. Calling the wrong one of the three
// compiles, and only the class id tells them apart.
IControl* peloCreatePage(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer,
                         ITimeline* timeline, int timeBase, int timeStep, unsigned int flags);
IControl* peloCreateUnion(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer,
                          ITimeline* timeline, int offset, int factor, unsigned int options);
IControl* peloCreateEntry(IResource* resource, unsigned int controlId, IControlListener* listener,
                          IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer,
                          ITimeline* timeline, int timeBase, int timeStep, unsigned int options);
// Origins and pitches alternate by axis (origin X, pitch X, origin Y, pitch Y) and are shorts, so
// values outside -32768 to 32767 do not survive the call. Each of the two timelines is followed by
// its own base and step.
IControl* peloCreateMenu(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* layer,
                         short originX, short pitchX, short originY, short pitchY, ITimeline* focusTimeline,
                         int focusBase, int focusStep, ITimeline* scrollTimeline, int scrollBase, int scrollStep,
                         unsigned int pageSize, unsigned int lineLength, unsigned int flags);
// Differs from the menu in two places: a single firstRowOffset replaces item and field, and the
// scroll timeline has no base or step, so pageSize follows it at once. A menu call can't be turned
// into a list call by changing the name alone.
IControl* peloCreateList(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int firstRowOffset, IAnimation* animation, ILayer* layer,
                         short originX, short pitchX, short originY, short pitchY, ITimeline* focusTimeline,
                         int focusBase, int focusStep, ITimeline* scrollTimeline, unsigned int pageSize,
                         unsigned int lineLength, unsigned int flags);

}  // namespace peloxx
