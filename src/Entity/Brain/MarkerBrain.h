// The marker brain: melee blows authored in animation clips. While the
// owner's current clip has an active "damage" marker, the bone it names
// sweeps a blade segment between the previous and the current step's pose;
// rays along the segment find what the blade strikes (other persons' hit
// boxes, the player's controller), and each target is hit once per marker
// window with a melee damage event.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Entity/Brain/Brain.h"
#include "platform/d3dx/d3dx_math.h"

struct AnimationMarker;
struct PhysicsRayHit;

struct MarkerSegment {
  D3DXVECTOR3 start{0, 0, 0};
  D3DXVECTOR3 end{0, 0, 0};
  D3DXVECTOR3 direction{0, 0, 0};  // unit, zero for a zero-length segment
  D3DXVECTOR3 origin{0, 0, 0};
  float length = 0.0f;
};
MarkerSegment MakeMarkerSegment(const D3DXVECTOR3& start, const D3DXVECTOR3& end, const D3DXVECTOR3& origin);

// One blade hit found this step: the struck entity (-1 for none) and where.
struct MarkerHit {
  int entity = -1;
  bool controller = false;  // the player's character controller
  int bone = -1;
  float multiplier = 1.0f;
  D3DXVECTOR3 point{0, 0, 0};
  D3DXVECTOR3 normal{0, 0, 0};
  const void* shape = nullptr;  // compared only
};

class CMarkerBrain : public CBrain {
 public:
  CMarkerBrain() {
    brainType = kBrainTypeMarker;
    className = "CMarkerBrain";
  }
  void Update() override;
  // The base, then the marker text. The active marker is not saved: the
  // next update finds it again in the playing clip.
  void Serialize(EntityArchive& ar) override;

  // The melee damage of a blow: the current item's damage, 15 without one.
  float ToolDamage() const;
  // Builds the blade segment of the bone's current matrix from p1 to p2 on
  // its x axis; the sweep direction from the previous matrix (false without
  // one).
  bool BuildSweep(const D3DXMATRIX& current, const D3DXMATRIX* previous, float p1, float p2);
  // Applies the hits of a step: damage events to targets not yet hit in
  // this marker window.
  void ApplyHits(const std::vector<MarkerHit>& found, float pushFactor);
  // Forgets the window's targets (the next window may hit them again).
  void EndWindow();

  std::string markerText;
  int boneIndex = -1;
  const AnimationMarker* activeMarker = nullptr;  // this run only, never saved
  std::vector<MarkerSegment> sweep;
  std::vector<MarkerSegment> debugSegments;
  std::vector<std::pair<const AnimationMarker*, int>> hitPairs;
  D3DXVECTOR3 sweepDirection{0, 0, 0};
  bool hasPrevious = false;
  D3DXMATRIX previousMatrix;

 private:
  std::vector<MarkerHit> CastSweep();
};

// Enters the marker brain in the brain factory.
void RegisterMarkerBrain();
