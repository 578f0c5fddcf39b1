// Time, threads, events, critical sections, the program's file and folder and
// the command line of the window-system layer.
#include "platform/win32/process.h"

#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------------------
// Time

namespace {

int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// The program's start, taken during static initialisation (or at the first
// call, should another static object ask for the time earlier).
int64_t StartNs() {
  static const int64_t start = MonotonicNs();
  return start;
}
const int64_t kStartTouched = StartNs();

}  // namespace

namespace {

// The test clock: with ENGINE_TEST_CLOCK=N (1 to 1000) the clocks below
// advance by exactly 1/N s per presented frame instead of following the
// wall clock, so game turns, scripts and physics follow frames on any machine.
int TestClockRate() {
  static const int rate = [] {
    const char* text = std::getenv("ENGINE_TEST_CLOCK");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != '\0' || n < 1 || n > 1000) {
      std::fprintf(stderr, "engine: ENGINE_TEST_CLOCK=%s ignored (a whole number of frames a second, 1 to 1000)\n",
                   text);
      return 0;
    }
    return static_cast<int>(n);
  }();
  return rate;
}

std::atomic<int64_t> g_presentedFrames{0};
std::atomic<int64_t> g_clockFrames{0};
std::atomic<bool> g_clockHeld{false};

// Nanoseconds since the start: the test clock's, or the wall clock's.
int64_t ClockNs() {
  const int rate = TestClockRate();
  if (rate > 0) return StartNs() + g_clockFrames.load() * 1000000000LL / rate;
  return MonotonicNs();
}

}  // namespace

int TestClockFramesPerSecond() { return TestClockRate(); }

void AdvanceTestClock() {
  if (TestClockRate() == 0) return;
  g_presentedFrames.fetch_add(1);
  if (g_clockHeld.load()) return;
  g_clockFrames.fetch_add(1);
  // ENGINE_TEST_REALTIME=1: a frame that moved the clock takes at least its
  // 1/N s of wall time, so that sound, which the device plays in real time,
  // keeps up with the game (a video's sound would be cut when it ends early).
  static const bool realTime = [] {
    const char* text = std::getenv("ENGINE_TEST_REALTIME");
    return text && std::strcmp(text, "1") == 0;
  }();
  if (!realTime) return;
  static int64_t last = 0;
  const int64_t period = 1000000000LL / TestClockRate();
  const int64_t now = MonotonicNs();
  if (last != 0 && now < last + period) {
    const int64_t wait = last + period - now;
    timespec ts{static_cast<time_t>(wait / 1000000000LL), static_cast<long>(wait % 1000000000LL)};
    nanosleep(&ts, nullptr);
  }
  last = MonotonicNs();
}

void HoldTestClock(bool held) { g_clockHeld = held; }

int64_t TestClockFrames() { return g_presentedFrames.load(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (!counter) return FALSE;
  counter->QuadPart = ClockNs();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000LL;
  return TRUE;
}

DWORD timeGetTime() {
  (void)kStartTouched;
  // Milliseconds since start, wrapping at 2^32 as the 32-bit timer does.
  return static_cast<DWORD>(static_cast<uint64_t>((ClockNs() - StartNs()) / 1000000LL));
}

DWORD GetTickCount() { return timeGetTime(); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---------------------------------------------------------------------------
// Kernel objects behind handles: events and threads

namespace {

enum class ObjectKind { Event, Thread };

struct KernelObject {
  explicit KernelObject(ObjectKind k) : kind(k) {}
  virtual ~KernelObject() = default;
  const ObjectKind kind;
  std::mutex mutex;
  std::condition_variable cv;
};

struct EventObject : KernelObject {
  EventObject(bool manual, bool initial) : KernelObject(ObjectKind::Event), manualReset(manual), signaled(initial) {}
  const bool manualReset;
  bool signaled;  // guarded by mutex
};

struct ThreadObject : KernelObject {
  ThreadObject() : KernelObject(ObjectKind::Thread) {}
  DWORD id = 0;
  bool done = false;        // guarded by mutex
  DWORD exitCode = STILL_ACTIVE;  // guarded by mutex
  std::function<DWORD()> body;
};

std::mutex g_handleMutex;
std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>>& HandleTable() {
  static auto* table = new std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>>();
  return *table;  // never destroyed: detached threads may still use it at exit
}
uintptr_t g_nextHandle = 0x100;

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  uintptr_t value = g_nextHandle;
  g_nextHandle += 4;
  HandleTable()[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  auto it = HandleTable().find(reinterpret_cast<uintptr_t>(handle));
  return it == HandleTable().end() ? nullptr : it->second;
}

void RemoveHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(g_handleMutex);
  HandleTable().erase(reinterpret_cast<uintptr_t>(handle));
}

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

// Threads get at least this much stack: the starters ask for 64 KiB, which
// the original platform only used as the initial commit of a larger reserve.
constexpr size_t kMinThreadStack = 8u * 1024u * 1024u;

void* ThreadEntry(void* arg) {
  std::shared_ptr<ThreadObject> self(*static_cast<std::shared_ptr<ThreadObject>*>(arg));
  delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
  t_threadId = self->id;
  DWORD result = self->body();
  self->body = nullptr;
  {
    std::lock_guard<std::mutex> lock(self->mutex);
    self->done = true;
    self->exitCode = result;
  }
  self->cv.notify_all();
  return nullptr;
}

HANDLE StartThread(size_t stackSize, std::function<DWORD()> body, DWORD* threadId) {
  auto thread = std::make_shared<ThreadObject>();
  thread->id = g_nextThreadId.fetch_add(1);
  thread->body = std::move(body);
  HANDLE handle = AddHandle(thread);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  size_t stack = stackSize < kMinThreadStack ? kMinThreadStack : stackSize;
  long page = sysconf(_SC_PAGESIZE);
  if (page > 0) stack = (stack + page - 1) / page * page;
  pthread_attr_setstacksize(&attr, stack);
  auto* arg = new std::shared_ptr<ThreadObject>(thread);
  pthread_t native;
  int rc = pthread_create(&native, &attr, ThreadEntry, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    RemoveHandle(handle);
    std::fprintf(stderr, "thread creation failed: %s\n", std::strerror(rc));
    return nullptr;
  }
  if (threadId) *threadId = thread->id;
  return handle;
}

DWORD WaitObject(const std::shared_ptr<KernelObject>& object, DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(object->mutex);
  std::function<bool()> ready;
  if (object->kind == ObjectKind::Event) {
    auto* ev = static_cast<EventObject*>(object.get());
    ready = [ev] { return ev->signaled; };
  } else {
    auto* th = static_cast<ThreadObject*>(object.get());
    ready = [th] { return th->done; };
  }
  bool ok;
  if (milliseconds == INFINITE) {
    object->cv.wait(lock, ready);
    ok = true;
  } else {
    ok = object->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
  }
  if (!ok) return WAIT_TIMEOUT;
  if (object->kind == ObjectKind::Event) {
    auto* ev = static_cast<EventObject*>(object.get());
    if (!ev->manualReset) ev->signaled = false;  // an auto-reset event releases one waiter
  }
  return WAIT_OBJECT_0;
}

}  // namespace

uintptr_t _beginthreadex(void* security, unsigned stackSize, ThreadStartRoutine start, void* arg,
                         unsigned initFlag, unsigned* threadId) {
  if (!start) return 0;
  DWORD id = 0;
  HANDLE h = StartThread(stackSize, [start, arg]() -> DWORD { return start(arg); }, &id);
  if (h && threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, DWORD* threadId) {
  if (!start) return nullptr;
  return StartThread(stackSize, [start, param]() -> DWORD { return start(param); }, threadId);
}

DWORD WaitForThread(HANDLE thread, DWORD milliseconds) {
  auto object = FindHandle(thread);
  if (!object || object->kind != ObjectKind::Thread) return WAIT_FAILED;
  return WaitObject(object, milliseconds);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto object = FindHandle(thread);
  if (!object || object->kind != ObjectKind::Thread || !exitCode) return FALSE;
  auto* th = static_cast<ThreadObject*>(object.get());
  std::lock_guard<std::mutex> lock(th->mutex);
  *exitCode = th->exitCode;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return AddHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto object = FindHandle(event);
  if (!object || object->kind != ObjectKind::Event) return FALSE;
  auto* ev = static_cast<EventObject*>(object.get());
  {
    std::lock_guard<std::mutex> lock(ev->mutex);
    ev->signaled = true;
  }
  if (ev->manualReset)
    ev->cv.notify_all();
  else
    ev->cv.notify_one();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = FindHandle(event);
  if (!object || object->kind != ObjectKind::Event) return FALSE;
  auto* ev = static_cast<EventObject*>(object.get());
  std::lock_guard<std::mutex> lock(ev->mutex);
  ev->signaled = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  auto found = FindHandle(object);
  if (!found) return WAIT_FAILED;
  return WaitObject(found, milliseconds);
}

BOOL CloseHandle(HANDLE object) {
  if (!FindHandle(object)) return FALSE;
  // Waiters and a running thread keep their own reference to the object.
  RemoveHandle(object);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Critical sections

struct CriticalSectionImpl {
  std::recursive_mutex mutex;
};

namespace {
std::mutex g_lazyCsMutex;

// Tolerates a section used before InitializeCriticalSection.
CriticalSectionImpl* SectionOf(CRITICAL_SECTION* cs) {
  if (!cs) return nullptr;
  if (!cs->impl) {
    std::lock_guard<std::mutex> lock(g_lazyCsMutex);
    if (!cs->impl) cs->impl = new CriticalSectionImpl();
  }
  return cs->impl;
}
}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
  if (cs) cs->impl = new CriticalSectionImpl();
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  if (!cs) return;
  delete cs->impl;
  cs->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  if (CriticalSectionImpl* impl = SectionOf(cs)) impl->mutex.lock();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
  CriticalSectionImpl* impl = SectionOf(cs);
  return impl && impl->mutex.try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
  if (cs && cs->impl) cs->impl->mutex.unlock();
}

// ---------------------------------------------------------------------------
// The program file and the current directory

DWORD GetModuleFileNameA(HINSTANCE module, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  if (static_cast<DWORD>(n) >= size) {
    // Too small: the path is cut and the buffer size returned.
    std::memcpy(buffer, path, size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, path, static_cast<size_t>(n));
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path || !path[0]) return FALSE;
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return chdir(p.c_str()) == 0 ? TRUE : FALSE;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
  std::vector<char> tmp(4096);
  if (!getcwd(tmp.data(), tmp.size())) return 0;
  size_t len = std::strlen(tmp.data());
  // Too small (or no buffer): the size needed, terminator included.
  if (!buffer || len + 1 > size) return static_cast<DWORD>(len + 1);
  std::memcpy(buffer, tmp.data(), len + 1);
  return static_cast<DWORD>(len);
}

// ---------------------------------------------------------------------------
// The command line

namespace {
std::vector<std::string>& Arguments() {
  static std::vector<std::string> args;
  return args;
}
std::string& CommandLine() {
  static std::string line;
  return line;
}
}  // namespace

void SetProgramArguments(int argc, char** argv) {
  Arguments().clear();
  CommandLine().clear();
  for (int i = 0; i < argc && argv; ++i) {
    if (!argv[i]) break;
    Arguments().emplace_back(argv[i]);
    if (i > 0) CommandLine() += ' ';
    CommandLine() += argv[i];
  }
}

LPCSTR GetCommandLineA() { return CommandLine().c_str(); }

int GetProgramArgumentCount() { return static_cast<int>(Arguments().size()); }

LPCSTR GetProgramArgument(int index) {
  if (index < 0 || index >= static_cast<int>(Arguments().size())) return nullptr;
  return Arguments()[static_cast<size_t>(index)].c_str();
}

HINSTANCE GetModuleHandleA(LPCSTR name) {
  // One module: the program. Its handle only has to be non-null.
  static char instance;
  return name ? nullptr : reinterpret_cast<HINSTANCE>(&instance);
}
