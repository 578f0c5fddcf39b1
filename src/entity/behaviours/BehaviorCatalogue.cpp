/*
 * Holds one table of behaviour types and derives the name lookups from it. Each row ties a type id
 * to its names and to a small creator function; a row with a null creator keeps its id and names
 * but cannot be built. FindBehaviorRow searches the table by factory name, and BehaviorScriptNames
 * builds the script enum from it, adding values that have no row. Both lists are built on first
 * use and then stay for the rest of the program, so references and row pointers handed out remain
 * valid.
 */
#include "entity/behaviours/BehaviorCatalogue.h"

#include "entity/behaviours/ActionBehavior.h"
#include "entity/behaviours/AnimationBehavior.h"
#include "entity/behaviours/DieBehavior.h"
#include "entity/behaviours/LookAtBehavior.h"
#include "entity/behaviours/MoveBehavior.h"
#include "entity/behaviours/StayBehavior.h"
#include "entity/behaviours/PatrolBehavior.h"
#include "entity/behaviours/ToStayBehavior.h"
#include "entity/behaviours/WanderBehavior.h"
#include "base/files/XmlTree.h"

namespace {
CBehavior* CreateDummyBehavior(const XmlNode*) { return new CDummyBehavior(); }
CBehavior* CreateStayBehavior(const XmlNode*) { return new CStayBehavior(); }
CBehavior* CreateMoveBehavior(const XmlNode*) { return new CMoveBehavior(); }
CBehavior* CreateLookAtBehavior(const XmlNode*) { return new CLookAtBehavior(0.0f); }
CBehavior* CreateToStayBehavior(const XmlNode*) { return new CToStayBehavior(true); }
CBehavior* CreateMineBehavior(const XmlNode*) { return new CMineBehavior(); }
// The route is the text of the "path" attribute (empty when absent).
CBehavior* CreatePatrolBehavior(const XmlNode* node) {
  // A null node, as for a saved behaviour that is made before its fields are loaded, gives an
  // empty route just as a missing attribute does.
  const XmlAttribute* path = node ? node->FindAttribute("path") : nullptr;
  return new CPatrolBehavior(path ? path->GetValue() : std::string());
}
CBehavior* CreatePatrolAtPointBehavior(const XmlNode*) { return new CPatrolAtPointBehavior(D3DXVECTOR3(0, 0, 0), 1000.0f); }
CBehavior* CreateAnimationBehavior(const XmlNode*) { return new CAnimationBehavior(); }
CBehavior* CreateAnimationSufferBehavior(const XmlNode*) { return new CAnimationSufferBehavior(); }
CBehavior* CreateWanderBehavior(const XmlNode*) { return new CWanderBehavior(D3DXVECTOR3(0, 0, 0)); }
// The null picks the constructor that takes a death request, so the new behaviour has an empty
// request and interruptible 0, unlike one made by the constructor without arguments.
CBehavior* CreateDieBehavior(const XmlNode*) { return new CDieBehavior(nullptr); }
CBehavior* CreateCriticalDamageBehavior(const XmlNode*) { return new CCriticalDamageBehavior(); }
// No target: it ends at its first update.
CBehavior* CreateActionBehavior(const XmlNode*) { return new CActionBehavior(); }
}  // namespace

const std::vector<BehaviorCatalogueRow>& BehaviorCatalogue() {
  // Type ids have gaps, so an id is not an index into this list: the row at index 18 carries id
  // 21.
  static const std::vector<BehaviorCatalogueRow> rows = {
      {0, "CDummyBehavior", "Dummy", "Dummy", false, CreateDummyBehavior},
      {1, "CStayBehavior", "Stay", "Stay", false, CreateStayBehavior},
      {2, "CMoveBehavior", "Move", "Move", false, CreateMoveBehavior},
      {3, "CLookAtBehavior", "LookAt", nullptr, false, CreateLookAtBehavior},
      {4, "CPatrolBehavior", "Patrol", "Patrol", false, CreatePatrolBehavior},
      {5, "CPatrolAtPointBehavior", "PatrolAtPoint", "PatrolAtPoint", false, CreatePatrolAtPointBehavior},
      {6, "CBattleBehavior", "Battle", "Battle", false, nullptr},
      {7, "CSearchBehavior", "Search", "Search", false, nullptr},
      {8, "CToStayBehavior", "ToStay", "ToStay", false, CreateToStayBehavior},
      {9, "CAnimationBehavior", "Animation", "Animation", false, CreateAnimationBehavior},
      {10, "CAnimationSufferBehavior", "AnimationSuffer", nullptr, false, CreateAnimationSufferBehavior},
      {11, "CWanderBehavior", "Wander", nullptr, false, CreateWanderBehavior},
      {12, "CCheckBehavior", "Check", "Check", false, nullptr},
      {13, "CCoverBehavior", nullptr, nullptr, false, nullptr},
      {14, "CCoverAttackBehavior", "CoverAttack", nullptr, false, nullptr},
      {15, "CDieBehavior", "Die", "Die", true, CreateDieBehavior},
      {16, "CFearBehavior", "Fear", nullptr, false, nullptr},
      {17, "CPlayerBehavior", "Player", nullptr, true, nullptr},
      {21, "CHelicopterBehavior", "Helicopter", "Helicopter", false, nullptr},
      {22, "CHelicopterDieBehavior", "HelicopterDie", "HelicopterDie", true, nullptr},
      {23, "CHoverBotBehavior", "HoverBot", nullptr, false, nullptr},
      {24, "CTeamMateBehavior", "TeamMate", "TeamMate", false, nullptr},
      {27, "CCriticalDamageBehavior", "CriticalDamage", "CriticalDamage", true, CreateCriticalDamageBehavior},
      {28, "CFoundCorpseBehavior", "FoundCorpse", "FoundCorpse", false, nullptr},
      {30, "CMineBehavior", "Mine", nullptr, false, CreateMineBehavior},
      {31, "CActionBehavior", "Action", nullptr, false, CreateActionBehavior},
      {32, "CFightBehavior", "Fight", nullptr, false, nullptr},
  };
  return rows;
}

const BehaviorCatalogueRow* FindBehaviorRow(const std::string& name) {
  // The factory name is tested first because comparing a string with a null pointer is undefined,
  // and the row with id 13 has none. The match is case-sensitive: "move" finds nothing.
  for (const BehaviorCatalogueRow& row : BehaviorCatalogue())
    if (row.factoryName && name == row.factoryName) return &row;
  return nullptr;
}

const std::vector<BehaviorScriptName>& BehaviorScriptNames() {
  static const std::vector<BehaviorScriptName> names = [] {
    // -1 is also the type id a behaviour has until its constructor sets one.
    std::vector<BehaviorScriptName> out = {{"Invalide", -1}};
    // Rows without a script name are left out: LookAt, id 3, gives no entry, so Move with 2 is
    // followed by Patrol with 4.
    for (const BehaviorCatalogueRow& row : BehaviorCatalogue())
      if (row.scriptName) out.push_back({row.scriptName, row.typeId});
    // Values no behaviour class carries; brains still test for the first two.
    out.push_back({"RobotBattle", 25});
    out.push_back({"RobotFrozen", 26});
    out.push_back({"InteractiveObject", 29});
    return out;
  }();
  return names;
}

// Callers need just the catalogue's header, not the animation class; they own the result.
CBehavior* NewAnimationBehavior(const std::string& name, bool loop) { return new CAnimationBehavior(name, loop); }
