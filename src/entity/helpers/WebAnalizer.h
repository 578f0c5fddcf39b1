// The AI's planning over the waypoint web: a breadth-first flood outward from
// a point (CWebAnalizer), point filters that choose one reached node by a
// rule of their own, and the movement path (CPathTraking) that the move
// behaviour walks point by point, stored destination first.
#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "base/winapi/d3dx_math.h"
#include "world/SceneRecords.h"

class CEntity;
class CWebAnalizer;

struct WebAnalysisRecord {
  int32_t node = -1;
  D3DXVECTOR3 position{0, 0, 0};
  WaypointNode* nodePtr = nullptr;
  int32_t predecessor = -1;  // index in the result list, -1 for the first
  float linkLength = 0.0f;
  float pathLength = 0.0f;  // walking distance from the origin
};

class CWebAnalizerFilter {
 public:
  virtual ~CWebAnalizerFilter() = default;
  // false skips the flood.
  virtual bool OnBegin(CWebAnalizer&) { return true; }
  // false keeps the reached node out of the frontier.
  virtual bool OnNode(CWebAnalizer&, WebAnalysisRecord&) { return true; }
  // false stops the flood after the current layer.
  virtual bool OnStep(CWebAnalizer&) { return true; }
  virtual void OnEnd(CWebAnalizer&) {}

  CEntity* owner = nullptr;
  D3DXVECTOR3 target{0, 0, 0};
  const WebAnalysisRecord* chosen = nullptr;
  int32_t chosenIndex = -1;
  float bestScore = FLT_MAX;

 protected:
  void ClearChoice() {
    chosen = nullptr;
    chosenIndex = -1;
    bestScore = FLT_MAX;
  }
  void Choose(const CWebAnalizer& a, size_t index, float score);
  void ChooseRandom(const CWebAnalizer& a, float min, float max, float reach);
};

// A place to attack the target from: near the optimal distance, short walk,
// clear line to the target.
class CWebAnalizerFilter_AttackPoint : public CWebAnalizerFilter {
 public:
  void OnEnd(CWebAnalizer& a) override;
};
// The shortest walk to a node hidden from the target.
class CWebAnalizerFilter_HidePoint : public CWebAnalizerFilter {
 public:
  void OnEnd(CWebAnalizer& a) override;
};
// The reached node nearest to the target.
class CWebAnalizerFilter_SafeMovePoint : public CWebAnalizerFilter {
 public:
  void OnEnd(CWebAnalizer& a) override;
};
// A random node near the target within a walking range (search family).
class CWebAnalizerFilter_SearchPoint : public CWebAnalizerFilter {
 public:
  void OnEnd(CWebAnalizer& a) override;
};
// The same with the wander family's defaults.
class CWebAnalizerFilter_WanderPoint : public CWebAnalizerFilter {
 public:
  void OnEnd(CWebAnalizer& a) override;
};

struct NavPoint {
  D3DXVECTOR3 position{0, 0, 0};
  int32_t node = -1;  // -1 for a point that is not a node
};

class CWebAnalizer {
 public:
  // The waypoint group of the entity's RPG ability, when it has one.
  void SetOwner(CEntity* entity);
  void SetFilter(CWebAnalizerFilter* f) { filter = f; }
  void Analize(const D3DXVECTOR3& point, float radius);
  // The same flood with the SafeMovePoint filter's choice (the reached node
  // nearest to `target`, the later one on a tie), keeping only what a path
  // needs: when a node was chosen, `points` receives its chain of
  // predecessors as BuildPathFromResult gives it and true is returned;
  // otherwise `points` is left as it was. No result records are kept.
  bool AnalizeNearest(const D3DXVECTOR3& point, float radius, const D3DXVECTOR3& target,
                      std::vector<NavPoint>& points);
  // The chain of predecessors of result `index`, destination first.
  void BuildPathFromResult(int32_t index, std::vector<NavPoint>& points) const;
  void DebugDraw() const;

  const std::vector<WebAnalysisRecord>& Results() const { return results; }

  D3DXVECTOR3 origin{0, 0, 0};
  float radius = 0.0f;
  int32_t group = 0;
  std::vector<WebAnalysisRecord> frontier;
  std::vector<WebAnalysisRecord> results;
  CWebAnalizerFilter* filter = nullptr;

 private:
  void ExpandLayer(uint8_t stamp, float radiusBound);
  // Starts an analysis from `point`: empty lists, the origin and radius
  // stored; the new visit stamp.
  uint8_t StartAnalysis(const D3DXVECTOR3& point, float radius);
};

// The stamp of the running analysis. It wraps past 255 to 1 with every node's
// stamp cleared, so that a node never visited never looks visited.
uint8_t NextWebVisitStamp();
uint8_t CurrentWebVisitStamp();

class CPathTraking {
 public:
  void SetStartFromOwner(CEntity* entity);
  void BuildFromAnalysis(const CWebAnalizer* analyzer, int32_t index, bool smooth);
  void PlanSafeMove();
  void Smooth();
  bool GetLastPoint(D3DXVECTOR3& position, int32_t* node = nullptr) const;
  void PopLastPoint();
  float GetLength() const;
  void DebugDraw() const;

  CEntity* owner = nullptr;
  D3DXVECTOR3 start{0, 0, 0};
  D3DXVECTOR3 goal{0, 0, 0};
  float arrival = 50.0f;
  float gap = FLT_MAX;  // the largest float: no path
  std::vector<NavPoint> points;  // front = destination, back = next point
};
