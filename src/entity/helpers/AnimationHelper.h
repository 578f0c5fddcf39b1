// Names an NPC's animations for the behaviours and brains: builds the path
// into the entity's animation tree from its current weapon and the request,
// and picks the node's own entry or one of its children by weighted chance.
#pragma once

#include <string>

#include "base/winapi/d3dx_math.h"

class CEntity;
class SectorAI;
class XmlNode;
struct AnimationMappingEntry;

// Weighted draw over shared-end ranges: each weight w in order gets
// [total, total + w] and total grows by w; r = random % (total + 1); the first
// range holding r wins, the last candidate when none does. Negative weights
// count as 0. -1 for no candidates.
int ChooseByWeight(const int* weights, int count, int random);

// A node's "prob" attribute as an integer: `absent` when it is missing, 1
// when it is not a number.
int ProbAttribute(const XmlNode* node, int absent);

class CAnimationHelper {
 public:
  using Entry = AnimationMappingEntry;

  const Entry* GetAnimationAtPath(const std::string& path, CEntity* entity) const;
  const Entry* FindAnimation(const std::string& path, CEntity* entity) const;
  const Entry* ChooseChildAnimation(const XmlNode* node, CEntity* entity) const;
  int ChooseChildByProb(const XmlNode* node) const;

  const Entry* GetToStayAnimation(CEntity* e, bool battle) const;
  const Entry* GetStayAnimation(CEntity* e) const;
  const Entry* GetRotateAnimation(CEntity* e, bool right) const;
  bool HasRotateAnimations(CEntity* e) const;
  int ChooseMoveSet(CEntity* e, const std::string& style) const;
  const Entry* GetMoveAnimation(CEntity* e, int moveSet, int direction, bool battle, const std::string& style) const;
  const Entry* GetSpecialMoveAnimation(CEntity* e, int moveSet, const D3DXVECTOR3& target, float& angle,
                                       const std::string& style) const;
  const Entry* GetReloadAnimation(CEntity* e) const { return Weighted(e, "reload"); }
  const Entry* GetPatrolAnimation(CEntity* e) const { return Weighted(e, "patrol"); }
  const Entry* GetNothingFoundAnimation(CEntity* e) const { return Weighted(e, "nothingfound"); }
  const Entry* GetSearchAnimation(CEntity* e) const { return Weighted(e, "search"); }
  const Entry* GetHideInAnimation(CEntity* e, const std::string& kind) const;
  const Entry* GetHideOutAnimation(CEntity* e, const std::string& kind) const;
  SectorAI* CreateHideAttackSectors(CEntity* e, const std::string& kind) const;
  const Entry* GetFearAnimation(CEntity* e) const;
  const Entry* GetStandUpAnimation(CEntity* e, const std::string& kind) const;
  const Entry* GetDieAnimation(CEntity* e, const std::string& kind) const;
  const Entry* GetFoundCorpseAnimation(CEntity* e) const { return Weighted(e, "foundcorpse"); }
  const Entry* GetSufferFrameAnimation(CEntity* e, bool nearFlag) const;
  const Entry* GetRangeSufferAnimation(CEntity* e, const std::string& name, bool nearFlag) const;
  SectorAI* CreateCoverAttackSectors(CEntity* e, const std::string& kind, const std::string& side) const;
  const Entry* GetCoverAttackStayAnimation(CEntity* e, const std::string& kind) const;
  const Entry* GetBlockAnimation(CEntity* e) const { return Weighted(e, "block"); }
  const Entry* GetPreFireAnimation(CEntity* e, const D3DXVECTOR3& target, float& angle) const;
  const Entry* GetActionAnimationName(CEntity* e, CEntity* other, const std::string& action) const;

  // The entity's animation tree node at the path, null when missing.
  const XmlNode* FindNode(const std::string& path, CEntity* entity) const;

 private:
  const Entry* Weighted(CEntity* e, const char* request) const;
  const Entry* AngleWindow(const XmlNode* node, CEntity* e, const D3DXVECTOR3& target, float& angle) const;
  std::string MoveBase(CEntity* e, const std::string& style) const;
};

CAnimationHelper* GetAnimationHelper();
void CreateAnimationHelper();
void ReleaseAnimationHelper();
