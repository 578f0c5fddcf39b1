// The test mode of the end-to-end scenarios. With the test clock on
// (ENGINE_TEST_CLOCK, see platform/win32/process.h) the engine:
// - captures frames itself after they are presented, as the environment's
//   ENGINE_TEST_CAPTURE asks ("NAME=TRIGGER;..."), into ENGINE_TEST_OUT as
//   NAME.bmp, each followed by the log row "test: captured NAME at frame F
//   turn T". A trigger is "turn:N" (the frame on which game turn N ran),
//   "frame:N" (the Nth presented frame), "row:TEXT" (the first frame
//   presented after a log row holding TEXT) or "row+K:TEXT" (K frames later);
// - counts game turns (fixed game steps since the level started or a saved
//   game was loaded);
// - logs test rows ("test: ...") for what a scenario waits on: input the
//   game saw, the console opening and closing, and with ENGINE_TEST_STATE=K
//   every entity's state every K turns.
// - holds where ENGINE_TEST_HOLD asks (the same "NAME=TRIGGER;..."): once
//   the trigger's frame is presented it logs "test: held NAME at frame F
//   turn T" and runs no frames, while it goes on taking the window's events;
//   each input event is logged as it arrives ("test: input key DIK down",
//   "input button B up", "input wheel N", "input motion DX DY") and waits
//   for the next frame to be read. SIGUSR1 runs one frame and holds again
//   ("held step"); SIGUSR2 runs on ("test: running on at turn T"). Input a
//   scenario sends while the program holds so reaches the game at a known
//   turn, whatever the machine's speed.
// Without the test clock none of this runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IDirect3DDevice9;

// Reads the environment and hooks the log rows and presented frames; once,
// at start-up. Does nothing without the test clock.
void StartTestMode();
bool TestModeOn();
// With the test clock on and ENGINE_TEST_SPRITE_MENU=1: the first frame does
// not set the game up for the menus, so the sprite menu runs until a level is
// asked for.
bool TestSpriteMenu();

// A capture request of ENGINE_TEST_CAPTURE.
struct TestCaptureRequest {
  enum class Trigger { Turn, Frame, Row };
  std::string name;
  Trigger trigger = Trigger::Turn;
  int64_t at = 0;     // the turn or frame; for a row, the frames after it
  std::string text;   // the row's text
};
// Parses "NAME=TRIGGER;..." (also separated by new lines). Entries that do
// not parse are left out, each with a line in `errors`.
std::vector<TestCaptureRequest> ParseTestCaptures(const std::string& spec, std::vector<std::string>* errors);

// A capture asked for while the engine runs (the console's "testcapture",
// whose lines run between frames): the next frame presented, or with
// `afterConsole` the frame after the first one presented with the console
// closed (that one may still have drawn it). False (with a row) when the name
// is not valid.
bool QueueTestCapture(const std::string& name, bool afterConsole);

// True while the program holds (the main loop then runs no frame; this
// waits a little so that a holding loop does not spin).
bool TestHolding();

// Game turns since the level started or a saved game was loaded. The reset
// also restarts every thread's random sequence (test mode only).
void ResetTestTurns();
int64_t CountTestTurn();
int64_t TestTurn();
// ENGINE_TEST_STATE: entity state rows every so many turns (0: none).
int TestStateEvery();

// Writes the row "test: <text>" to the engine log (test mode only).
void TestRow(const char* format, ...) __attribute__((format(printf, 1, 2)));
