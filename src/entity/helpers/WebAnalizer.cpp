#include "entity/helpers/WebAnalizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "entity/abilities/RpgAb.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/helpers/WaypointSearch.h"
#include "physics/DebugDraw.h"
#include "core/ConsoleVars.h"
#include "world/CollisionQueries.h"
#include "base/math/MathUtilRandom.h"

namespace {

uint8_t g_visitStamp = 0;

constexpr uint32_t kAttackSightMask = 0x12400097u;
constexpr uint32_t kHideSightMask = 0x12000097u;
constexpr uint32_t kSmoothSightMask = 0x2200097u;

float SquaredDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return std::sqrt(SquaredDistance(a, b)); }

// Squares whose roots are equal differ by less than this factor.
constexpr float kRootBand = 1.000004f;

// The largest float s whose square root is at most r. The root is correctly
// rounded and never falls as s grows, so for every float s (NaN aside, which
// passes neither test) std::sqrt(s) <= r exactly when s <= RootBound(r), and
// std::sqrt(s) > r exactly when s > RootBound(r): squared distances compared
// with it give the answers of the distances themselves, ties included.
float RootBound(float r) {
  if (std::isnan(r)) return r;
  if (r < 0.0f) return -1.0f;
  const float inf = std::numeric_limits<float>::infinity();
  float s = r * r;
  if (std::sqrt(s) <= r) {
    for (float up = std::nextafter(s, inf); s < inf && std::sqrt(up) <= r; up = std::nextafter(s, inf)) s = up;
  } else {
    do s = std::nextafter(s, -inf);
    while (!(std::sqrt(s) <= r));
  }
  return s;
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

uint8_t NextWebVisitStamp() {
  if (++g_visitStamp == 0) {
    for (WaypointNode& n : Waypoints.nodes) n.visitStamp = 0;
    g_visitStamp = 1;
  }
  return g_visitStamp;
}

void CWebAnalizerFilter::Choose(const CWebAnalizer& a, size_t index, float score) {
  chosen = &a.results[index];
  chosenIndex = int32_t(index);
  bestScore = score;
}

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
    if (Blocked(target + D3DXVECTOR3(0, 160, 0), r.position + D3DXVECTOR3(0, 140, 0), kAttackSightMask)) continue;
    Choose(a, i, score);
  }
}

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

void CWebAnalizerFilter_SafeMovePoint::OnEnd(CWebAnalizer& a) {
  ClearChoice();
  // score <= bestScore, compared as squares: the root is taken only for a
  // record that is chosen.
  float bound = RootBound(bestScore);
  for (size_t i = 0; i < a.results.size(); ++i) {
    const float square = SquaredDistance(a.results[i].position, target);
    if (!(square <= bound)) continue;
    Choose(a, i, std::sqrt(square));
    bound = RootBound(bestScore);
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

void CWebAnalizer::SetOwner(CEntity* entity) {
  if (CRpgAb* rpg = Rpg(entity)) group = rpg->params[82].intValue;
}

namespace {

// The nearest usable node of `group` to `origin` by its root distance,
// strictly nearer replacing (-1 for none), with that distance. A square not
// below the best one cannot have a smaller root, so the root is taken only
// for the others. `each` sees every usable node of the group with its index,
// position and squared distance from the origin.
template <typename Each>
int32_t NearestStart(const D3DXVECTOR3& origin, int32_t group, float& distance, Each&& each) {
  // Locals, so that what `each` writes cannot make the loop reread them.
  const WaypointNode* const nodes = Waypoints.nodes.data();
  const size_t count = Waypoints.nodes.size();
  int32_t start = -1;
  float best = FLT_MAX, bestSquare = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < count; ++i) {
    const WaypointNode& n = nodes[i];
    if (!WaypointUsable(n) || n.group != group) continue;
    const D3DXVECTOR3 pos = NodePosition(n);
    const float square = SquaredDistance(pos, origin);
    each(i, n, pos, square);
    if (!(square < bestSquare)) continue;
    const float d = std::sqrt(square);
    if (d < best) {
      best = d;
      bestSquare = square;
      start = int32_t(i);
    }
  }
  distance = best;
  return start;
}

}  // namespace

uint8_t CWebAnalizer::StartAnalysis(const D3DXVECTOR3& point, float r) {
  PrepareWaypointWeb();
  const uint8_t stamp = NextWebVisitStamp();
  results.clear();
  frontier.clear();
  origin = point;
  radius = r;
  return stamp;
}

void CWebAnalizer::Analize(const D3DXVECTOR3& point, float r) {
  const uint8_t stamp = StartAnalysis(point, r);
  float best = 0.0f;
  const int32_t start = NearestStart(origin, group, best, [](size_t, const WaypointNode&, const D3DXVECTOR3&, float) {});
  if (start < 0) return;
  std::vector<WaypointNode>& nodes = Waypoints.nodes;
  WebAnalysisRecord first;
  first.node = start;
  first.nodePtr = &nodes[size_t(start)];
  first.position = NodePosition(*first.nodePtr);
  first.linkLength = first.pathLength = best;
  first.nodePtr->visitStamp = stamp;
  frontier.push_back(first);
  if (!filter || filter->OnBegin(*this)) {
    const float radiusBound = RootBound(radius);
    while (!frontier.empty()) {
      ExpandLayer(stamp, radiusBound);
      if (filter && !filter->OnStep(*this)) break;
    }
  }
  if (filter) filter->OnEnd(*this);
}

// radiusBound: RootBound(radius), so that a node beyond the radius is found
// by its squared distance.
void CWebAnalizer::ExpandLayer(uint8_t stamp, float radiusBound) {
  const size_t n = results.size();
  results.insert(results.end(), frontier.begin(), frontier.end());
  frontier.clear();
  std::vector<WaypointNode>& nodes = Waypoints.nodes;
  const float now = Now();
  for (size_t ri = n; ri < results.size(); ++ri) {
    for (int32_t m : GetWaypointLinks(uint32_t(results[ri].node))) {
      if (m < 0 || size_t(m) >= nodes.size()) continue;
      WaypointNode& node = nodes[size_t(m)];
      if (node.visitStamp == stamp || !WaypointUsable(node) || node.group != group) continue;
      if (node.busyUntil > now) continue;
      const D3DXVECTOR3 pos = NodePosition(node);
      if (SquaredDistance(pos, origin) > radiusBound) continue;
      const WebAnalysisRecord& from = results[ri];
      // Built in place (a record assembled aside and copied in stalls on
      // its own stores); taken out again when the filter refuses it.
      WebAnalysisRecord& rec = frontier.emplace_back();
      rec.node = m;
      rec.nodePtr = &node;
      rec.position = pos;
      rec.predecessor = int32_t(ri);
      rec.linkLength = Distance(pos, from.position);
      rec.pathLength = rec.linkLength + from.pathLength;
      node.visitStamp = stamp;
      if (filter && !filter->OnNode(*this, rec)) frontier.pop_back();
    }
  }
}

namespace {

// A node's state in the nearest-node flood, one byte per node.
enum class FloodMark : uint8_t {
  kClosed = 0,   // not enterable, or already reached
  kOpen = 1,     // usable, of the group, not reserved, within the radius
  kNearest = 2,  // open and among the nodes nearest to the target
};

// The nodes nearest to a point among those offered, by their root
// distances: the list keeps the nodes whose squares lie within a band above
// the smallest square, wider than any run of squares with one root (the
// root of a float is within half a unit of its last place); the exact ones
// are picked at the end.
class NearestNodes {
 public:
  void Reset() {
    list_.clear();
    smallest_ = std::numeric_limits<float>::infinity();
    keep_ = smallest_ * kRootBand;
  }
  // Most nodes fail the first test; only the others go on to the list.
  void Offer(size_t node, float square) {
    if (square <= keep_) Keep(node, square);
  }
  bool Listed(size_t node) const {
    for (const auto& c : list_)
      if (c.first == node) return true;
    return false;
  }
  float Smallest() const { return smallest_; }
  const std::vector<std::pair<size_t, float>>& List() const { return list_; }

 private:
  void Keep(size_t node, float square) {
    if (square < smallest_) {
      smallest_ = square;
      keep_ = smallest_ * kRootBand;
      size_t kept = 0;
      for (const auto& c : list_)
        if (c.second <= keep_) list_[kept++] = c;
      list_.resize(kept);
    }
    if (square <= keep_) list_.emplace_back(node, square);
  }

  std::vector<std::pair<size_t, float>> list_;  // node, square
  float smallest_ = std::numeric_limits<float>::infinity();
  float keep_ = std::numeric_limits<float>::infinity();
};

// Working storage of the nearest-node flood, kept from one analysis to the
// next so that a flood allocates nothing once it has the web's size.
struct NearestFloodScratch {
  std::vector<FloodMark> marks;
  std::vector<int32_t> reached;  // the nodes in the order the layers list them
  std::vector<int32_t> from;     // the place in `reached` each was reached from
  NearestNodes nearest;
};

NearestFloodScratch& FloodScratch() {
  static thread_local NearestFloodScratch scratch;
  return scratch;
}

}  // namespace

bool CWebAnalizer::AnalizeNearest(const D3DXVECTOR3& point, float r, const D3DXVECTOR3& target,
                                  std::vector<NavPoint>& out) {
  const uint8_t stamp = StartAnalysis(point, r);
  const float radiusBound = RootBound(radius);
  const float now = Now();
  const D3DXVECTOR3 from3 = origin, to3 = target;
  const int32_t keepTo = group;
  WaypointNode* const nodes = Waypoints.nodes.data();
  const size_t count = Waypoints.nodes.size();
  NearestFloodScratch& scratch = FloodScratch();
  scratch.marks.assign(count, FloodMark::kClosed);
  if (scratch.reached.size() < count) {
    scratch.reached.resize(count);
    scratch.from.resize(count);
  }
  FloodMark* const marks = scratch.marks.data();
  int32_t* const reached = scratch.reached.data();
  int32_t* const from = scratch.from.data();
  NearestNodes& nearest = scratch.nearest;
  nearest.Reset();

  // One pass over the web finds the start as Analize does (the nearest
  // usable node of the group, strictly nearer replacing), marks the nodes
  // the flood can enter, and among those finds the nearest to the target.
  // Once the flood has reached all of these, no later node can be chosen,
  // and it stops.
  int32_t start = -1;
  float startDistance = FLT_MAX, startSquare = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < count; ++i) {
    const WaypointNode& n = nodes[i];
    if (!WaypointUsable(n) || n.group != keepTo) continue;
    const D3DXVECTOR3 pos = NodePosition(n);
    const float square = SquaredDistance(pos, from3);
    if (!(n.busyUntil > now) && !(square > radiusBound)) {
      marks[i] = FloodMark::kOpen;
      nearest.Offer(i, SquaredDistance(pos, to3));
    }
    // A square not below the best one cannot have a smaller root.
    if (square < startSquare) {
      const float d = std::sqrt(square);
      if (d < startDistance) {
        startDistance = d;
        startSquare = square;
        start = int32_t(i);
      }
    }
  }
  if (start < 0) return false;
  if (!nearest.Listed(size_t(start))) nearest.Offer(size_t(start), SquaredDistance(NodePosition(nodes[start]), to3));
  // The start is marked like the others when it is among the nearest (even
  // when it could not be entered): it is reached first and closed then.
  const float nearestSquare = nearest.Smallest();
  const float nearestBound = RootBound(std::sqrt(nearestSquare));
  size_t nearestLeft = 0;
  for (const auto& c : nearest.List())
    if (c.second <= nearestBound) {
      marks[c.first] = FloodMark::kNearest;
      ++nearestLeft;
    }
  const bool anyNearest = nearestLeft > 0;

  // Breadth first through the links in order; `reached` doubles as the
  // queue. A node is stamped when it leaves the queue (its record is read
  // then anyway), the rest of the queue after the flood.
  size_t reachedCount = 1, lastNearest = 0;
  reached[0] = start;
  from[0] = -1;
  if (marks[start] == FloodMark::kNearest) --nearestLeft;
  marks[start] = FloodMark::kClosed;
  const std::vector<int32_t>* const linkLists = Waypoints.links.data();
  const size_t listCount = Waypoints.links.size();
  size_t q = 0;
  for (; q < reachedCount && nearestLeft > 0; ++q) {
    const uint32_t node = uint32_t(reached[q]);
    WaypointNode& record = nodes[node];
    record.visitStamp = stamp;
    if (node >= listCount) continue;
    const std::vector<int32_t>& list = linkLists[node];
    const int32_t* const links = list.data();
    const size_t linkCount = std::min<size_t>(record.linkCount, list.size());
    for (size_t k = 0; k < linkCount; ++k) {
      const int32_t m = links[k];
      if (uint32_t(m) >= count) continue;
      const FloodMark mark = marks[m];
      if (mark == FloodMark::kClosed) continue;
      marks[m] = FloodMark::kClosed;
      reached[reachedCount] = m;
      from[reachedCount] = int32_t(q);
      ++reachedCount;
      if (mark == FloodMark::kNearest) {
        lastNearest = reachedCount - 1;
        if (--nearestLeft == 0) break;
      }
    }
  }
  for (; q < reachedCount; ++q) nodes[reached[q]].visitStamp = stamp;

  // The choice as the filter makes it (distance <= best, in list order):
  // with every nearest node reached, the last of them, unless their
  // distance is beyond the largest float (then none); otherwise (the flood
  // ran out first) the filter's rule over all reached nodes. There a square
  // not above the best one has a root not above it, one beyond the band has
  // a larger root, and only between the two is the root taken.
  int32_t chosen = -1;
  if (anyNearest && nearestLeft == 0) {
    if (std::sqrt(nearestSquare) <= FLT_MAX) chosen = int32_t(lastNearest);
  } else {
    float best = FLT_MAX, bestSquare = FLT_MAX;
    for (size_t i = 0; i < reachedCount; ++i) {
      const float square = SquaredDistance(NodePosition(nodes[reached[i]]), to3);
      if (square <= bestSquare || (square <= bestSquare * kRootBand && std::sqrt(square) <= best)) {
        chosen = int32_t(i);
        if (square < bestSquare) {
          bestSquare = square;
          best = std::sqrt(square);
        }
      }
    }
  }
  if (chosen < 0) return false;
  size_t length = 0;
  for (int32_t i = chosen; i >= 0; i = from[size_t(i)]) ++length;
  out.clear();
  out.reserve(length + 2);  // the planner adds the start and the goal
  for (int32_t i = chosen; i >= 0; i = from[size_t(i)]) {
    const int32_t n = reached[size_t(i)];
    out.push_back({NodePosition(nodes[n]), n});
  }
  return true;
}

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
  // The analysis with the SafeMovePoint filter, without the result records
  // it does not need.
  CWebAnalizer analyzer;
  analyzer.SetOwner(owner);
  if (!analyzer.AnalizeNearest(start, 6000.0f, goal, points)) return;
  points.push_back({start, -1});
  points.insert(points.begin(), NavPoint{goal, -1});
  Smooth();
  points.pop_back();
  gap = Distance(goal, points.front().position);
}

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
