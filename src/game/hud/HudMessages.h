// Two text channels over the running game: the message line (a short text
// near the top of the screen, engine messages and level help) and the dialog
// line (a subtitle from "txt/dialogs.txt" in a dark band at the bottom while
// its voice plays at the speaking person). Both are driven once per frame by
// UpdateHudMessages from the frame drivers' interface layer and are cleared
// at every level load and new game.
//
// Threads: the texts are set from the game step (trigger actions, scripts) and
// drawn on the main thread; one lock guards both records.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct lua_State;

// Characters a line's text holds, the terminator included: longer texts are
// cut to their first 1023 characters.
constexpr size_t kHudTextCapacity = 1024;

struct HudMessageLineRecord {
  char16_t text[kHudTextCapacity] = {};
  int32_t length = 0;
  float start = 0.0f;     // WorldTime (the scene clock) when it was set
  float duration = 0.0f;  // seconds it stays
  std::atomic<uint8_t> active{0};
  int32_t helpEntry = 0;  // the last level help entry shown
};

struct DialogLineRecord {
  char16_t text[kHudTextCapacity] = {};
  int32_t length = 0;
  int32_t entry = 0;    // entry of "txt/dialogs.txt", also the voice file number
  int32_t person = -1;  // the speaking person, -1 for none (the voice plays at the camera)
  float start = 0.0f;
  // Seconds the subtitle stays without a voice (the video player holds it
  // with 100000 and hides it with 0).
  float duration = 0.0f;
  // A dialog is running: the trigger waits and the scripts' GetDialogTriggerMode read it.
  std::atomic<uint8_t> active{0};
  int32_t voice = -1;     // the playing dialog voice, -1 for none
  int32_t lineCount = 0;  // lines the subtitle took when last drawn
};

extern HudMessageLineRecord HudMessageLine;
extern DialogLineRecord DialogLine;
// The person a trigger action asks the next dialog to be spoken away from
// (-1 free): set before StartDialogTrig, the dialog then plays at the camera.
// Freed when a dialog ends.
extern int32_t DialogOwner;
// The trigger that started the current dialog (its end action matches it).
extern int32_t DialogOwnerTrigger;

// Seconds a text of `length` characters stays: length x perCharacter, and 4
// when that is below 5.
float HudTextDuration(int32_t length, float perCharacter);

// Shows the text (up to its terminator, at most 1023 characters) in the
// message line for length x 0.1 s; an empty text hides the line.
void ShowHudMessage(const char16_t* text);
// Shows entry n of "txt/levels_help.txt" in the message line for length x 0.05 s.
void ShowLevelHelp(int32_t entry);
// Starts dialog `entry` of "txt/dialogs.txt" spoken by person `person`
// (-1 or an invalid index: at the camera), with its voice
// "sounds/persons/dialogs/NNNN.wav" when the sound system is on.
void StartDialogTrig(int32_t entry, int32_t person);
// The end action of trigger `trigger`: when that trigger started the current
// dialog, the dialog ends at once and its voice stops.
void EndDialogOfTrigger(int32_t trigger);
// The dialog line's active flag.
int32_t GetDialogTriggerMode();
// Once per frame from the frame drivers: the dialog line and the message line
// (nothing while a menu is up).
void UpdateHudMessages();
// Level load and new game: both lines inactive, the dialog voice forgotten.
void ResetHudMessages();
// The script functions "StartDialogTrig" and "GetDialogTriggerMode".
void RegisterHudMessageFunctions(lua_State* L);
