/*
 * Answers how many bodies a person's ragdoll row has and where one of them is. A list stored for
 * the person in g_fixed wins over RagdollRows in both queries, so count and poses come from the
 * same source. An index below the count can still have no pose, so callers must check the result.
 */
#include "physics/ragdolls/RagdollBodyPoses.h"

#include <map>

#include "physics/ragdolls/Ragdoll.h"
#include "physics/ragdolls/RagdollPose.h"

namespace {
std::map<int, std::vector<RagdollBodyPose>> g_fixed;

bool InRange(int person) { return person >= 0 && person < kRagdollRowCount; }
}  // namespace

int RagdollBodyCount(int person) {
  auto it = g_fixed.find(person);
  if (it != g_fixed.end()) return int(it->second.size());
  return InRange(person) ? int(RagdollRows[person].bodies.size()) : 0;
}

bool GetRagdollBodyPose(int person, int body, RagdollBodyPose* out) {
  auto it = g_fixed.find(person);
  if (it != g_fixed.end()) {
    if (body < 0 || size_t(body) >= it->second.size() || it->second[size_t(body)].bone < 0) return false;
    *out = it->second[size_t(body)];
    return true;
  }
  if (!InRange(person) || body < 0 || size_t(body) >= RagdollRows[person].bodies.size()) return false;
  const RagdollBody& b = RagdollRows[person].bodies[size_t(body)];
  // RagdollBodyMatrix returns before writing when there is no actor, so a failed call leaves out
  // as it was.
  if (!b.used || !RagdollBodyMatrix(b, out->matrix)) return false;
  out->bone = b.boneIndex;
  return true;
}

void SetRagdollBodiesForTest(int person, const std::vector<RagdollBodyPose>& bodies) {
  if (bodies.empty())
    g_fixed.erase(person);
  else
    g_fixed[person] = bodies;
}
