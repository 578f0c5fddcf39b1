/*
 * Reads and sets the scene clock through one of two atomics picked at compile time: the frame
 * clock's own when its header is found, else a private one starting at zero.
 */
#include "render/TexturesSceneClock.h"

#include <atomic>

#if __has_include("render/TriggersFrameClock.h")
#include "render/TriggersFrameClock.h"

double TexturesSceneClockNow() { return double(SceneClock.load(std::memory_order_relaxed)); }
void SetTexturesSceneClock(double seconds) { SceneClock.store(seconds, std::memory_order_relaxed); }
#else
namespace {
std::atomic<double> g_sceneClock{0.0};
}
double TexturesSceneClockNow() { return g_sceneClock.load(std::memory_order_relaxed); }
void SetTexturesSceneClock(double seconds) { g_sceneClock.store(seconds, std::memory_order_relaxed); }
#endif
