// Time, threads, synchronisation, the program's file and folder, and the
// command line of the window-system layer.
#pragma once

#include "base/winapi/win32_types.h"

// Time. The performance counter is CLOCK_MONOTONIC in nanoseconds;
// timeGetTime counts milliseconds since the program started (32-bit, wraps).
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD timeGetTime();
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
// The test clock (ENGINE_TEST_CLOCK=N): both clocks above advance by 1/N s
// per presented frame (AdvanceTestClock, called by the device's Present)
// rather than with the wall clock; Sleep still sleeps. 0 when it is off.
// With ENGINE_TEST_REALTIME=1 such a frame also takes at least 1/N s of wall
// time (the clock never runs ahead of real time, as sound needs).
int TestClockFramesPerSecond();
void AdvanceTestClock();
// Frames presented since the start (counted only while the test clock is on).
int64_t TestClockFrames();
// While held, presented frames do not move the test clock: the frames a
// loading screen shows depend on how fast the machine loads, so the level
// must not start at a clock time that does.
void HoldTestClock(bool held);

// Threads. Handles are never closed or joined by the engine's starters.
typedef unsigned (*ThreadStartRoutine)(void*);       // _beginthreadex form
typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID);     // CreateThread form
// Returns a thread handle (0 on failure); stackSize is a hint.
uintptr_t _beginthreadex(void* security, unsigned stackSize, ThreadStartRoutine start, void* arg,
                         unsigned initFlag, unsigned* threadId);
HANDLE CreateThread(void* security, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, DWORD* threadId);
// Waits for a thread to end (used by shutdown and tests only).
DWORD WaitForThread(HANDLE thread, DWORD milliseconds);
DWORD GetCurrentThreadId();
// The value a thread's body returned, or STILL_ACTIVE while it runs.
constexpr DWORD STILL_ACTIVE = 259;
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// Events: manual-reset or auto-reset, unnamed.
constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// Waits on an event (or a thread handle) with a time-out in milliseconds.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
BOOL CloseHandle(HANDLE object);

// Critical sections (recursive, with try-enter).
struct CriticalSectionImpl;
struct CRITICAL_SECTION {
  CriticalSectionImpl* impl = nullptr;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);

// The program file and the current directory.
// Writes the program file's full path (/proc/self/exe); returns its length,
// or size when the buffer was too small (the path is then cut).
DWORD GetModuleFileNameA(HINSTANCE module, char* buffer, DWORD size);
BOOL SetCurrentDirectoryA(LPCSTR path);
DWORD GetCurrentDirectoryA(DWORD size, char* buffer);

// The command line. main() hands its arguments over before WinMain runs.
void SetProgramArguments(int argc, char** argv);
// The whole command line, arguments joined by spaces (program name first).
LPCSTR GetCommandLineA();
// The arguments, program name first (CommandLineToArgvW of the original).
int GetProgramArgumentCount();
LPCSTR GetProgramArgument(int index);
// The instance handle handed to WinMain.
HINSTANCE GetModuleHandleA(LPCSTR name);

// Close signals. SIGINT and SIGTERM ask the program to close: the first one
// is remembered (CloseSignalReceived) and becomes one WM_CLOSE to the main
// window as soon as one is set and the queue is looked at. Repeats that come
// within CloseSignalRepeatWindowMs of the first (a process manager that
// signals the process and then its group) are ignored; a later one, while the
// orderly close still runs, ends the program the hard way.
// Installs the handlers, arms them afresh and sets the window (null: none yet).
void InstallCloseSignals(HWND mainWindow);
// Sets the window the close request goes to, keeping what was received.
void SetCloseSignalWindow(HWND mainWindow);
// True once a close signal arrived since the handlers were installed.
bool CloseSignalReceived();
constexpr int CloseSignalRepeatWindowMs = 1000;
