/*
 * Searches the waypoint web outward from a point, layer by layer, and turns a chosen node into a
 * walking path. Analize fills the results with records that name their predecessor, and at the end
 * the filter picks one by its own score. CPathTraking then gets its points by following the
 * predecessors back, so its lists run from destination to start and the next point to walk to is
 * the last.
 */
#include "Entity/Misc/WebAnalizer.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "Entity/Ability/RpgAb.h"
#include "Entity/Entity.h"
#include "Entity/Misc/WaypointSearch.h"
#include "PhysX/DebugDraw.h"
#include "core/ConsoleVars.h"
#include "world/CollisionQueries.h"
#include "core/MathUtilRandom.h"

namespace {

uint8_t g_visitStamp = 0;

constexpr uint32_t kAttackSightMask = 0x12400097u;
constexpr uint32_t kHideSightMask = 0x12000097u;
constexpr uint32_t kSmoothSightMask = 0x2200097u;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

D3DXVECTOR3 NodePosition(const WaypointNode& n) { return {n.position[0], n.position[1], n.position[2]}; }

bool Blocked(const D3DXVECTOR3& a, const D3DXVECTOR3& b, uint32_t mask) {
  const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
  return RayBlocked(from, to, mask);
}

CRpgAb* Rpg(CEntity* e) { return e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr; }

// A limit from the owner's RPG parameter `key` (metres x scale), else the
// default.
float Limit(CEntity* owner, const char* key, float fallback, float scale = 100.0f) {
  CRpgAb* rpg = Rpg(owner);
  if (!rpg) return fallback;
  const std::string name = std::string("Rpg::") + key;
  for (const CVar& p : rpg->params)
    if (p.name == name) return p.floatValue * scale;
  return fallback;
}

float Now() { return GetStepTime()->now; }

}  // namespace

uint8_t CurrentWebVisitStamp() { return g_visitStamp; }

// A new stamp voids the marks of older searches without touching the nodes. After 255 the byte
// wraps to 0, the value of a cleared node; the nodes are then cleared and counting restarts at 1,
// or old marks would pass as new ones.
uint8_t NextWebVisitStamp() {
  if (++g_visitStamp == 0) {
    for (WaypointNode& n : Waypoints.nodes) n.visitStamp = 0;
    g_visitStamp = 1;
  }
  return g_visitStamp;
}

// `chosen` points into the analyzer's results, so it is valid only until that list changes or the
// analyzer goes.
void CWebAnalizerFilter::Choose(const CWebAnalizer& a, size_t index, float score) {
  chosen = &a.results[index];
  chosenIndex = int32_t(index);
  bestScore = score;
}

// The lowest score wins: the gap to the optimal distance plus the walk. With the defaults a node
// 700 units from the target after a 400-unit walk scores |700 - 500| + 400 = 600. The node must
// also have a clear line to the target.
void CWebAnalizerFilter_AttackPoint::OnEnd(CWebAnalizer& a) {
  ClearChoice();
  const float min = Limit(owner, "APF_PathDistanceMin", 300.0f), max = Limit(owner, "APF_PathDistanceMax", 3000.0f);
  const float optimal = Limit(owner, "APF_OptimalDistance", 500.0f);
  const float factor = Limit(owner, "APF_OptimalFactor", 1.0f, 1.0f);
  for (size_t i = 0; i < a.results.size(); ++i) {
    const WebAnalysisRecord& r = a.results[i];
    if (r.pathLength < min || r.pathLength > max) continue;
    const float score = std::fabs(Distance(r.position, target) - optimal) * factor + r.pathLength;
    if (score > bestScore) continue;
    // Tested last, so that a ray is cast only for a record that could still win.
    if (Blocked(target + D3DXVECTOR3(0, 160, 0), r.position + D3DXVECTOR3(0, 140, 0), kAttackSightMask)) continue;
    Choose(a, i, score);
  }
}

// The reverse of the attack point: the sight line must be blocked, and among such records the
// shortest walk wins.
void CWebAnalizerFilter_HidePoint::OnEnd(CWebAnalizer& a) {
  ClearChoice();
  const float min = Limit(owner, "HPF_PathDistanceMin", 500.0f), max = Limit(owner, "HPF_PathDistanceMax", 1000.0f);
  for (size_t i = 0; i < a.results.size(); ++i) {
    const WebAnalysisRecord& r = a.results[i];
    if (r.pathLength < min || r.pathLength > max || r.pathLength > bestScore) continue;
    if (Blocked(target + D3DXVECTOR3(0, 120, 0), r.position + D3DXVECTOR3(0, 120, 0), kHideSightMask))
      Choose(a, i, r.pathLength);
  }
}

// Takes the record nearest the target in a straight line, however long the walk, so a target off
// the web still gets a node close to it.
void CWebAnalizerFilter_SafeMovePoint::OnEnd(CWebAnalizer& a) {
  ClearChoice();
  for (size_t i = 0; i < a.results.size(); ++i) {
    const float score = Distance(a.results[i].position, target);
    if (score <= bestScore) Choose(a, i, score);
  }
}

void CWebAnalizerFilter_SearchPoint::OnEnd(CWebAnalizer& a) { ChooseRandom(a, 500.0f, 1000.0f, 1000.0f); }

void CWebAnalizerFilter_WanderPoint::OnEnd(CWebAnalizer& a) { ChooseRandom(a, 400.0f, 2000.0f, 2000.0f); }

// One candidate drawn uniformly among the records within reach of the target
// and within the walking range (the wander family's parameters, else the
// given defaults).
void CWebAnalizerFilter::ChooseRandom(const CWebAnalizer& a, float min, float max, float reach) {
  ClearChoice();
  min = Limit(owner, "WPF_PathDistanceMin", min);
  max = Limit(owner, "WPF_PathDistanceMax", max);
  reach = Limit(owner, "WPF_WanderDistance", reach);
  std::vector<size_t> candidates;
  for (size_t i = 0; i < a.results.size(); ++i) {
    const WebAnalysisRecord& r = a.results[i];
    if (Distance(target, r.position) <= reach && r.pathLength >= min && r.pathLength <= max) candidates.push_back(i);
  }
  if (!candidates.empty()) Choose(a, candidates[size_t(EngineRand()) % candidates.size()], FLT_MAX);
}

// Must come before Analize, which visits nodes of this group only; an entity without an RPG
// ability leaves the group as it is.
void CWebAnalizer::SetOwner(CEntity* entity) {
  if (CRpgAb* rpg = Rpg(entity)) group = rpg->params[82].intValue;
}

// Starts at the nearest usable node of the group, however far from the point, then takes in one
// layer of links at a time until none is left or the filter stops it.
void CWebAnalizer::Analize(const D3DXVECTOR3& point, float r) {
  PrepareWaypointWeb();
  const uint8_t stamp = NextWebVisitStamp();
  results.clear();
  frontier.clear();
  origin = point;
  radius = r;
  std::vector<WaypointNode>& nodes = Waypoints.nodes;
  int32_t start = -1;
  float best = FLT_MAX;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const WaypointNode& n = nodes[i];
    if (!WaypointUsable(n) || n.group != group) continue;
    const float d = Distance(NodePosition(n), origin);
    if (d < best) {
      best = d;
      start = int32_t(i);
    }
  }
  // The results stay empty and the filter is not called at all.
  if (start < 0) return;
  WebAnalysisRecord first;
  first.node = start;
  first.nodePtr = &nodes[size_t(start)];
  first.position = NodePosition(*first.nodePtr);
  first.linkLength = first.pathLength = best;
  first.nodePtr->visitStamp = stamp;
  frontier.push_back(first);
  // A refusal here skips the layers, yet OnEnd still runs, on empty results.
  if (!filter || filter->OnBegin(*this)) {
    while (!frontier.empty()) {
      ExpandLayer(stamp);
      if (filter && !filter->OnStep(*this)) break;
    }
  }
  if (filter) filter->OnEnd(*this);
}

// Moves the frontier into the results and gathers its unvisited neighbours as the next frontier. A
// node keeps the first link that reaches it, so its path has the fewest links but not necessarily
// the least length.
void CWebAnalizer::ExpandLayer(uint8_t stamp) {
  const size_t n = results.size();
  results.insert(results.end(), frontier.begin(), frontier.end());
  frontier.clear();
  std::vector<WaypointNode>& nodes = Waypoints.nodes;
  const float now = Now();
  for (size_t ri = n; ri < results.size(); ++ri) {
    for (int32_t m : GetWaypointLinks(uint32_t(results[ri].node))) {
      if (m < 0 || size_t(m) >= nodes.size()) continue;
      WaypointNode& node = nodes[size_t(m)];
      if (!WaypointUsable(node) || node.group != group || node.visitStamp == stamp) continue;
      if (node.busyUntil > now) continue;
      const D3DXVECTOR3 pos = NodePosition(node);
      if (Distance(pos, origin) > radius) continue;
      const WebAnalysisRecord& from = results[ri];
      WebAnalysisRecord rec;
      rec.node = m;
      rec.nodePtr = &node;
      rec.position = pos;
      rec.predecessor = int32_t(ri);
      rec.linkLength = Distance(pos, from.position);
      rec.pathLength = rec.linkLength + from.pathLength;
      // Stamped before the filter is asked, so a refused node is not offered again in this search.
      node.visitStamp = stamp;
      if (!filter || filter->OnNode(*this, rec)) frontier.push_back(rec);
    }
  }
}

// Lists the destination first: with record 7 reached from 3 and 3 from 0, index 7 gives 7, 3, 0.
// An index out of range gives an empty path.
void CWebAnalizer::BuildPathFromResult(int32_t index, std::vector<NavPoint>& out) const {
  out.clear();
  if (index < 0 || size_t(index) >= results.size()) return;
  // Predecessors always lie earlier in the list, so the walk ends.
  for (int32_t i = index; i >= 0 && size_t(i) < results.size(); i = results[size_t(i)].predecessor) {
    out.push_back({results[size_t(i)].position, results[size_t(i)].node});
    if (results[size_t(i)].predecessor >= i) break;
  }
}

void CWebAnalizer::DebugDraw() const {
  const D3DXVECTOR3 raised = origin + D3DXVECTOR3(0, 30, 0);
  const D3DXVECTOR3 cyan(0.1f, 0.9f, 0.9f), green(0.2f, 0.9f, 0.4f), red(0.9f, 0.0f, 0.0f);
  DebugDrawSphere(raised, 15.0f, DebugColourFromVector(cyan));
  const float now = Now();
  for (size_t i = 0; i < results.size(); ++i) {
    const WebAnalysisRecord& r = results[i];
    DebugDrawSphere(r.position, 10.0f, DebugColourFromVector(green));
    if (i == 0) DebugDrawLineRGB(r.position, raised, cyan);
    if (r.nodePtr && r.nodePtr->busyUntil > now) DebugDrawSphere(r.position, 15.0f, DebugColourFromVector(red));
    if (r.predecessor >= 0 && size_t(r.predecessor) < results.size())
      DebugDrawLineRGB(r.position, results[size_t(r.predecessor)].position, green);
  }
}

void CPathTraking::SetStartFromOwner(CEntity* entity) {
  if (entity) start = entity->GetPosition();
}

void CPathTraking::BuildFromAnalysis(const CWebAnalizer* analyzer, int32_t index, bool smooth) {
  if (!analyzer) return;
  start = analyzer->origin;
  analyzer->BuildPathFromResult(index, points);
  if (smooth) Smooth();
  if (!points.empty()) goal = points.front().position;
  gap = 0.0f;
}

void CPathTraking::PlanSafeMove() {
  CWebAnalizerFilter_SafeMovePoint filter;
  filter.owner = owner;
  filter.target = goal;
  CWebAnalizer analyzer;
  analyzer.SetFilter(&filter);
  analyzer.SetOwner(owner);
  analyzer.Analize(start, 6000.0f);
  // Without a reachable node the old points and gap stay as they are.
  if (filter.chosenIndex < 0) return;
  analyzer.BuildPathFromResult(filter.chosenIndex, points);
  // Both true ends join the list so that Smooth can cut the nodes next to them; the start is taken
  // off again afterwards, as the walk begins there.
  points.push_back({start, -1});
  points.insert(points.begin(), NavPoint{goal, -1});
  Smooth();
  points.pop_back();
  gap = Distance(goal, points.front().position);
}

// From each kept point it looks for the farthest point in clear sight and drops what lies between.
// If point 0 of five sees 3 but not 4, points 1 and 2 go and 0, 3, 4 remain. The first and last
// points stay, and neighbours are kept even without a clear line.
void CPathTraking::Smooth() {
  const D3DXVECTOR3 up(0, 50, 0);
  size_t i = 1;
  while (points.size() > i + 1) {
    size_t e = points.size() - 1;
    for (; e > i; --e)
      if (!Blocked(points[i - 1].position + up, points[e].position + up, kSmoothSightMask)) break;
    if (e > i)
      points.erase(points.begin() + std::ptrdiff_t(i), points.begin() + std::ptrdiff_t(e));
    else
      ++i;
  }
}

// Gives the next point to walk to, which PopLastPoint then removes; the node is -1 for an end that
// is not on the web.
bool CPathTraking::GetLastPoint(D3DXVECTOR3& position, int32_t* node) const {
  if (points.empty()) return false;
  position = points.back().position;
  if (node) *node = points.back().node;
  return true;
}

void CPathTraking::PopLastPoint() {
  if (!points.empty()) points.pop_back();
}

// Kept as the move behaviour expects it: from the owner to the destination
// end of the list, then along the list toward the next point.
float CPathTraking::GetLength() const {
  D3DXVECTOR3 at = owner ? owner->GetPosition() : start;
  float length = 0.0f;
  for (const NavPoint& p : points) {
    length += Distance(at, p.position);
    at = p.position;
  }
  return length;
}

void CPathTraking::DebugDraw() const {
  if (!cv::aidebug) return;
  const D3DXVECTOR3 up(0, 20, 0);
  for (size_t i = 0; i + 1 < points.size(); ++i)
    DebugDrawLine(points[i].position + up, points[i + 1].position + up, 0xff00ff00u);
}
