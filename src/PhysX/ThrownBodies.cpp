/*
 * Records requests for thrown bodies without building them, until TakeThrownBodies hands them
 * over.
 */
#include "PhysX/ThrownBodies.h"

#include "core/RecordedCalls.h"

namespace {
RecordedCalls<ThrownBodyRequest> g_bodies;
}

void CreateThrownBody(const ThrownBodyRequest& request) { g_bodies.Add(request); }

std::vector<ThrownBodyRequest> TakeThrownBodies() { return g_bodies.Take(); }
