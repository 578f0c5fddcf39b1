// Action keys: every player action is bound to one key code through
// ActionKeyTable (128 slots, kept with the settings). The input poll turns the
// keyboard and mouse state into per-slot edges once per poll; any part of the
// engine then asks by slot whether an action is held or was just pressed.
// The same step toggles the developer console and drives the task list.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Key codes above the keyboard's scan codes.
constexpr uint8_t kKeyWheelUp = 238;
constexpr uint8_t kKeyWheelDown = 239;
constexpr uint8_t kKeyMouse0 = 240;
constexpr uint8_t kKeyMouse1 = 241;
constexpr uint8_t kKeyMouse2 = 242;

constexpr int kActionSlotCount = 128;
// Slots the engine itself reads.
constexpr int kActionScreenshot = 12;
constexpr int kActionQuickSave = 24;
constexpr int kActionQuickLoad = 25;
constexpr int kActionConsole = 64;
// ActionNameToSlot's answer for an unknown name.
constexpr int kNoActionSlot = 128;

// 1 when the slot's key went down at the current poll.
extern uint8_t ActionKeyEdges[kActionSlotCount];
// 1 while the scan code was seen down at an earlier poll and not up since.
extern uint8_t KeyHeldFlags[256];
// Set by the poll when the screenshot action (slot 12) was pressed; the
// frame that saves the screenshot clears it.
extern std::atomic<uint8_t> ScreenshotActionPressed;
// Per mouse button 0..2: went down at this poll, and was down at the previous one.
struct MouseClickFlagsRecord {
  int32_t clicked[3];
  int32_t previous[3];
};
extern MouseClickFlagsRecord MouseClickFlags;

// Clears the held flags, the keyboard state and the edge flags.
void ResetActionKeys();
// Clears the edge flags (the level load does, so no press carries over).
void ResetActionKeyEdges();
// The per-poll step (after both devices were read and the cursor moved).
void UpdateActionKeys();
// The three mouse click flags from the buttons of the latest mouse read.
void UpdateMouseClickFlags();
// The slot's key is held now (slots 0..127; any other slot answers false).
bool IsActionKeyDown(int slot);
// The slot's key went down at the current poll (slots 0..127).
bool IsActionKeyPressed(int slot);
// The first key held now (lowest scan code), else a clicked mouse button,
// else the wheel's direction; 0 for none and while the console is open.
uint8_t FindPressedKeyCode();
// The slot of an action name (exact comparison), 128 for none.
int ActionNameToSlot(const std::string& name);
// The name of a slot, empty for a slot without one.
std::string ActionSlotName(int slot);

// The task list: 256 records written raw into saved games.
#pragma pack(push, 1)
struct NoteRecord {
  uint8_t active;
  uint8_t second;
  uint8_t pad[2];
  int32_t id;
  uint8_t kind;
  uint8_t pad2[3];
};
#pragma pack(pop)
static_assert(sizeof(NoteRecord) == 12, "task records are 12 bytes");
struct NoteListRecord {
  NoteRecord notes[256];
  int32_t count;
  int32_t current;
  uint8_t shown;
};
extern NoteListRecord NoteList;
void AddNote(int32_t id, uint8_t kind, uint8_t active);
void ClearNoteList();
void SelectNextNote();
void SelectPrevNote();
