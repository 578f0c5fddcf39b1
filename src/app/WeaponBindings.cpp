/*
 * Fills a table of callbacks through which the weapon code reaches entities, their abilities and
 * the event queue without including their headers. Each callback takes plain entity ids and looks
 * the entity up again on every call, so an id whose entity is gone leads to a quiet no-op or a
 * neutral answer. State is changed directly for ammunition and the dying timer, while damage, pain
 * and danger are posted as events. The table is installed as a whole at the end of the bind call.
 */
#include "app/WeaponBindings.h"

#include <cmath>

#include "entity/Entity.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/behaviours/DieBehavior.h"
#include "entity/brains/EventQueue.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "game/weapons/WeaponHooks.h"

namespace {

constexpr int kRpgAmmo = 8, kRpgBloodType = 113;

EntityList* Entities() {
  GameMgr* g = game();
  return g ? g->m_pEM : nullptr;
}

// The game's entity of the ID (none for -1).
CEntity* ById(int id) { return entityscript::GetEntityByID(uint32_t(id)); }

CRpgAb* Rpg(int id) {
  CEntity* e = ById(id);
  // Null covers both a missing entity and one without this ability, so callers need a single test.
  return e ? e->Ability<CRpgAb>(kRpgSlot) : nullptr;
}

}  // namespace

void BindWeaponEntityHooks() {
  WeaponEntityHooks h;
  h.entityExists = [](int id) { return ById(id) != nullptr; };
  h.spendAmmo = [](int shooter) {
    // Subtracts one round per call and sets no lower limit; checking that a round is left is up to
    // the caller.
    if (CRpgAb* rpg = Rpg(shooter)) rpg->SetParamFloat(kRpgAmmo, rpg->Param(kRpgAmmo).floatValue - 1.0f);
  };
  h.playerEntity = [](int* id, float position[3]) {
    EntityList* list = Entities();
    CEntity* player = list ? list->GetPlayer() : nullptr;
    if (!player) return false;
    *id = player->GetID();
    const D3DXVECTOR3& p = player->GetPosition();
    position[0] = p.x;
    position[1] = p.y;
    position[2] = p.z;
    return true;
  };
  h.postPlayerDanger = [](const float point[3], float radius) {
    EntityList* list = Entities();
    CEntity* player = list ? list->GetPlayer() : nullptr;
    if (!player) return;
    auto* event = new CDangerousEvent();
    event->sender = player->GetID();
    event->SetSource(point, radius);
    GetEventQueue()->Post(event);
  };
  h.sameHostility = [](int a, int b) {
    CEntity* ea = ById(a);
    CEntity* eb = ById(b);
    // Two missing entities do not count as the same side; both must exist.
    return ea && eb && entityscript::GetHostilityGroup(ea) == entityscript::GetHostilityGroup(eb);
  };
  h.isDead = [](int id) {
    CRpgAb* rpg = Rpg(id);
    return rpg && rpg->IsDead();
  };
  h.restartDying = [](int id) {
    CEntity* e = ById(id);
    auto* behaviours = e ? e->Ability<CBehaviorAb>(kBehaviorSlot) : nullptr;
    if (!behaviours) return;
    CBehavior* b = behaviours->GetRunning();
    // The cast gives null when nothing runs or another behaviour does, so only a death in progress
    // is restarted.
    if (auto* die = dynamic_cast<CDieBehavior*>(b)) die->elapsed = 0.0f;
  };
  h.postDamage = [](int target, int shooter, const ProjectileDamage& d) {
    CEntity* struck = ById(target);
    if (!struck) return;
    CEntity* from = ById(shooter);
    auto* event = new CDamageEvent();
    event->target = struck->GetID();
    // The shooter may be gone before its projectile hits; the damage still counts, with sender -1.
    event->sender = from ? from->GetID() : -1;
    CDamageEvent::TDesc& desc = event->desc;
    desc.damage = d.amount;
    desc.staminaDamage = d.secondAmount;
    desc.kind = 0;
    desc.bone = d.hitBox;
    desc.pushStrength = d.impulse;
    desc.factor = d.factor;
    for (int k = 0; k < 3; ++k) {
      desc.hitPosition[k] = d.hitPoint[k];
      desc.pushDirection[k] = d.direction[k];
      desc.sourcePosition[k] = d.position[k];
    }
    GetEventQueue()->Post(event);
    // The struck entity is both sender and target of its own cry, which is posted after the
    // damage.
    auto* pain = new CSpeakerEvent();
    pain->sender = struck->GetID();
    pain->target = struck->GetID();
    EventSoundDesc phrase;
    phrase.name = "Pain";
    phrase.force = false;
    phrase.radius = 4000.0f;
    phrase.volume = 1.0f;
    pain->SetPhrase(phrase);
    GetEventQueue()->Post(pain);
  };
  h.bloodType = [](int id) {
    CRpgAb* rpg = Rpg(id);
    return rpg ? int(rpg->Param(kRpgBloodType).intValue) : 0;
  };
  SetWeaponEntityHooks(h);
}
