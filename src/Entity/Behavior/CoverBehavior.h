// The cover behaviour (type 13): during a battle an NPC walks to a free cover
// marker from which one of its hide attacks reaches the enemy, hides there,
// attacks out of the cover again and again while the enemy stays within reach
// of the hide attacks, and finally leaves the cover. Only the battle behaviour
// makes it, after its cover search (FindCoverPoint) has found a marker; it has
// no factory name. Also what every cover user shares: the free-marker
// search over the AI marker registry, the marker found again by its ID after a
// load, and the step that lines an NPC up on its mark.
#pragma once

#include <cstdint>
#include <string>

#include "Entity/Behavior/Behavior.h"
#include "platform/d3dx/d3dx_math.h"

class AIObjCoverPoint;
class CMoveBehavior;
class SectorAI;

// What the battle's cover search fills: the battle writes owner and enemy
// before each search, the search the rest.
struct CoverSearchResult {
  D3DXVECTOR3 position{0, 0, 0};
  float facing = 0.0f;  // radians, the marker's yaw
  AIObjCoverPoint* marker = nullptr;
  std::string kind;  // the marker's name
  CEntity* owner = nullptr;
  CEntity* enemy = nullptr;
};

// The cover search: the nearest free cover marker within `radius` of the
// owner whose hide attack sectors, placed at the marker, reach the enemy.
// False (the record unchanged) when there is none.
bool FindCoverPoint(CoverSearchResult& result, float radius);

class CCoverBehavior : public CBehavior {
 public:
  enum CoverState : int32_t { NONE = 0, GO = 1, ATTACK = 3, HIDE_IN = 4, HIDE_OUT = 5, ALIGN = 6 };

  // For loading: no enemy, no marker.
  CCoverBehavior();
  // Takes the marker (marked occupied until this behaviour is deleted).
  CCoverBehavior(CEntity* enemy, AIObjCoverPoint* marker);
  ~CCoverBehavior() override;

  void Start() override;
  bool Update() override;
  void Reattach(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  SectorAI* sectors = nullptr;
  CEntity* enemy = nullptr;
  int32_t enemyId = -1;
  uint8_t enemyIsPlayer = 0;
  uint8_t inCover = 0;
  D3DXVECTOR3 coverPosition{0, 0, 0};
  float coverFacing = 0.0f;
  std::string coverKind;
  CMoveBehavior* move = nullptr;
  AIObjCoverPoint* coverMarker = nullptr;
  int32_t coverMarkerId = -1;
  uint8_t coverMissed = 0;
  int32_t state = NONE;

 private:
  void MakeSectors();
  // Plays an attack out of the cover, or leaves it when none reaches.
  void AttackFromCover();
  void RefreshEnemy();
};

// --- shared by the cover and cover-attack behaviours ---

// The cover marker of that registry ID in the running game's registry, or
// null (no registry, no such marker, or not a cover point).
AIObjCoverPoint* CoverMarkerByID(int32_t id);
// After a load: the marker of the saved ID taken again (occupied), or null
// with the ID set to -1 when the registry has no such cover point.
AIObjCoverPoint* RetakeCoverMarker(int32_t& id);
// Clears the occupied flag of the marker of that ID when it is still the
// marker the caller holds (a registry replaced by a load holds others).
void ReleaseCoverMarker(AIObjCoverPoint* marker, int32_t id);
// The marker's heading: the yaw of its rotation.
float CoverHeading(const AIObjCoverPoint& marker);
// Puts the sector table at the marker: origin its position, heading its yaw.
void PlaceAtMarker(SectorAI& table, const AIObjCoverPoint& marker);

// The nearest free cover marker within `radius` of the seeker for which
// `suits` (the seeker, the marker, the table built for the marker's kind or
// null when none could be built) answers true; the first of equal distances
// wins. `build` makes the table for a marker kind (the caller owns it); each
// kind is built once per search.
using CoverTableBuilder = SectorAI* (*)(CEntity* seeker, const std::string& kind);
using CoverSuits = bool (*)(CEntity* seeker, const AIObjCoverPoint& marker, SectorAI* table, const D3DXVECTOR3& target);
AIObjCoverPoint* NearestFreeCover(CEntity* seeker, float radius, CoverTableBuilder build, CoverSuits suits,
                                  const D3DXVECTOR3& target);

// One step of lining an NPC up on its mark: it turns toward the heading at
// `degreesPerSecond` and slides toward the point at 1000 units a second;
// done once it stands on the point facing within 5 degrees of the heading.
bool AlignOnMark(CEntity* owner, const D3DXVECTOR3& point, float heading, float degreesPerSecond);
// Sets the removal flag of the owner's found-corpse brain, when it has one.
void DropFoundCorpseBrain(CEntity* owner);
