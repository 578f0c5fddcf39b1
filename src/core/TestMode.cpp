/*
 * Drives scripted runs of the engine: requests parsed from the environment or queued later wait in
 * two lists until a presented frame meets their trigger, then become bitmap files or holds.
 * StartTestMode fills the lists and installs the observers. Log rows stamp the row triggers,
 * CountTestTurn advances the turn, and OnPresented checks both lists against the frame and turn
 * counts. A hold raises a flag that TestHolding reports to its caller until one of two signals
 * releases it.
 */
#include "core/TestMode.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/log/LogMgr.h"
#include "core/Console.h"
#include "base/math/MathUtilRandom.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/dinput/dinput.h"
#include "platform/win32/process.h"

namespace {

// A request with its progress. Entries stay in their list after firing; the done flag is what
// keeps each from firing twice.
struct PendingCapture {
  TestCaptureRequest request;
  int64_t rowFrame = -1;  // frames presented when its row was written
  bool done = false;
  bool afterConsole = false;  // waits for a frame presented with the console closed
};

std::mutex g_lock;
std::vector<PendingCapture> g_captures;  // guarded by g_lock
std::vector<PendingCapture> g_holds;     // guarded by g_lock
// Holding: no frames run until a signal says so. SIGUSR1 asks for one more
// frame (then the program holds again), SIGUSR2 to run on; the handlers only
// count, the main loop takes the counts.
std::atomic<bool> g_holding{false};
// Set by TestHolding when a step signal lets one frame through; OnPresented takes it back and
// holds again after that frame.
std::atomic<bool> g_stepping{false};
std::atomic<int> g_stepSignals{0};
std::atomic<int> g_runSignals{0};
// Signals already acted on. A difference from the handlers' counts means one is still waiting, so
// a signal that arrives while frames run is kept for the next hold.
int g_stepsTaken = 0;
int g_runsTaken = 0;
std::string g_outDir;
bool g_on = false;
int g_stateEvery = 0;
std::atomic<int64_t> g_turn{0};

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

// Digits only, so signs and spaces are refused. The limit of 12 digits keeps the sum far inside
// int64_t, and *out is written only on success.
bool ParseCount(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 12) return false;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *out = n;
  return true;
}

// Row observer: marks the row captures whose text the row holds (test rows
// too: a scenario's input rows). Runs on the writing thread; writes nothing
// to the log itself.
void OnLogRow(const std::string& message) {
  // Only the first matching row stamps a capture; later matches find rowFrame already set.
  const int64_t frames = TestClockFrames();
  std::lock_guard<std::mutex> lock(g_lock);
  for (std::vector<PendingCapture>* list : {&g_captures, &g_holds})
    for (PendingCapture& c : *list)
      if (c.request.trigger == TestCaptureRequest::Trigger::Row && c.rowFrame < 0 &&
          message.find(c.request.text) != std::string::npos)
        c.rowFrame = frames;
}

// The requests of `list` due after the presented frame `frame` (turn `turn`),
// marked done. Called with g_lock held.
std::vector<std::string> TakeDue(std::vector<PendingCapture>& list, int64_t frame, int64_t turn) {
  std::vector<std::string> due;
  for (PendingCapture& c : list) {
    if (c.done) continue;
    if (c.afterConsole) {
      // This frame may still have drawn the console; the next one is drawn without it.
      if (ConsoleOpen.load()) continue;
      c.afterConsole = false;
      // With the console first seen closed at frame 10, the request becomes due at 11. The switch
      // below then still finds 10 too early, so nothing fires in this pass.
      c.request.at = frame + 1;
    }
    const TestCaptureRequest& r = c.request;
    bool now = false;
    switch (r.trigger) {
      // The test is "at least", not "equal": several turns may pass between two presented frames,
      // and the trigger must still fire on the next one.
      case TestCaptureRequest::Trigger::Turn: now = turn >= r.at; break;
      case TestCaptureRequest::Trigger::Frame: now = frame >= r.at; break;
      // A row written after 10 presented frames is due at frame 11 for "row" and at 13 for
      // "row+2".
      case TestCaptureRequest::Trigger::Row: now = c.rowFrame >= 0 && frame >= c.rowFrame + 1 + r.at; break;
    }
    if (now) {
      c.done = true;
      due.push_back(r.name);
    }
  }
  return due;
}

// Several holds due on one frame each write their row but share the one flag, so a single signal
// releases them together.
void Hold(const std::string& name, int64_t frame, int64_t turn) {
  g_holding = true;
  TestRow("held %s at frame %lld turn %lld", name.c_str(), static_cast<long long>(frame),
          static_cast<long long>(turn));
}

void OnStepSignal(int) { g_stepSignals.fetch_add(1); }
void OnRunSignal(int) { g_runSignals.fetch_add(1); }

// The meaning of code and value depends on the kind: for keys and buttons a non-zero value is a
// press, the wheel uses code alone, and motion uses both as its two amounts.
void OnInputEvent(DInputEventKind kind, int code, int value) {
  switch (kind) {
    case DInputEventKind::Key: TestRow("input key %d %s", code, value ? "down" : "up"); break;
    case DInputEventKind::Button: TestRow("input button %d %s", code, value ? "down" : "up"); break;
    case DInputEventKind::Wheel: TestRow("input wheel %d", code); break;
    case DInputEventKind::Motion: TestRow("input motion %d %d", code, value); break;
  }
}

void SaveCapture(IDirect3DDevice9* device, const std::string& name, int64_t frame, int64_t turn) {
  IDirect3DSurface9* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) {
    TestRow("capture %s failed: no back buffer", name.c_str());
    return;
  }
  const std::string path = g_outDir + "/" + name + ".bmp";
  const std::string partial = path + ".part.bmp";
  const HRESULT hr = D3DXSaveSurfaceToFileA(partial.c_str(), D3DXIFF_BMP, back, nullptr, nullptr);
  // GetBackBuffer added a reference; it is dropped here, before the result is checked, so the
  // failure path releases it too.
  back->Release();
  // Renamed into place whole, so a waiting scenario never reads half a file.
  if (FAILED(hr) || std::rename(partial.c_str(), path.c_str()) != 0) {
    TestRow("capture %s failed: %s could not be written", name.c_str(), path.c_str());
    return;
  }
  TestRow("captured %s at frame %lld turn %lld", name.c_str(), static_cast<long long>(frame),
          static_cast<long long>(turn));
}

// After every presented frame: the captures now due.
// After every presented frame: the captures now due, then the holds.
void OnPresented(IDirect3DDevice9* device) {
  const int64_t frame = TestClockFrames();
  const int64_t turn = g_turn.load();
  std::vector<std::string> due, holds;
  {
    // The due names are copied out and handled after the lock is gone: SaveCapture and Hold write
    // rows, OnLogRow takes g_lock for those rows, and a std::mutex must not be locked twice by one
    // thread.
    std::lock_guard<std::mutex> lock(g_lock);
    due = TakeDue(g_captures, frame, turn);
    holds = TakeDue(g_holds, frame, turn);
  }
  // Captures come before holds, so when a "held" row appears the pictures due on the same frame
  // have already been dealt with.
  for (const std::string& name : due) SaveCapture(device, name, frame, turn);
  if (g_stepping.exchange(false)) Hold("step", frame, turn);
  for (const std::string& name : holds) Hold(name, frame, turn);
}

}  // namespace

std::vector<TestCaptureRequest> ParseTestCaptures(const std::string& spec, std::vector<std::string>* errors) {
  std::vector<TestCaptureRequest> out;
  size_t start = 0;
  while (start <= spec.size()) {
    size_t end = spec.find_first_of(";\n", start);
    if (end == std::string::npos) end = spec.size();
    std::string entry = spec.substr(start, end - start);
    start = end + 1;
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\r')) entry.pop_back();
    while (!entry.empty() && entry.front() == ' ') entry.erase(0, 1);
    if (entry.empty()) continue;
    TestCaptureRequest r;
    const size_t eq = entry.find('=');
    // The first colon after the equals sign ends the kind, so a row's text may itself hold colons:
    // "menu=row+2:a:b" gives name "menu", at 2 and text "a:b". A semicolon or new line always ends
    // the entry.
    const size_t colon = eq == std::string::npos ? std::string::npos : entry.find(':', eq);
    bool ok = eq != std::string::npos && colon != std::string::npos;
    if (ok) {
      r.name = entry.substr(0, eq);
      const std::string kind = entry.substr(eq + 1, colon - eq - 1);
      const std::string value = entry.substr(colon + 1);
      ok = ValidName(r.name);
      if (ok && kind == "turn") {
        r.trigger = TestCaptureRequest::Trigger::Turn;
        ok = ParseCount(value, &r.at);
      } else if (ok && kind == "frame") {
        r.trigger = TestCaptureRequest::Trigger::Frame;
        ok = ParseCount(value, &r.at);
      } else if (ok && (kind == "row" || kind.compare(0, 4, "row+") == 0)) {
        r.trigger = TestCaptureRequest::Trigger::Row;
        r.text = value;
        r.at = 0;
        // For "row+K" the count starts after the four characters "row+"; a bare "row+" leaves an
        // empty count, which ParseCount refuses.
        ok = !value.empty() && (kind == "row" || ParseCount(kind.substr(4), &r.at));
      } else {
        ok = false;
      }
    }
    if (ok)
      out.push_back(r);
    else if (errors)
      errors->push_back("capture \"" + entry + "\" not understood (NAME=turn:N, frame:N, row:TEXT or row+K:TEXT)");
    if (end == spec.size()) break;
  }
  return out;
}

void StartTestMode() {
  static bool started = false;
  if (started || TestClockFramesPerSecond() == 0) return;
  started = true;
  // Must be set before the first TestRow below, which drops its row while the mode is off.
  g_on = true;
  if (const char* every = std::getenv("ENGINE_TEST_STATE")) {
    int64_t n = 0;
    // Anything but 1 to 999999 leaves the interval at 0, which means no state rows.
    if (ParseCount(every, &n) && n > 0 && n < 1000000) g_stateEvery = static_cast<int>(n);
  }
  const char* out = std::getenv("ENGINE_TEST_OUT");
  g_outDir = out && *out ? out : ".";
  mkdir(g_outDir.c_str(), 0755);
  std::vector<std::string> errors;
  const char* spec = std::getenv("ENGINE_TEST_CAPTURE");
  const std::vector<TestCaptureRequest> requests = ParseTestCaptures(spec ? spec : "", &errors);
  for (const std::string& e : errors) TestRow("%s", e.c_str());
  const char* holdSpec = std::getenv("ENGINE_TEST_HOLD");
  const std::vector<TestCaptureRequest> holds = ParseTestCaptures(holdSpec ? holdSpec : "", &errors);
  for (const std::string& e : errors) TestRow("%s", e.c_str());
  {
    std::lock_guard<std::mutex> lock(g_lock);
    for (const TestCaptureRequest& r : requests) g_captures.push_back(PendingCapture{r});
    for (const TestCaptureRequest& r : holds) g_holds.push_back(PendingCapture{r});
  }
  struct sigaction step = {}, run = {};
  step.sa_handler = OnStepSignal;
  run.sa_handler = OnRunSignal;
  // SA_RESTART lets restartable system calls interrupted by these signals carry on instead of
  // failing with EINTR.
  step.sa_flags = run.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &step, nullptr);
  sigaction(SIGUSR2, &run, nullptr);
  // The observers go in last, once the lists and the output folder they use are set.
  SetLogRowObserver(OnLogRow);
  SetPresentObserver(OnPresented);
  SetInputEventObserver(OnInputEvent);
  TestRow("test clock at %d frames a second, %zu captures and %zu holds asked for", TestClockFramesPerSecond(),
          requests.size(), holds.size());
}

bool TestHolding() {
  if (!g_holding.load()) return false;
  // Run is looked at before step and takes the whole count, so several run signals release one
  // hold.
  if (g_runSignals.load() != g_runsTaken) {
    g_runsTaken = g_runSignals.load();
    g_holding = false;
    TestRow("running on at turn %lld", static_cast<long long>(g_turn.load()));
    return false;
  }
  if (g_stepSignals.load() != g_stepsTaken) {
    // Steps are taken one at a time: three counted signals give three single frames, with a hold
    // after each.
    ++g_stepsTaken;
    g_holding = false;
    g_stepping = true;
    return false;
  }
  usleep(2000);
  return true;
}

bool TestModeOn() { return g_on; }

bool TestSpriteMenu() {
  if (!g_on) return false;
  const char* value = std::getenv("ENGINE_TEST_SPRITE_MENU");
  return value && std::strcmp(value, "1") == 0;
}

bool QueueTestCapture(const std::string& name, bool afterConsole) {
  if (!g_on) return false;
  if (!ValidName(name)) {
    TestRow("capture \"%s\" not understood (a name of letters, digits, '_' and '-')", name.c_str());
    return false;
  }
  PendingCapture c;
  c.request.name = name;
  c.request.trigger = TestCaptureRequest::Trigger::Frame;
  // Console lines run between frames: the next frame is drawn wholly after the request.
  c.request.at = TestClockFrames() + 1;
  // When this is set, TakeDue replaces the frame chosen above once the console is closed.
  c.afterConsole = afterConsole;
  std::lock_guard<std::mutex> lock(g_lock);
  g_captures.push_back(c);
  return true;
}

void ResetTestTurns() {
  // The count restarts even outside the test mode; only the random sequences depend on it.
  g_turn = 0;
  if (g_on) RestartRandomSequences();
}
// Returns the number of the turn just counted, so the first turn after a reset is 1.
int64_t CountTestTurn() { return g_turn.fetch_add(1) + 1; }
int64_t TestTurn() { return g_turn.load(); }
int TestStateEvery() { return g_on ? g_stateEvery : 0; }

void TestRow(const char* format, ...) {
  if (!g_on) return;
  va_list args;
  va_start(args, format);
  // Longer rows are cut to 1023 characters, so a row trigger cannot match text beyond that in a
  // test row.
  char buf[1024];
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  LogWrite(2, std::string("test: ") + buf, "", 0, false);
}
