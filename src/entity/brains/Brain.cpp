/*
 * Keeps the table that ties brain type ids, element names and class names together, and fills the
 * one brain factory from it. Start-up enters the working creators first, then gives every
 * catalogue name a creator that returns null, so an element of a kind without rules yields no
 * brain.
 */
#include "entity/brains/Brain.h"

#include "entity/brains/DamageBrain.h"
#include "entity/brains/DoorSlotBrains.h"

namespace {

const BrainCatalogueEntry kCatalogue[] = {
    {kBrainTypeFireOnSeen, "FireOnSeen", "CFireOnSeenBrain"},
    {kBrainTypeSpeaker, "Speaker", "CSpeakerBrain"},
    {kBrainTypeUnDangerousSound, "UnDangerousSound", "CUnDangerousSoundBrain"},
    {kBrainTypeDangerousSound, "DangerousSound", "CDangerousSoundBrain"},
    {kBrainTypeEnemySpotted, "EnemySpotted", "CEnemySpottedBrain"},
    {kBrainTypeDie, "Die", "CDieBrain"},
    {kBrainTypeHelicopterDie, "HelicopterDie", "CHelicopterDieBrain"},
    {kBrainTypeFear, "Fear", "CFearBrain"},
    {kBrainTypeSuffer, "Suffer", "CSufferBrain"},
    {kBrainTypeSimpleTurret, "SimpleTurret", "CSimpleTurretBrain"},
    {kBrainTypeMissileLauncher, "MissileLauncher", "CMissileLauncherBrain"},
    {kBrainTypeDamage, "Damage", "CDamageBrain"},
    {kBrainTypeWander, "Wander", "CWanderBrain"},
    {kBrainTypeFoundCorpse, "FoundCorpse", "CFoundCorpseBrain"},
    {kBrainTypeMarker, "Marker", "CMarkerBrain"},
    {kBrainTypeSpine, "Spine", "CSpineBrain"},
    {kBrainTypeLight, "Light", "CLightBrain"},
    {kBrainTypeCoverAttack, "CoverAttack", "CCoverAttackBrain"},
    {kBrainTypeHead, "Head", "CHeadBrain"},
    {kBrainTypeTeeth, "Teeth", "CTeethBrain"},
    {kBrainTypeSlot, "Slot", "CSlotBrain"},
    {kBrainTypeDoor, "DoorBrain", "CDoorBrain"},
};

// The creator of a kind whose rules are not built yet: no brain (the brain
// ability names such elements in one log row per entity).
CBrain* NotBuilt(const XmlNode*) { return nullptr; }

}  // namespace

// Built on the first call, so registration does not depend on the order of static initialisation.
BrainFactory& GetBrainFactory() {
  static BrainFactory factory;
  return factory;
}

const BrainCatalogueEntry* BrainCatalogue(size_t* count) {
  *count = sizeof(kCatalogue) / sizeof(kCatalogue[0]);
  return kCatalogue;
}

// The match is exact and case-sensitive: "DoorBrain" finds the door row, "Door" finds nothing. The
// row is static and must not be freed.
const BrainCatalogueEntry* FindBrainCatalogueEntry(const std::string& element) {
  for (const BrainCatalogueEntry& e : kCatalogue)
    if (element == e.element) return &e;
  return nullptr;
}

void RegisterStartupBrains() {
  RegisterDamageBrains();
  RegisterDoorSlotBrains();
  // This also passes over Damage, Die, DoorBrain and Slot, so it relies on the factory keeping the
  // first creator entered for a name.
  for (const BrainCatalogueEntry& e : kCatalogue) GetBrainFactory().Register(e.element, &NotBuilt);
}
