/*
 * Runs explosions as spherical fronts that grow a little each step and act on what the front is
 * passing over. The manager reads the named types from XML and owns the running explosions, and
 * each explosion copies its type's numbers when it is constructed. Every update starts sounds and
 * effects if still due, grows the front, finds the shapes in its band, sorts their actors into
 * level objects, persons and loose bodies, and hands these to FrontPass, which damages and pushes
 * them. Positions and radii are in engine units, 100 to the PhysX metre, so values are converted
 * at each scene call. Damage and impulse are scaled by the step and add up while the front stays
 * on a target.
 */
#include "physics/Explosions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "core/StepTime.h"
#include "base/log/LogMgr.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Physics.h"
#include "physics/PhysicsHooks.h"
#include "physics/ragdolls/Ragdoll.h"
#include "physics/Raycasts.h"
#include "base/math/MathUtilRandom.h"
#include "base/files/XmlTree.h"
#include "persons/PersonTable.h"
#include "effects/particles/EmitterInstances.h"
#include "effects/particles/ExplosionEmitters.h"
#include "sound/SoundSources.h"
#include "world/NakModel.h"

namespace {

constexpr const char* kSettingsFile = "scripts/Explosions/settings.xml";
// Size of the result buffers for one overlap query; shapes beyond this number are not seen in that
// step.
constexpr unsigned kOverlapShapes = 5000;
// Collision groups 1, 2, 13, 18 and 26: what the front finds.
constexpr uint32_t kFrontGroups = 67379206u;
// Collision groups 0, 1, 2, 4, 7, 9, 13, 16 and 23: what hides a target.
constexpr uint32_t kCoverGroups = 8462999u;
constexpr int kLevelObjectKind = 1;
constexpr int kModelBodyKind = 7;

// Created on first demand by GetExplosionManager; null means no explosion has needed it yet or it
// was destroyed.
ExplosionManager* g_manager = nullptr;

// Uniform in [0, 1).
float Random01() { return float(EngineRand()) / float(ENGINE_RAND_MAX + 1); }
float RandomIn(float lo, float hi) { return lo + (hi - lo) * Random01(); }

float Distance(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

float ParseFloat(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }

// Forces are meant for dynamic bodies that the simulation moves, so this also turns away null,
// static and kinematic actors.
bool DynamicNotKinematic(NxActor* actor) { return actor && actor->isDynamic() && !actor->readBodyFlag(NX_BF_KINEMATIC); }

// The eight corners of a box, engine units.
void Corners(const NxBounds3& box, float out[8][3]) {
  // Bits 0, 1 and 2 of the index choose max over min for x, y and z: corner 5 is (max x, min y,
  // max z).
  for (int i = 0; i < 8; ++i) {
    out[i][0] = ((i & 1) ? box.max.x : box.min.x) * 100.0f;
    out[i][1] = ((i & 2) ? box.max.y : box.min.y) * 100.0f;
    out[i][2] = ((i & 4) ? box.max.z : box.min.z) * 100.0f;
  }
}

// Applies one step of one explosion to its targets. It keeps a reference to the explosion, so it
// must not outlive the update that made it.
class FrontPass {
 public:
  FrontPass(const CSphericalExplosion& e, float step) : m_e(e), m_step(step) {}

  float Damage(const float p[3]) const { return m_e.DamageAt(p, m_step); }
  // The sign of the type's impulse is dropped, so the push always points away from the centre. At
  // maxImpulse 500 and a step of 0.02 it is 10 per update.
  float Impulse() const { return std::fabs(m_e.maxImpulse) * m_step; }

  NxVec3 PushDirection(const float p[3]) const {
    NxVec3 d(p[0] - m_e.position[0], p[1] - m_e.position[1], p[2] - m_e.position[2]);
    d.normalize();
    // Adds a random lift along +y and normalises again, so the length stays 1. A push along (1, 0,
    // 0) with the full 0.5 becomes about (0.89, 0.45, 0).
    d.y += RandomIn(0.0f, 0.5f);
    d.normalize();
    return d;
  }

  // Whether the ray from near the centre towards the target reaches it (or
  // the target's own actor). `hitPoint` gets the hit on the own actor, in
  // engine units, when there was one.
  bool Exposed(const float target[3], NxActor* own, bool* hitOwn = nullptr, float hitPoint[3] = nullptr) const {
    // Only the origin is jittered, by up to 10 units per axis; direction and length come from the
    // true centre. A target at the edge of cover can thus be hidden in one step and reached in the
    // next.
    D3DXVECTOR3 origin(m_e.position[0] + RandomIn(-10.0f, 10.0f), m_e.position[1] + RandomIn(-10.0f, 10.0f),
                       m_e.position[2] + RandomIn(-10.0f, 10.0f));
    D3DXVECTOR3 dir(target[0] - m_e.position[0], target[1] - m_e.position[1], target[2] - m_e.position[2]);
    const float length = D3DXVec3Length(&dir);
    if (length > 0.0f) dir /= length;
    NxRaycastHit hit;
    NxShape* shape = RaycastClosest(origin, dir, length, hit, kCoverGroups, NX_ALL_SHAPES);
    if (hitOwn) *hitOwn = false;
    // Nothing in the cover groups lies on the way, so the target is reached although no hit point
    // exists. This is why hitOwn is reported apart from the result.
    if (!shape) return true;
    if (&shape->getActor() != own) return false;
    if (hitOwn) *hitOwn = true;
    if (hitPoint) {
      hitPoint[0] = hit.worldImpact.x * 100.0f;
      hitPoint[1] = hit.worldImpact.y * 100.0f;
      hitPoint[2] = hit.worldImpact.z * 100.0f;
    }
    return true;
  }

  void PushAtRandomLocalPoint(NxActor* actor, const float p[3]) const {
    if (!DynamicNotKinematic(actor)) return;
    // A push away from the centre of mass also makes the body spin.
    const NxVec3 local(RandomIn(-1.0f, 1.0f), RandomIn(-1.0f, 1.0f), RandomIn(-1.0f, 1.0f));
    actor->addForceAtLocalPos(PushDirection(p) * Impulse(), local, NX_IMPULSE, true);
  }

  // Damages and pushes one level object at a single point: the first corner of its shapes' boxes
  // that the blast reaches. One exposed corner is enough, and further ones do not add damage.
  void LevelObject(int row) const {
    if (row < 0 || size_t(row) >= GameBodies.size() || size_t(row) >= NakModels.rows.size()) return;
    NxActor* actor = GameBodies[row].actor;
    if (!actor) return;
    float point[3];
    bool found = false;
    const NxU32 count = actor->getNbShapes();
    NxShape* const* shapes = actor->getShapes();
    for (NxU32 s = 0; s < count && !found; ++s) {
      NxBounds3 box;
      shapes[s]->getWorldBounds(box);
      float corners[8][3];
      Corners(box, corners);
      for (int c = 0; c < 8 && !found; ++c) {
        bool hitOwn = false;
        float hitPoint[3];
        if (!Exposed(corners[c], actor, &hitOwn, hitPoint)) continue;
        // The ray's hit on the object itself is preferred; the box corner serves only when the ray
        // met nothing, as it may lie off the surface.
        for (int k = 0; k < 3; ++k) point[k] = hitOwn ? hitPoint[k] : corners[c][k];
        found = true;
      }
    }
    if (!found) return;
    const NakModel& m = NakModels.rows[row];
    if (!m.active || !m.visible) return;
    DamageNakModel(row, Damage(point), false, 0.0f);
    // The damage may have broken the object and released its actor.
    if (size_t(row) < GameBodies.size() && GameBodies[row].actor == actor) PushAtRandomLocalPoint(actor, point);
  }

  // Handles a whole ragdoll once any part of it is in the band: every body in use is tested for
  // exposure, not just those the front touched. Exposed bodies are pushed even when the person is
  // dead, but damage is posted only for the living.
  void Person(int person) const {
    if (person < 0 || person >= kRagdollRowCount) return;
    RagdollRecord& ragdoll = RagdollRows[person];
    float factorSum = 0.0f;
    std::vector<const RagdollBody*> exposed;
    for (const RagdollBody& body : ragdoll.bodies) {
      if (!body.used || !body.actor) continue;
      // Summed over hidden bodies too, so cover lowers the total damage. With factors 1, 2 and 1,
      // a person showing only the middle body takes 2/4 of the damage at that point.
      if (body.link) factorSum += body.link->boneFactor;
      const NxVec3 g = body.actor->getGlobalPosition();
      const float at[3] = {g.x * 100.0f, g.y * 100.0f, g.z * 100.0f};
      if (Exposed(at, body.actor)) exposed.push_back(&body);
    }
    if (exposed.empty()) return;
    const PhysicsHooks& hooks = GetPhysicsHooks();
    const bool hasEntity = hooks.personHasEntity && hooks.personHasEntity(person);
    // The ragdoll rows and the person table have separate sizes, so the index is checked against
    // each.
    PersonRecord* record = person < kPersonTableSize ? PersonTable[person] : nullptr;
    if (!hasEntity || !record || !record->inUse) return;
    for (const RagdollBody* body : exposed) {
      if (!DynamicNotKinematic(body->actor)) continue;
      const NxVec3 g = body->actor->getGlobalPosition();
      const float at[3] = {g.x * 100.0f, g.y * 100.0f, g.z * 100.0f};
      body->actor->addForce(PushDirection(at) * Impulse(), NX_IMPULSE, true);
    }
    if (hooks.personIsDead && hooks.personIsDead(person)) return;
    // Avoids a division by zero when no body has a link or the factors add up to nothing.
    const float sum = factorSum <= 0.0f ? 1.0f : factorSum;
    const float n = float(exposed.size());
    for (const RagdollBody* body : exposed) {
      const NxVec3 g = body->actor->getGlobalPosition();
      const float at[3] = {g.x * 100.0f, g.y * 100.0f, g.z * 100.0f};
      const float factor = body->link ? body->link->boneFactor : 0.0f;
      const NxVec3 dir = PushDirection(at);
      const float push[3] = {dir.x, dir.y, dir.z};
      if (hooks.postExplosionDamage)
        hooks.postExplosionDamage(person, factor * Damage(at) / sum, body->link ? body->link->bone : -1, at, push,
                                  Impulse() / n, m_e.position);
    }
  }

  // The player: the box of its controller's first shape must lie in the
  // front's band and one of its corners must be in reach of the blast. The
  // damage is taken at the entity's place; the controller is not pushed.
  void Player() const {
    const PhysicsHooks& hooks = GetPhysicsHooks();
    float p[3] = {0, 0, 0};
    int id = -1;
    NxActor* actor = hooks.playerControllerActor ? hooks.playerControllerActor(p, &id) : nullptr;
    if (!actor || actor->getNbShapes() == 0) return;
    NxBounds3 box;
    actor->getShapes()[0]->getWorldBounds(box);
    // Half the sum of the corners times 100, in one factor: x from 1 m to 3 m gives 200 units.
    const NxVec3 mid = (box.min + box.max) * 50.0f;
    const float c[3] = {mid.x, mid.y, mid.z};
    const float d = Distance(c, m_e.position);
    // The player is not taken from the shape search, so the band is tested here, on the distance
    // to the box's centre.
    if (d < m_e.frontRadius - m_e.frontSize || d > m_e.frontRadius) return;
    float corners[8][3];
    Corners(box, corners);
    bool exposed = false;
    for (int k = 0; k < 8 && !exposed; ++k) exposed = Exposed(corners[k], actor);
    if (!exposed) return;
    if (hooks.postExplosionDamage) hooks.postExplosionDamage(id, Damage(p), -1, nullptr, nullptr, 0.0f, nullptr);
  }

  // Loose bodies are only pushed: there is no exposure test and no damage. The place of the first
  // shape stands for the whole body.
  void Body(NxActor* actor) const {
    if (!DynamicNotKinematic(actor) || actor->getNbShapes() == 0) return;
    const NxVec3 g = actor->getShapes()[0]->getGlobalPosition();
    const float at[3] = {g.x * 100.0f, g.y * 100.0f, g.z * 100.0f};
    PushAtRandomLocalPoint(actor, at);
  }

 private:
  const CSphericalExplosion& m_e;
  float m_step;
};

void StartSounds(CExplosion& e) {
  // While the sound system is off the flag stays clear, so later updates try again.
  if (e.soundsStarted || !SoundSystemOn()) return;
  for (const std::string& name : e.sounds) {
    if (name.empty()) continue;
    // Set before the source is looked up, so a name without a source is not retried on each
    // update.
    e.soundsStarted = true;
    SoundSource* source = GetSoundSource(name, true, true, false);
    if (!source) continue;
    source->SetPlacement(e.position, 0.0f, 5000.0f, 1.0f);
    source->Play(false, true, false, true);
  }
}

void StartEffects(CExplosion& e) {
  if (e.effectsSpawned) return;
  // Set before any emitter is made, so a failed one is not tried again.
  e.effectsSpawned = true;
  // The rigid-body particle emitters (e.physXParticles) have no factory in
  // this engine: those names are skipped, as emitters that cannot be made.
  for (const std::string& name : e.emitters) {
    const int32_t index = CreateEmitterInstance(name.c_str(), false, false);
    if (index < 0) continue;
    {
      EmitterAccess instance(index);
      if (!instance) continue;
      // Glowing (additive) kinds shine by themselves; the others take the
      // light at the centre.
      if (instance->kind != 2) {
        instance->tintOn = 1;
        instance->tintA = 0xFFFFFFFFu;
        uint32_t (*light)(const float[3], float) = GetPhysicsHooks().lightColourAt;
        // The alpha byte is forced to full; without a light hook the colour is opaque black.
        instance->tintB = (light ? light(e.position, 25.0f) : 0u) | 0xFF000000u;
      } else {
        instance->tintOn = 0;
      }
      // Stays 0 until the emitter has been placed and refreshed, and is then set to 1 through a
      // new access, since the first one ends with its block.
      instance->ownerShows = 0;
      SwitchOnEmitterAt(*instance, e.position);
    }
    RefreshEmitterInstance(index);
    EmitterAccess instance(index);
    if (instance) instance->ownerShows = 1;
  }
}

}  // namespace

CExplosion::CExplosion(const float at[3], const std::string& typeName) {
  for (int k = 0; k < 3; ++k) position[k] = at[k];
  // May create the manager, and so read the settings file, when this is the first explosion.
  ExplosionManager* manager = GetExplosionManager();
  const ExplosionType* type = manager->FindType(typeName);
  if (!type) {
    // Unknown types: numbers at 0, logged once, finished at the first update.
    if (manager->NoteUnknownType(typeName))
      ENGINE_LOG(3, "unknown explosion type %s in %s", typeName.c_str(), kSettingsFile);
    return;
  }
  known = true;
  maxHpDamage = type->maxHpDamage;
  maxImpulse = type->maxImpulse;
  scaleSpeed = type->scaleSpeed;
  remainingLife = type->lifeTime;
  lifeTime = type->lifeTime;
  frontSize = type->frontSize;
  sounds = type->sounds;
  physXParticles = type->physXParticles;
  emitters = type->emitters;
  // The radius announced is the distance at which DamageAt falls to 0: lifeTime 0.5 and scaleSpeed
  // 1000 give 500 units.
  if (GetPhysicsHooks().postDanger) GetPhysicsHooks().postDanger(position, lifeTime * scaleSpeed);
}

float CExplosion::DamageAt(const float point[3], float step) const {
  // Falls to 0 at lifeTime x scaleSpeed from the centre and grows again past
  // it (the absolute value), as the game's explosions always did.
  const float reach = lifeTime * scaleSpeed;
  // A type without lifetime or speed would divide by zero, so it does no damage.
  if (reach == 0.0f) return 0.0f;
  // Linear in the distance: with maxHpDamage 100 and a reach of 500, a point 250 away takes 50
  // times the step, or 1 at a step of 0.02.
  return std::fabs(maxHpDamage - maxHpDamage * Distance(point, position) / reach) * step;
}

CSphericalExplosion::CSphericalExplosion(const float at[3], const std::string& typeName) : CExplosion(at, typeName) {}

void CSphericalExplosion::Update(float step) {
  if (!known) return;
  StartSounds(*this);
  StartEffects(*this);
  // Life runs down and the front grows before the scene is checked, so an explosion also ends when
  // there is no physics scene.
  remainingLife -= step;
  frontRadius += scaleSpeed * step;

  Physics* world = GetPhysics();
  NxScene* scene = world ? world->scene() : nullptr;
  if (!scene) return;
  // Kept between updates to save allocating 5000 entries each time. The pointer given to
  // OnShapesFound points into this buffer, which the next update on the same thread overwrites.
  static thread_local std::vector<NxShape*> front, inner;
  front.assign(kOverlapShapes, nullptr);
  const NxVec3 centre(position[0] * 0.01f, position[1] * 0.01f, position[2] * 0.01f);
  NxU32 found = scene->overlapSphereShapes(NxSphere(centre, frontRadius * 0.01f), NX_ALL_SHAPES, kOverlapShapes,
                                           front.data(), nullptr, kFrontGroups, nullptr, false);
  found = std::min<NxU32>(found, kOverlapShapes);
  front.resize(found);
  const float innerRadius = frontRadius - frontSize;
  // Until the front has travelled its own thickness there is no inner sphere, and everything
  // within the radius counts as hit.
  if (innerRadius >= 0.0f) {
    inner.assign(kOverlapShapes, nullptr);
    NxU32 n = scene->overlapSphereShapes(NxSphere(centre, innerRadius * 0.01f), NX_ALL_SHAPES, kOverlapShapes,
                                         inner.data(), nullptr, kFrontGroups, nullptr, false);
    inner.resize(std::min<NxU32>(n, kOverlapShapes));
    const std::unordered_set<NxShape*> within(inner.begin(), inner.end());
    // Drops each shape the inner sphere already touches, however large it is. A shape is thus hit
    // from the moment the front reaches its nearest point until frontSize / scaleSpeed later: 0.1
    // s for 100 and 1000.
    front.erase(std::remove_if(front.begin(), front.end(), [&](NxShape* s) { return within.count(s) != 0; }),
                front.end());
  }
  OnShapesFound(front.data(), unsigned(front.size()));

  std::vector<NxActor*> actors;
  std::unordered_set<NxActor*> seen;
  for (NxShape* s : front)
    if (s && seen.insert(&s->getActor()).second) actors.push_back(&s->getActor());
  std::vector<int> persons, rows;
  std::vector<NxActor*> bodies;
  for (NxActor* a : actors) {
    // The actor group tells which type userData points to, so it must be checked before the cast.
    if (a->getGroup() == kActorGroupRagdoll) {
      const auto* link = static_cast<const RagdollBodyLink*>(a->userData);
      // Each ragdoll body is an actor of its own, so one person can turn up many times; Person
      // covers the whole ragdoll in a single call.
      if (link && std::find(persons.begin(), persons.end(), link->person) == persons.end())
        persons.push_back(link->person);
    } else if (a->getGroup() == kActorGroupGameBody) {
      const auto* object = static_cast<const GameObject*>(a->userData);
      if (!object) continue;
      if (object->kind == kLevelObjectKind) rows.push_back(object->objIndex);
      else if (object->kind == kModelBodyKind) bodies.push_back(a);
    }
  }
  const FrontPass pass(*this, step);
  if (levelObjectsPass)
    for (int row : rows) pass.LevelObject(row);
  if (personsPass)
    for (int person : persons) pass.Person(person);
  if (bodiesPass)
    for (NxActor* a : bodies) pass.Body(a);
  if (playerPass) pass.Player();
}

ExplosionManager::ExplosionManager() { LoadTypes(LoadXmlTree(kSettingsFile)); }

ExplosionManager::ExplosionManager(const std::string& settingsText) {
  LoadTypes(ParseXmlTree(settingsText, kSettingsFile));
}

// Takes ownership of the tree and deletes it at the end. A null root leaves the manager without
// types, so every explosion is then of an unknown type.
void ExplosionManager::LoadTypes(XmlNode* root) {
  if (!root) {
    ENGINE_LOG(3, "file scripts/Explosions/settings.xml not found ");
    return;
  }
  for (int c = 0; c < root->GetChildCount(); ++c) {
    const XmlNode* node = root->GetChild(c);
    auto type = std::make_unique<ExplosionType>();
    for (int a = 0; a < node->GetAttributeCount(); ++a) {
      const XmlAttribute* attribute = node->GetAttribute(a);
      const std::string& name = attribute->GetName();
      const std::string& value = attribute->GetValue();
      if (name == "maxHpDamage") type->maxHpDamage = ParseFloat(value);
      else if (name == "frontSize") type->frontSize = ParseFloat(value);
      else if (name == "maxImpulse") type->maxImpulse = ParseFloat(value);
      else if (name == "scaleSpeed") type->scaleSpeed = ParseFloat(value);
      else if (name == "lifeTime") type->lifeTime = ParseFloat(value);
      else if (name.find("sound") != std::string::npos) type->sounds.push_back(value);
      else if (name.find("physXParticles") != std::string::npos) type->physXParticles.push_back(value);
      else if (name.find("emitter") != std::string::npos) type->emitters.push_back(value);
    }
    // A later node with the same name replaces the earlier one.
    m_types[node->GetName()] = std::move(type);
  }
  root->Destroy();
  delete root;
}

const ExplosionType* ExplosionManager::FindType(const std::string& name) const {
  const auto it = m_types.find(name);
  return it == m_types.end() ? nullptr : it->second.get();
}

// Takes ownership; the explosion is deleted once it has finished or when the manager is destroyed.
void ExplosionManager::Add(CExplosion* explosion) {
  if (explosion) m_active.emplace_back(explosion);
}

void ExplosionManager::Update() {
  const float step = GetStepTime()->step;
  for (auto& e : m_active) e->Update(step);
  // Finished explosions are removed only after all have been updated, so the loop above never
  // loses the element it is on.
  m_active.remove_if([](const std::unique_ptr<CExplosion>& e) { return e->IsFinished(); });
}

// Returns true only the first time a name is seen, which limits the log to one message per name.
bool ExplosionManager::NoteUnknownType(const std::string& name) {
  if (std::find(m_unknownLogged.begin(), m_unknownLogged.end(), name) != m_unknownLogged.end()) return false;
  m_unknownLogged.push_back(name);
  return true;
}

ExplosionManager* GetExplosionManager() {
  if (!g_manager) g_manager = new ExplosionManager();
  return g_manager;
}

ExplosionManager* ExistingExplosionManager() { return g_manager; }

void RunExplosions() {
  // Does not create the manager, so frames before the first explosion never load the settings.
  if (g_manager) g_manager->Update();
}

void DestroyExplosionManager() {
  // Running explosions are deleted with it. The next GetExplosionManager call reads the settings
  // file afresh.
  delete g_manager;
  g_manager = nullptr;
}

void SetExplosionManagerFromText(const std::string& settingsText) {
  DestroyExplosionManager();
  g_manager = new ExplosionManager(settingsText);
}

void addSphericalExplosion(const float position[3], const char* typeName) {
  if (!position) return;
  // The explosion does nothing until the next RunExplosions updates it.
  GetExplosionManager()->Add(new CSphericalExplosion(position, typeName ? typeName : ""));
}
