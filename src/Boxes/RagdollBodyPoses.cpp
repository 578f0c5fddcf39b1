/*
 * Answers body lookups from one map keyed by person, which the setter at the end fills.
 */
#include "Boxes/RagdollBodyPoses.h"

#include <map>

namespace {
std::map<int, std::vector<RagdollBodyPose>> g_rows;
}

int RagdollBodyCount(int person) {
  auto it = g_rows.find(person);
  return it == g_rows.end() ? 0 : int(it->second.size());
}

bool GetRagdollBodyPose(int person, int body, RagdollBodyPose* out) {
  auto it = g_rows.find(person);
  // The index is proved in range before its bone is read; on false, out stays untouched.
  if (it == g_rows.end() || body < 0 || size_t(body) >= it->second.size() || it->second[size_t(body)].bone < 0)
    return false;
  *out = it->second[size_t(body)];
  return true;
}

void SetRagdollBodiesForTest(int person, const std::vector<RagdollBodyPose>& bodies) {
  if (bodies.empty())
    g_rows.erase(person);
  else
    g_rows[person] = bodies;
}
