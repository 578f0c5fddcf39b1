/*
 * Counts draw requests in one atomic and keeps none of their arguments. Taking the count also
 * resets it to zero in the same atomic step, so a request queued meanwhile falls into the next
 * count.
 */
#include "Entity/ModelDrawRequests.h"

#include <atomic>

namespace {
std::atomic<int> g_count{0};
}

void QueueModelDraw(int, const float*, int) { ++g_count; }

int TakeModelDrawRequestCount() { return g_count.exchange(0); }
