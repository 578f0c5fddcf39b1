// The flat function interface of the widget layer: widget, sprite and file
// names in, results out; every function forwards to the one widget manager
// under its registry lock. Scripts reach them through the engine's function
// registration (one line each, under the same names); engine code calls
// them directly.
#pragma once

#include <cstdint>
#include <string>

#include "scripts/interface/SIInterfaceElement.h"
#include "scripts/interface/SIManager.h"

// A forward declaration is enough here, as the interface only hands out pointers to it.
class SISprite;

// Mouse state with the position as fractions of the screen.
MouseEvent getMouseState();

// The functions that add something return 0 when there is no widget manager. An empty file name is
// refused with -1 by addStaticText and addTextEdit, so test for the success value instead of for
// any non-zero result.
int addScriptSprite(const std::string& sprite, const std::string& texture, int x1, int y1, int x2, int y2);
int addStaticImage(const std::string& name, const std::string& sprite, const std::string& parent);
int addImageSet(const std::string& name, const std::string& parent);
int addElementPanel(const std::string& name, const std::string& xmlFile, const std::string& parent);
int addStaticTextFromUniFile(const std::string& name, const std::string& textFile, uint32_t line);
int addStaticText(const std::string& name, const std::string& xmlFile);

// Unless noted otherwise, the int functions of this group give -1 for an empty or unknown name,
// and setters give 1 once the value is stored. Yes-or-no getters give 1 or 0, so a plain truth
// test would take -1 for yes.
int siElementIsVisible(const std::string& name);
int siElementSetVisible(const std::string& name, bool visible);
int siElementShow(const std::string& name);
int siElementHide(const std::string& name);
int siElementSetRenderQueue(const std::string& name, uint8_t queue);
int siElementGetRenderQueue(const std::string& name);
int siElementSetInputActive(const std::string& name, bool on);
float siElementGetRotation(const std::string& name);
int siElementSetRotation(const std::string& name, float radians);
int siElementGetBlendType(const std::string& name);
int siElementSetBlendType(const std::string& name, uint8_t value);
int siElementGetAlphaTest(const std::string& name);
int siElementSetAlphaTest(const std::string& name, uint8_t value);
int siElementGetZOrder(const std::string& name);
int siElementSetZOrder(const std::string& name, uint8_t value);
// The output arguments are set only when the result is 1; give them a starting value if they are
// read without testing it.
int siElementGetPosition(const std::string& name, float& x1, float& y1, float& x2, float& y2);
int siElementSetPosition(const std::string& name, float x1, float y1, float x2, float y2);
int siElementGetCenterPos(const std::string& name, float& x, float& y);
int siElementSetCenterPos(const std::string& name, float x, float y);
int siElementGetMetrics(const std::string& name);
int siElementSetMetrics(const std::string& name, int mode);
int siElementGetSizeMode(const std::string& name);
int siElementSetSizeMode(const std::string& name, int mode);
// A failed lookup gives a colour with all four parts 0, which looks the same as a widget that
// really has that colour.
SIColor siElementGetColor(const std::string& name);
int siElementSetColor(const std::string& name, const SIColor& colour);
int siElementIsFlashing(const std::string& name);
int siElementSetFlashing(const std::string& name, bool on);
float siElementGetFlashingTTL(const std::string& name);
// Also restarts the flash timer, so calling it every frame keeps the timer at its starting value.
int siElementSetFlashingTTL(const std::string& name, float ttl);
int siElementSetFlashingParam(const std::string& name, bool on, float ttl);
int siElementGetScrollParams(const std::string& name, float& speedX, float& speedY, float& interval);
// Restarts the scroll from offset zero even when the same values are passed again, so call it when
// something changes, not on each frame.
int siElementSetScrollParams(const std::string& name, float speedX, float speedY, float interval);
int siElementSetColorLerpParam(const std::string& name, const SIColor& colour, float rate);
// Reports success as true and failure as false, unlike the 1 and -1 of its neighbours.
bool siElementSetEventHandler(const std::string& name, SIEventCallback callback);
int siElementIsOnTop(const std::string& name);
int siElementSetOnTop(const std::string& name, bool on);
// Returns 0 when the widget would end up under itself or one of its own descendants, and -1 for a
// missing name; in both cases the old parent stays.
int siElementSetParent(const std::string& name, const std::string& parent);
std::string siElementGetParent(const std::string& name);
void siElementDelete(const std::string& name);
void siElementDeleteNow(const std::string& name);
// Takes the widget name last, after the model and the material number that pick the render target.
int siElementSetRendetTarget(const std::string& model, int material, const std::string& name);

int imageSetAddSprite(const std::string& name, const std::string& sprite);
int imageSetGetCurrent(const std::string& name);
std::string imageSetGetCurrentName(const std::string& name);
// The result is what the image set itself returns, or -1 when the name is unknown or belongs to
// another kind of widget.
int imageSetSetCurrent(const std::string& name, uint32_t index);
int imageSetSetCurrentName(const std::string& name, const std::string& sprite);

int buttonEnable(const std::string& name, bool on);
int buttonCheck(const std::string& name, bool on);

int staticTextSetFont(const std::string& name, uint32_t font);
int staticTextSetText(const std::string& name, const std::string& text);
int staticTextSetTextWide(const std::string& name, const std::u16string& text);
int staticTextSetRowWidthHeight(const std::string& name, float width, float height);
int staticTextSetColorLerpLoop(const std::string& name, bool on);
int staticTextGetNumSimbols(const std::string& name);
// Counts above the length of the present text are cut to it, so passing a very large number
// selects the whole text. staticTextGetOriginalLen gives that length.
int staticTextSetNumSimbols(const std::string& name, uint32_t count);
int staticTextGetOriginalLen(const std::string& name);

int addDigitCounter(const std::string& name, uint8_t digits, const std::string& parent, float x1, float y1, float x2,
                    float y2);
int digitCounterAddSprite(const std::string& name, const std::string& sprite);
void digitCounterSetValue(const std::string& name, uint32_t value);
// Mind the order: y2 comes before y1, here and in digitCounterGetRect, unlike in
// siElementSetPosition and addDigitCounter.
void digitCounterSetRect(const std::string& name, float x1, float y2, float x2, float y1);
int digitCounterGetRect(const std::string& name, float& x1, float& y2, float& x2, float& y1);
void digitCounterSetAlphaTest(const std::string& name, uint8_t value);
// The uint8_t functions of the digit counter signal a missing or wrong widget with 255, as their
// type cannot hold -1.
uint8_t digitCounterGetAlphaTest(const std::string& name);
void digitCounterSetBlendType(const std::string& name, uint8_t value);
uint8_t digitCounterGetBlendType(const std::string& name);
uint8_t digitCounterSetColor(const std::string& name, float r, float g, float b, float a);
uint8_t digitCounterGetColor(const std::string& name, float& r, float& g, float& b, float& a);
// The index of the cursor picture drawn at the screen centre.
uint32_t getCursorType();
void setCursorType(uint32_t value);

int addListBox(const std::string& name, const std::string& parent);
// Returns 1 when the row was added and 0 on any failure, including an unknown name or a widget
// that is not a list box.
int listBoxAddItem(const std::string& name, const std::string& text);
int listBoxRemoveItem(const std::string& name, const std::string& text);
int listBoxSetRowHeight(const std::string& name, float height);
// An empty string is also the result when there is no widget manager.
std::u16string listBoxGetSelectedText(const std::string& name);
int listBoxSelectItem(const std::string& name, const std::string& text);

int addInterfaceElement(const std::string& name, int kind, const std::string& xmlFile);
int addButtonFromXml(const std::string& name, const std::string& xmlFile, const std::string& parent,
                     bool suffixChildNames);
int addCameraRender(const std::string& name, const std::string& text, const std::string& parent);
int addStaticImageFromXml(const std::string& name, const std::string& xmlFile, const std::string& parent);
int addSwitcher(const std::string& name, const std::string& xmlFile);
int addTextEdit(const std::string& name, const std::string& xmlFile);
void addInterfaceSound(SoundSource* sound);
void stopInterfaceSounds();
// Both lookups return a bare pointer and hold no lock afterwards. Without a manager they return
// null, so test the result, and do not keep it past the deletion of the object.
SIInterfaceElement* FindInterfaceElement(const std::string& name);
SISprite* FindScriptSprite(const std::string& name);
// Sets the flag that keeps the fire key from firing while the interface
// takes clicks.
void blockFireKey(bool on);
