#include "app/SaveStateReport.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>

#include "core/TestMode.h"
#include "entity/Entity.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/brains/AIObjectRegistry.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "persons/PersonTable.h"
#include "persons/PersonModelInstance.h"
#include "persons/animation/BasicBlender.h"
#include "physics/Physics.h"
#include "physics/ragdolls/Ragdoll.h"
#include "physics/bodies/DynamicBody.h"
#include "scripts/ScriptFactory.h"
#include "scripts/heroScriptSystem.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIInterfaceElement.h"
#include "game/interface/GameInterface.h"
#include "world/NakModel.h"

namespace {

uint64_t Digest(const std::string& bytes, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// FNV-1a of a subsystem's state as its own save step writes it.
uint64_t SaveStateDigest(const std::function<bool(std::ostream&)>& save) {
  std::ostringstream out(std::ios::binary);
  if (!save(out)) return 0;
  return Digest(out.str());
}

void EntityRows(const char* when) {
  EntityList* list = game() ? game()->m_pEM : nullptr;
  if (!list) return;
  for (int id : list->ActiveIDs()) {
    CEntity* e = list->GetByID(id);
    if (!e) continue;
    const D3DXVECTOR3& p = e->GetPosition();
    const auto* rpg = e->Ability<CRpgAb>(kRpgSlot);
    std::string clip = "-";
    float frame = 0.0f;
    if (auto* animation = e->Ability<CAnimationAb>(kAnimationSlot))
      if (BasicBlender* blender = animation->Blender()) {
        blender->SaveTrackStates();
        const BasicBlender::TSaveDesc& track = blender->SavedState(BasicBlender::kCurrent);
        if (!track.clipName.empty()) clip = track.clipName;
        frame = track.currentFrame;
      }
    const PersonRecord* person = e->GetPersRecord();
    const bool drawn = person && person->ModelInstance && PersonIsActive(*person);
    const float* q = person ? person->position : nullptr;
    // A person the simulated ragdoll poses lies where its root body lies
    // (its entity keeps the place of its death, which no saved file holds).
    float root[3] = {p.x, p.y, p.z};
    const bool lying = PersonRagdollActive(id) == 2 && GetRagdollRootPosition(id, root);
    TestRow("%s state entity %d %s %s (%.1f, %.1f, %.1f) yaw %.3f hp %.1f behaviour %d animation %s frame %.1f %s, "
            "person at (%.1f, %.1f, %.1f)",
            when, id, e->GetName().c_str(), lying ? "lying at" : "at", root[0], root[1], root[2], e->GetYaw(), rpg ? rpg->Param(kRpgHP).floatValue : 0.0f,
            entityscript::GetEntityBehavior(e), clip.c_str(), frame, drawn ? "drawn" : "not drawn", q ? q[0] : 0.0f,
            q ? q[1] : 0.0f, q ? q[2] : 0.0f);
  }
}

void BodyRows(const char* when) {
  Physics* physics = game() ? game()->physics : nullptr;
  if (!physics) return;
  for (const std::vector<GameDynamicBody*>* bodies : {&physics->m_gameDynBodies, &physics->m_levelDynBodies})
    for (GameDynamicBody* b : *bodies) {
      if (!b || !b->m_actor) continue;
      const NxMat34 pose = b->m_actor->getGlobalPose();
      float m[9];
      pose.M.getRowMajor(m);
      const GameObject* o = b->m_gameObject;
      TestRow("%s state body %d %d at (%.1f, %.1f, %.1f) axes (%.2f %.2f %.2f, %.2f %.2f %.2f)", when,
              o ? o->kind : -1, o ? o->objIndex : -1, pose.t.x * 100.0f, pose.t.y * 100.0f, pose.t.z * 100.0f, m[0],
              m[1], m[2], m[3], m[4], m[5]);
    }
  // The joints between the level's bodies, each by the bodies at its ends
  // (the ragdolls' joints are counted only: they are built again).
  NxScene* scene = physics->scene();
  if (!scene) return;
  unsigned ragdollJoints = 0;
  std::string ends;
  scene->resetJointIterator();
  while (NxJoint* joint = scene->getNextJoint()) {
    NxActor* a[2] = {nullptr, nullptr};
    joint->getActors(&a[0], &a[1]);
    if ((a[0] && a[0]->getGroup() == kActorGroupRagdoll) || (a[1] && a[1]->getGroup() == kActorGroupRagdoll)) {
      ++ragdollJoints;
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      const GameDynamicBody* b = a[k] ? physics->findGameDynBody(a[k]) : nullptr;
      const GameObject* o = b ? b->m_gameObject : nullptr;
      char end[48];
      if (o) std::snprintf(end, sizeof end, "%s%d.%d", k ? "-" : " ", o->kind, o->objIndex);
      else std::snprintf(end, sizeof end, "%s%s", k ? "-" : " ", a[k] ? "static" : "world");
      ends += end;
    }
  }
  TestRow("%s state joints: ragdolls %u, bodies%s", when, ragdollJoints, ends.empty() ? " none" : ends.c_str());
}

void ObjectRows(const char* when) {
  for (uint32_t i = 0; i < NakModels.count && i < NakModels.rows.size(); ++i) {
    const NakModel& m = NakModels.rows[i];
    TestRow("%s state object %u active %d visible %d destroyed %d hp %d at (%.1f, %.1f, %.1f)", when, i, m.active,
            m.visible, m.destroyed, int(m.hitPoints), m.position[0], m.position[1], m.position[2]);
  }
}

// The subsystems whose saved state holds no handles or absolute times,
// each as the digest of what its own save step writes; the widgets by what
// a player sees of them: each one's kind, whether it shows and its alpha
// (the saved widgets also hold texture slots, which a load hands out anew,
// and the interface places its bars every update from values it saves
// itself); the hero state by its values.
void SubsystemRows(const char* when) {
  GameMgr* g = game();
  if (!g) return;
  if (ScriptFactory* scripts = g->scripts)
    TestRow("%s state scripts %016llx", when,
            (unsigned long long)SaveStateDigest([scripts](std::ostream& o) { return scripts->Save(o); }));
  if (const AIObjectRegistry* markers = GetAIObjectRegistry())
    TestRow("%s state markers %016llx", when,
            (unsigned long long)SaveStateDigest([markers](std::ostream& o) { return markers->Save(o); }));
  TestRow("%s state interface %016llx", when,
          (unsigned long long)SaveStateDigest([](std::ostream& o) { return SaveGameInterfaceState(o); }));
  if (ScripInterfaceManager* widgets = g->widgets) {
    uint64_t h = Digest(std::string());
    unsigned shown = 0;
    for (const auto& entry : widgets->Elements()) {
      const SIInterfaceElement* e = entry.second;
      if (!e) continue;
      char row[160];
      std::snprintf(row, sizeof row, "|%d %d %.2f", e->type, e->visible ? 1 : 0, e->GetAlpha());
      h = Digest(entry.first + row, h);
      shown += e->visible ? 1 : 0;
    }
    TestRow("%s state widgets %zu, %u shown, %016llx", when, widgets->Elements().size(), shown,
            (unsigned long long)h);
  }
  if (HeroStateAbilities* hero = GetHeroState()) {
    const HeroStateAbilities::Values& v = hero->saved;
    std::string groups;
    for (int32_t group : hero->DisabledGroups()) groups += " " + std::to_string(group);
    TestRow("%s state hero %d %d %.3f %.3f %.3f %.3f %d %d %d %d %d %.3f %.3f %.3f %.3f, groups off:%s", when,
            v.flags[0], v.flags[1], v.angles[0], v.angles[1], v.values[0], v.values[1], v.byteValue, v.index,
            v.counters[0], v.counters[1], v.counters[2], v.pair[0], v.pair[1], v.afterCamera[0], v.afterCamera[1],
            groups.empty() ? " none" : groups.c_str());
  }
}

}  // namespace

void LogSaveState(const char* when) {
  if (!TestModeOn()) return;
  EntityRows(when);
  BodyRows(when);
  ObjectRows(when);
  SubsystemRows(when);
  // Numbered, so that a check can tell one save or load of a run from another.
  static int saves = 0, loads = 0;
  const bool saved = std::string(when) == "saved";
  TestRow("%s state end, %s %d", when, saved ? "save" : "load", saved ? ++saves : ++loads);
}
