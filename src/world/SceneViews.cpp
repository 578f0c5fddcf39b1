#include "world/SceneViews.h"

#include <cstring>
#include <string>

#include "PhysX/TriggersPhysics.h"
#include "persons/PersonTable.h"
#include "persons/TriggersPersons.h"
#include "render/TriggersRender.h"
#include "sound/TriggersSound.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"
#include "world/TriggerLevelTables.h"
#include "world/TriggersWaypoints.h"

namespace {

NakModel* NakModelRow(int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= NakModels.rows.size()) return nullptr;
  return &NakModels.rows[index];
}

void DamageRow(int32_t object, float amount, bool force, float amount2) {
  DamageNakModel(object, amount, force, amount2);
}

}  // namespace

void PublishSceneTables() {
  TriggerLevelTables.nakModel = NakModelRow;
  TriggerLevelTables.damageNakModel = DamageRow;

  TriggerWaypoints.clear();
  for (const WaypointNode& node : Waypoints.nodes) {
    TriggerWaypoint w;
    std::memcpy(w.position, node.position, sizeof w.position);
    TriggerWaypoints.push_back(w);
  }

  // The portal's open byte comes first, its level file name from byte 1.
  ZonePortals.clear();
  for (const ZonePortalRecord& record : ZonePortalRecords) {
    ZonePortal portal;
    portal.open = record.U8(0);
    portal.levelFile.assign(record.Text(1), record.TextLength(1, 255));
    ZonePortals.push_back(portal);
  }

  LevelSoundPoints.clear();
  for (const LevelSoundPointRecord& record : LevelSoundPointRecords) {
    LevelSoundPoint sound;
    sound.voice = record.I32(LevelSoundPointRecord::kVoice);
    LevelSoundPoints.push_back(sound);
  }

  EmitterInstances.clear();
  for (int32_t i = 0; i < EmitterInstanceCount; ++i) {
    const EmitterInstanceRecord* e = GetEmitterInstance(i);
    EmitterInstance view;
    if (e) {
      const auto& r = e->record;
      view.on = r.U8(EmitterInstanceRecord::kEnabled);
      view.particleCount = static_cast<int32_t>(e->particles.size());
      view.attachedVoice = r.I32(EmitterInstanceRecord::kVoice);
      view.soundFlag = r.U8(EmitterInstanceRecord::kSoundFlag);
      for (int k = 0; k < 3; ++k) {
        view.wobblePhase[k] = r.F32(EmitterInstanceRecord::kWobble + 4 * k);
        view.wobbleStart[k] = r.F32(EmitterInstanceRecord::kWobbleStart + 4 * k);
      }
    }
    EmitterInstances.push_back(view);
  }

  AnimatedLevelRecords.clear();
  for (const LightBoltRecord& bolt : LightBolts) {
    AnimatedLevelRecord record;
    record.enabled = bolt.U8(LightBoltRecord::kEnabled);
    AnimatedLevelRecords.push_back(record);
  }

  WorldItems.clear();
  for (const WorldItemRecord& record : WorldItemRecords) {
    WorldItem item;
    item.disabled = record.U8(WorldItemRecord::kNoTool);
    item.tool = record.I32(WorldItemRecord::kToolId);
    WorldItems.push_back(item);
  }

  // Level volumes: the disabled byte is the second, the enabled byte the first.
  LevelVolumes.clear();
  for (const LevelVolumeRecord& record : LevelVolumeRecords) {
    LevelVolume volume;
    volume.enabled = record.U8(0);
    volume.disabled = record.U8(1);
    LevelVolumes.push_back(volume);
  }

  TriggerPersons.clear();
  for (int32_t i = 0; i < PersonCount && i < kPersonTableSize; ++i) {
    TriggerPersonFields fields;
    if (const PersonRecord* p = PersonTable[i]) {
      fields.inUse = p->inUse;
      fields.dead = p->dead;
      std::memcpy(fields.position, p->position, sizeof fields.position);
      std::memcpy(fields.savedPosition, p->position, sizeof fields.savedPosition);
      fields.heading = p->heading;
      fields.group = p->group;
      fields.health = p->hitPoints;
      fields.maxHealth = p->maxHitPoints;
    } else {
      fields.inUse = 0;
    }
    TriggerPersons.push_back(fields);
  }
}
