/*
 * Turns the latest keyboard and mouse state into per-slot answers about actions, and keeps the
 * task list that some of those actions control. Each poll compares the keyboard with KeyHeldFlags,
 * marks the slots of newly pressed codes in ActionKeyEdges, and then acts on the console, task
 * list and screenshot slots. Mouse buttons have their own edges in MouseClickFlags, so
 * UpdateMouseClickFlags has to run before UpdateActionKeys if a click is to trigger the screenshot
 * in the same poll. An open console clears the slot edges, while the held flags keep following the
 * keys.
 */
#include "core/ActionKeys.h"
#include "core/TestMode.h"

#include <cstring>

#include "core/Config.h"
#include "core/Console.h"
#include "core/Input.h"
#include "platform/dinput/dik_codes.h"

uint8_t ActionKeyEdges[kActionSlotCount] = {};
uint8_t KeyHeldFlags[256] = {};
MouseClickFlagsRecord MouseClickFlags = {};
NoteListRecord NoteList = {};
std::atomic<uint8_t> ScreenshotActionPressed{0};

namespace {

struct SlotName {
  int slot;
  const char* name;
};
const SlotName kSlotNames[] = {
    {0, "forward"},     {1, "backward"},        {2, "left"},         {3, "right"},
    {4, "sit"},         {5, "jump"},            {6, "attack"},       {7, "alt_attack"},
    {8, "use"},         {12, "screenshoot"},    {15, "reload"},      {24, "quickSave"},
    {25, "quickLoad"},  {30, "glasses"},        {31, "showTasks"},   {35, "running"},
    {36, "Fiziostimulyator"}, {37, "heat_visor"}, {38, "first_aid"}, {39, "first_aid_big"},
    {40, "armor"},      {41, "regenerator"},    {42, "mine"},        {44, "flashlight"},
    {46, "useTools"},   {48, "block"},          {50, "PDA"},         {85, "nextSubject"},
    {86, "prevSubject"},
};

// Keypad 0 to 9 for the fixed slots 70 to 79.
const uint8_t kKeypadDigits[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};

// The top bit marks a pressed key or button: 0x80 is down, 0x7F is not.
bool Down(uint8_t byte) { return (byte & 0x80) != 0; }

// Rewritten on each poll, so a loaded or edited table cannot unbind these slots, the console's
// slot 64 among them.
void WriteFixedSlots() {
  ActionKeyTable[13] = DIK_F1;
  ActionKeyTable[63] = DIK_ESCAPE;
  ActionKeyTable[64] = DIK_GRAVE;
  for (int i = 0; i < 10; ++i) ActionKeyTable[70 + i] = kKeypadDigits[i];
  ActionKeyTable[80] = 156;
  ActionKeyTable[81] = 83;
  ActionKeyTable[82] = 78;
  ActionKeyTable[83] = 74;
}

// The state of a mouse or wheel code; false for codes 243..255.
bool MouseCodeDown(uint8_t code) {
  switch (code) {
    case kKeyWheelUp: return MouseDeviceState.lZ > 0;
    case kKeyWheelDown: return MouseDeviceState.lZ < 0;
    case kKeyMouse0: return Down(MouseDeviceState.rgbButtons[0]);
    case kKeyMouse1: return Down(MouseDeviceState.rgbButtons[1]);
    case kKeyMouse2: return Down(MouseDeviceState.rgbButtons[2]);
    default: return false;
  }
}

bool ValidSlot(int slot) { return slot >= 0 && slot < kActionSlotCount; }

}  // namespace

void ResetActionKeys() {
  std::memset(KeyHeldFlags, 0, sizeof KeyHeldFlags);
  std::memset(KeyboardState, 0, sizeof KeyboardState);
  std::memset(ActionKeyEdges, 0, sizeof ActionKeyEdges);
}

void ResetActionKeyEdges() { std::memset(ActionKeyEdges, 0, sizeof ActionKeyEdges); }

void UpdateActionKeys() {
  std::memset(ActionKeyEdges, 0, sizeof ActionKeyEdges);
  WriteFixedSlots();
  // Escape (scan code 1) is not scanned: it never makes an edge.
  for (int c = 2; c <= 237; ++c) {
    if (!Down(KeyboardState[c])) {
      KeyHeldFlags[c] = 0;
      continue;
    }
    // The held flag limits an edge to one poll: a key down for three polls marks its slots at the
    // first, and must be seen up before it can do so again.
    if (KeyHeldFlags[c]) continue;
    KeyHeldFlags[c] = 1;
    // The search does not stop at a match, since several slots may share one code.
    for (int slot = 0; slot < kActionSlotCount; ++slot)
      if (ActionKeyTable[slot] == c) ActionKeyEdges[slot] = 1;
  }
  if (ActionKeyEdges[kActionConsole]) {
    ConsoleOpen = ConsoleOpen.load() ? 0 : 1;
    TestRow("console %s", ConsoleOpen.load() ? "opened" : "closed");
  }
  // Tested after the toggle, so the press that opens the console also drops the other edges of
  // that poll.
  if (ConsoleOpen.load()) {
    std::memset(ActionKeyEdges, 0, sizeof ActionKeyEdges);
    return;
  }
  for (int slot = 0; slot < kActionSlotCount; ++slot) {
    const uint8_t code = ActionKeyTable[slot];
    // For wheel and mouse codes the entry is the present state, not a change: a button kept down
    // leaves it at 1. IsActionKeyPressed reads the click flags for buttons instead.
    if (code >= kKeyWheelUp && code <= kKeyMouse2) ActionKeyEdges[slot] = MouseCodeDown(code) ? 1 : 0;
  }
  if (ActionKeyEdges[31]) NoteList.shown = NoteList.shown ? 0 : 1;
  if (ActionKeyEdges[32]) SelectNextNote();
  if (ActionKeyEdges[33]) SelectPrevNote();
  // The frame saves the screenshot that this press asked for.
  if (IsActionKeyPressed(kActionScreenshot)) ScreenshotActionPressed = 1;
}

void UpdateMouseClickFlags() {
  for (int b = 0; b < 3; ++b) {
    if (Down(MouseDeviceState.rgbButtons[b])) {
      if (MouseClickFlags.previous[b] == 0) {
        MouseClickFlags.clicked[b] = 1;
        MouseClickFlags.previous[b] = 1;
      } else {
        MouseClickFlags.clicked[b] = 0;
      }
    } else {
      MouseClickFlags.clicked[b] = 0;
      MouseClickFlags.previous[b] = 0;
    }
  }
}

bool IsActionKeyDown(int slot) {
  if (!ValidSlot(slot)) return false;
  // Quick load is the one slot still answered while the console is open.
  if (ConsoleOpen.load() && slot != kActionQuickLoad) return false;
  // The two quick slots read F5 and F9 directly, whatever code the table holds for them.
  if (slot == kActionQuickSave) return Down(KeyboardState[DIK_F5]);
  if (slot == kActionQuickLoad) return Down(KeyboardState[DIK_F9]);
  const uint8_t code = ActionKeyTable[slot];
  if (code == kKeyWheelUp) return MouseDeviceState.lZ >= 1;
  // Codes 243 to 255 also end here and answer false, so they never index KeyboardState.
  if (code >= kKeyWheelDown) return MouseCodeDown(code);
  return code != 0 && Down(KeyboardState[code]);
}

bool IsActionKeyPressed(int slot) {
  if (!ValidSlot(slot)) return false;
  const uint8_t code = ActionKeyTable[slot];
  if (code < kKeyWheelUp) return ActionKeyEdges[slot] != 0;
  if (code == kKeyWheelUp) return MouseDeviceState.lZ > 0;
  if (code == kKeyWheelDown) return MouseDeviceState.lZ < 0;
  // Codes 240 to 242 become the button indices 0 to 2.
  if (code <= kKeyMouse2) return MouseClickFlags.clicked[code - kKeyMouse0] != 0;
  return false;
}

uint8_t FindPressedKeyCode() {
  if (ConsoleOpen.load()) return 0;
  // Starting at 2 leaves out Escape, which is therefore never returned.
  for (int c = 2; c <= 237; ++c)
    if (Down(KeyboardState[c])) return static_cast<uint8_t>(c);
  for (int b = 0; b < 3; ++b)
    if (MouseClickFlags.clicked[b]) return static_cast<uint8_t>(kKeyMouse0 + b);
  if (MouseDeviceState.lZ > 0) return kKeyWheelUp;
  if (MouseDeviceState.lZ < 0) return kKeyWheelDown;
  return 0;
}

int ActionNameToSlot(const std::string& name) {
  for (const SlotName& s : kSlotNames)
    if (name == s.name) return s.slot;
  return kNoActionSlot;
}

std::string ActionSlotName(int slot) {
  for (const SlotName& s : kSlotNames)
    if (s.slot == slot) return s.name;
  return std::string();
}

void AddNote(int32_t id, uint8_t kind, uint8_t active) {
  // Clamped so that the index stays inside the 256 records whatever count holds. An active note
  // with the same id ends the call without a change; an inactive one does not block a new record.
  const int count = NoteList.count < 0 ? 0 : (NoteList.count > 255 ? 255 : NoteList.count);
  for (int i = 0; i < count; ++i)
    if (NoteList.notes[i].active && NoteList.notes[i].id == id) return;
  NoteRecord& r = NoteList.notes[count];
  r = NoteRecord{};
  r.active = active;
  r.id = id;
  r.kind = kind;
  if (count < 255) NoteList.count = count + 1;
}

void ClearNoteList() {
  const int count = NoteList.count < 0 ? 0 : (NoteList.count > 256 ? 256 : NoteList.count);
  // Only the active marks are cleared; count and current stay, so later notes go after the old
  // records.
  for (int i = 0; i < count; ++i) NoteList.notes[i].active = 0;
}

void SelectNextNote() {
  const int count = NoteList.count > 256 ? 256 : NoteList.count;
  for (int i = NoteList.current + 1; i < count; ++i) {
    if (i >= 0 && NoteList.notes[i].active) {
      NoteList.current = i;
      return;
    }
  }
  // No active note follows, so the selection returns to the start of the list.
  NoteList.current = 0;
}

void SelectPrevNote() {
  const int count = NoteList.count > 256 ? 256 : NoteList.count;
  for (int i = NoteList.current - 1; i >= 0; --i) {
    if (i < count && NoteList.notes[i].active) {
      NoteList.current = i;
      return;
    }
  }
  // Wraps to the end: with count 5 and no active note before current, the selection becomes 4.
  if (NoteList.count != 0) NoteList.current = NoteList.count - 1;
}
