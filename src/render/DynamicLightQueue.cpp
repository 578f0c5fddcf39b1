/*
 * Counts light requests in an atomic counter and stores no light data; taking the count also
 * resets it.
 */
#include "render/DynamicLightQueue.h"

#include <atomic>

namespace {
std::atomic<int> g_count{0};
}

int AddDynamicLight(const float*, float, unsigned) { return g_count++ < 256 ? 0 : -1; }

int TakeDynamicLightCount() { return g_count.exchange(0); }
