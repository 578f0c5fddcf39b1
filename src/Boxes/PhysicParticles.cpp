/*
 * Reads text settings into named kinds of particle burst and plays each burst as a set of PhysX
 * bodies that may carry a model and sprite emitters. Loading fills m_kinds; CreateEmitter copies a
 * kind into a group of pending particles; Step turns these into bodies a few at a time and removes
 * the expired ones; ApplyForces ages and pushes them; Draw places models and emitters at the body
 * poses. The kinds, groups and live particles share m_lock. CreateParticle, DeleteParticle and
 * SpawnPending do not take it themselves, so their callers must hold it. Engine lengths are
 * multiplied by 0.01 for the physics scene and by 100 on the way back.
 */
#include "Boxes/PhysicParticles.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <algorithm>

#include "Entity/ModelDrawRequests.h"
#include "LUA/LogMgr.h"
#include "PhysX/ActorShapeUtils.h"
#include "PhysX/BodyUtils.h"
#include "PhysX/PhysXUtils.h"
#include "PhysX/Physics.h"
#include "PhysX/PhysicsWorld.h"
#include "core/ConfigFile.h"
#include "core/ConsoleVars.h"
#include "core/MathUtilRandom.h"
#include "persons/ModelTable.h"
#include "platform/d3dx/d3dx_math.h"
#include "render/EmitterInstances.h"

namespace {

constexpr const char* kSourceName = ".\\Boxes\\PhysicParticles.cpp";

float U() { return RandomUnit(); }
float D() { return RandomSpread(); }

// Only a whole number within the type's range converts; a sign is allowed
// for the signed form only.
bool WholeNumber(const std::string& text, bool allowSign, long long lo, long long hi, long long& out) {
  if (!IsNumberString(text) || text.empty()) return false;
  if (!allowSign && (text[0] == '-' || text[0] == '+')) return false;
  // strtoll sets errno on overflow but does not reset it on success, so a stale value would refuse
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The conversion must consume the whole text: for "12x" it stops at the x, *end is not zero, and
  // out stays untouched.
  if (errno != 0 || end == text.c_str() || *end != 0 || v < lo || v > hi) return false;
  out = v;
  return true;
}

void Copy3(float out[3], const float in[3]) {
  for (int k = 0; k < 3; ++k) out[k] = in[k];
}

}  // namespace

namespace rigidsettings {

// The upper bound itself is accepted: "4294967295" converts, while "4294967296" gives the default.
uint32_t ParseUnsignedOr(const std::string& text, uint32_t defaultValue) {
  long long v = 0;
  return WholeNumber(text, false, 0, 0xFFFFFFFFll, v) ? uint32_t(v) : defaultValue;
}

int32_t ParseIntOr(const std::string& text, int32_t defaultValue) {
  long long v = 0;
  return WholeNumber(text, true, -2147483648ll, 2147483647ll, v) ? int32_t(v) : defaultValue;
}

uint8_t ParseByteOr(const std::string& text, uint8_t defaultValue) {
  if (!IsNumberString(text) || text.size() != 1) return defaultValue;
  return uint8_t(text[0]);
}

}  // namespace rigidsettings

using rigidsettings::ParseByteOr;
using rigidsettings::ParseIntOr;
using rigidsettings::ParseUnsignedOr;

// No settings are read here; the factory knows no kinds until one of the load functions has run.
RigidEmittersFactory::RigidEmittersFactory() {
  LogWrite(1, "Creating RigidEmittersFactory", kSourceName, 0);
  LogWrite(1, "loadRigidEmittersInfo end", kSourceName, 0);
}

RigidEmittersFactory::~RigidEmittersFactory() {
  LogWrite(1, "Destroying RigidEmittersFactory", kSourceName, 0);
  // The live bodies go with the physics scene; only their records are freed.
}

// Bursts already queued are not affected, because each spawn group holds its own copy of its kind
// and live particles hold copies of the values they need.
void RigidEmittersFactory::ClearKinds() {
  std::lock_guard<std::mutex> lock(m_lock);
  m_kinds.clear();
}

void RigidEmittersFactory::LoadSettingsFile(const std::string& path) {
  std::string text;
  if (!ReadConfigDiskFile(path, text)) {
    ENGINE_LOG(1, "Rigid emitter settings [%s]: cannot be read", path.c_str());
    return;
  }
  LoadSettingsText(path, text);
}

void RigidEmittersFactory::LoadSettingsText(const std::string& path, const std::string& text) {
  // A settings file is a short text; a binary or runaway file is refused.
  constexpr size_t kMaxSettingsBytes = 1u << 20;
  if (text.size() > kMaxSettingsBytes || text.find('\0') != std::string::npos) {
    ENGINE_LOG(1, "Rigid emitter settings [%s]: not a settings text (%zu bytes), skipped", path.c_str(), text.size());
    return;
  }
  // Every line of a section is kept (the shared reader keeps the first
  // value of a key only): the lines are gathered here in key order, lines of
  // one key in file order.
  std::map<std::string, std::multimap<std::string, std::string>> sections;
  {
    // Lines before the first header are gathered under the empty name, which the second pass
    // skips.
    std::string section;
    size_t pos = 0;
    while (pos <= text.size()) {
      size_t end = text.find('\n', pos);
      // The last line may lack a newline. It then ends at the text's size, and the checks for that
      // value leave the loop after the line is handled.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      TrimString(line, true, true);
      if (line.empty() || line[0] == '#' || line[0] == '@') {
        if (end == text.size()) break;
        continue;
      }
      if (line[0] == '[') {
        // For "[smoke]" the bracket is found at 6, so 5 characters from index 1 give "smoke".
        // Without a closing bracket the rest of the line is the name.
        const size_t close = line.find(']');
        section = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        // Creates the section even if no lines follow. A header repeated later in the text adds
        // its lines to the same section.
        sections[section];
      } else {
        // The first tab, colon or equals sign ends the key, and a run of them counts as one
        // separator: "total_num := 20" gives "total_num" and "20" after trimming. Lines with no
        // separator are dropped.
        const size_t sep = line.find_first_of("\t:=");
        if (sep != std::string::npos) {
          std::string key = line.substr(0, sep);
          const size_t valueStart = line.find_first_not_of("\t:=", sep);
          std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
          TrimString(key, true, true);
          TrimString(value, true, true);
          sections[section].emplace(key, value);
        }
      }
      if (end == text.size()) break;
    }
  }

  int refused = 0;
  for (const auto& s : sections) {
    if (s.first.empty()) continue;
    {
      // The lock covers only the lookup, so it is not held while models and emitters load below. A
      // name that is already known is skipped, so the first definition loaded wins.
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_kinds.count(s.first)) continue;
    }
    RigidEmitterKind kind;
    // When a single-valued key is repeated, the last line in file order with a nonempty first part
    // wins. Keys that are absent keep the defaults of RigidEmitterKind.
    for (const auto& kv : s.second) {
      const std::string& key = kv.first;
      std::vector<std::string> parts;
      SplitList("list", kv.second, parts);
      if (parts.empty() || parts[0].empty()) continue;
      const std::string& f = parts[0];
      if (key == "mesh" || key == "emitter") {
        const uint32_t slot = ParseUnsignedOr(f, 255);
        // 255 doubles as the mark of an unreadable slot, so a line that names slot 255 is dropped
        // as well.
        if (slot == 255) continue;
        // A slot without a file name is a broken line: it is left out.
        if (parts.size() < 2) {
          ENGINE_LOG(1, "Rigid emitter settings [%s] [%s]: \"%s\" without a file name ignored", path.c_str(),
                     s.first.c_str(), key.c_str());
          continue;
        }
        // A slot holds one model, so a later mesh line for it replaces the earlier one, while
        // emitter lines for a slot add up. CreateEmitter joins the two by slot number.
        if (key == "mesh") {
          const int model = GetOrLoadModel(parts[1].c_str(), 0);
          if (model != -1) kind.meshes[uint8_t(slot)] = model;
        } else {
          const int32_t index = CreateEmitterInstance(parts[1].c_str(), false, false);
          if (index != -1) kind.emitters[uint8_t(slot)].push_back(index);
        }
      } else if (key == "rnd_type") {
        kind.rndType = ParseIntOr(f, 0);
        // Negative values pass through, but CreateParticle tests only for 1, so they behave like
        // 0.
        if (kind.rndType > 1) kind.rndType = 0;
      } else if (key == "total_num") {
        kind.totalNum = ParseIntOr(f, 0);
      } else if (key == "life_time") {
        kind.lifeTime = ParseFloatOr(f, 0);
      } else if (key == "emitter_life_time") {
        kind.emitterLifeTime = ParseFloatOr(f, 0);
      } else if (key == "velocity_life_time") {
        kind.velocityLifeTime = ParseFloatOr(f, 0);
      } else if (key == "throw_life_time") {
        kind.throwLifeTime = ParseFloatOr(f, 0);
      } else if (key == "gravity_life_time") {
        kind.gravityLifeTime = ParseFloatOr(f, 0);
      } else if (key == "velocity_len") {
        kind.velocityLen = ParseFloatOr(f, 1);
      } else if (key == "position") {
        ParseFloatVector(f, kind.position);
      } else if (key == "velocity") {
        ParseFloatVector(f, kind.velocity);
      } else if (key == "rnd_velocity") {
        ParseFloatVector(f, kind.rndVelocity);
      } else if (key == "rnd_avelocity") {
        ParseFloatVector(f, kind.rndAngularVelocity);
      } else if (key == "gravity") {
        ParseFloatVector(f, kind.gravity);
      } else if (key == "throw") {
        ParseFloatVector(f, kind.throwForce);
      } else if (key == "min_scale") {
        ParseFloatVector(f, kind.minScale);
      } else if (key == "max_scale") {
        ParseFloatVector(f, kind.maxScale);
      } else if (key == "collision_type") {
        kind.collisionType = ParseByteOr(f, 0);
      }
    }
    // Values the bodies cannot use (a count beyond a sane burst, times or
    // vectors that are not finite) refuse the kind with a log row.
    constexpr int32_t kMaxTotalNum = 1000;
    // Only gravityLifeTime may be infinite: the age test in ApplyForces then holds for the
    // particle's whole life.
    bool finite = std::isfinite(kind.lifeTime) && std::isfinite(kind.emitterLifeTime) &&
                  std::isfinite(kind.velocityLifeTime) && std::isfinite(kind.throwLifeTime) &&
                  !std::isnan(kind.gravityLifeTime) && std::isfinite(kind.velocityLen);
    for (const float* v : {kind.position, kind.velocity, kind.rndVelocity, kind.rndAngularVelocity, kind.gravity,
                           kind.throwForce, kind.minScale, kind.maxScale})
      for (int k = 0; k < 3; ++k) finite = finite && std::isfinite(v[k]);
    if (!finite || kind.totalNum < 0 || kind.totalNum > kMaxTotalNum) {
      ENGINE_LOG(1, "Rigid emitter settings [%s] [%s]: values out of range (total_num %d), kind refused",
                 path.c_str(), s.first.c_str(), kind.totalNum);
      ++refused;
      continue;
    }
    // A kind that would spawn nothing is not stored, so a file loaded later can still define the
    // same name.
    if (kind.totalNum == 0) continue;
    kind.name = s.first;
    std::lock_guard<std::mutex> lock(m_lock);
    // The lock was released during parsing, so another thread may have added this name by now;
    // emplace then keeps the existing entry.
    m_kinds.emplace(s.first, std::move(kind));
  }
  (void)refused;
}

// Only queues work, without touching the physics scene; the bodies appear in later calls to Step.
// Unknown names and positions or directions that are not finite are ignored.
void RigidEmittersFactory::CreateEmitter(const std::string& name, const float position[3], const float direction[3]) {
  if (name.empty()) return;
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(position[k]) || !std::isfinite(direction[k])) return;
  std::lock_guard<std::mutex> lock(m_lock);
  const auto it = m_kinds.find(name);
  if (it == m_kinds.end()) return;
  RigidSpawnGroup group;
  // The pending particles point into this copy with raw pointers. Moving the group moves only the
  // shared pointer, so the copy keeps its address, and it must live until the group's last pending
  // particle is created.
  group.kind = std::make_shared<RigidEmitterKind>(it->second);
  const RigidEmitterKind& kind = *group.kind;
  for (int32_t n = 0; n < kind.totalNum; ++n) {
    // Each round queues one particle per mesh slot: a count of 5 with 2 meshes gives 10. A kind
    // with no loaded mesh queues nothing, even if it has emitters.
    for (const auto& mesh : kind.meshes) {
      PendingRigidParticle p;
      p.kind = group.kind.get();
      p.model = mesh.second;
      Copy3(p.position, position);
      Copy3(p.direction, direction);
      const auto e = kind.emitters.find(mesh.first);
      if (e != kind.emitters.end()) {
        if (e->second.empty()) continue;
        p.emitters = e->second;
      }
      group.pending.push_back(std::move(p));
    }
  }
  if (!group.pending.empty()) m_groups.push_back(std::move(group));
}

// Adds a record to m_particles even when no body could be made; only a successful creation gives
// it a life above its initial zero.
void RigidEmittersFactory::CreateParticle(const PendingRigidParticle& pending) {
  const RigidEmitterKind& kind = *pending.kind;
  auto p = std::make_unique<RigidParticle>();
  p->emitters = pending.emitters;
  p->model = pending.model;
  Copy3(p->gravity, kind.gravity);
  Copy3(p->throwForce, kind.throwForce);
  p->throwLifeTime = kind.throwLifeTime;
  p->gravityLifeTime = kind.gravityLifeTime;
  // Without a body the particle is deleted by the step that made it: its
  // age already equals its life.
  p->lifeTime = 0.0f;
  p->age = 0.0f;

  Physics* world = GetPhysics();
  NxScene* scene = world ? world->scene() : nullptr;
  // The unsigned cast turns negative models other than -1 into large numbers, so they fail the
  // ModelCount test too.
  const bool wanted = (!pending.emitters.empty() || pending.model != -1) &&
                      (pending.model == -1 || uint32_t(pending.model) < ModelCount);
  if (wanted && scene) {
    float d[3];
    Copy3(d, pending.direction);
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A zero direction stays zero; dividing by its length would put NaN into the velocity.
    if (len > 0.0f)
      for (float& c : d) c /= len;
    // Each axis is drawn separately: with a minimum of 0.5, a maximum of 1.5 and a draw of 0.25
    // the scale is 0.75.
    for (int k = 0; k < 3; ++k) p->scale[k] = U() * (kind.maxScale[k] - kind.minScale[k]) + kind.minScale[k];

    NxActorDesc desc;
    NxActor* actor = nullptr;
    if (BuildShapeDescsFromColliders(pending.model, p->scale, desc)) {
      NxBodyDesc body;
      desc.body = &body;
      // This density serves only for creating the actor; updateMassFromShapes sets the final mass
      // below.
      desc.density = 0.0001f;
      desc.globalPose.t = NxVec3((pending.position[0] + kind.position[0]) * 0.01f,
                                 (pending.position[1] + kind.position[1]) * 0.01f,
                                 (pending.position[2] + kind.position[2]) * 0.01f);
      if (desc.isValid()) actor = scene->createActor(desc);
      // The body descriptor is a local of this block, so the pointer to it must be dropped before
      // desc is used outside.
      desc.body = nullptr;
    }
    // Runs whether or not the shapes were built, so a failed build is cleaned up too.
    ReleaseShapeDescs(desc);
    if (actor) {
      actor->setName("particle");
      actor->userData = nullptr;
      const ModelRecord* m = GetModel(pending.model);
      const float mass = m && m->Mass > 0.0f ? m->Mass : 1.0f;
      // With a density of 0 PhysX works from the given total mass. A missing model record or a
      // mass that is not positive counts as 1.
      actor->updateMassFromShapes(0, mass);
      SetActorShapesGroup(actor, kind.collisionType != 0 ? 2 : 18);
      float v[3];
      // In this mode the random offset replaces the direction: velocityLen scales the offset, and
      // the middle component of rndVelocity is not used. Otherwise velocityLen scales the unit
      // direction: a length of 200 along y, with no other terms, gives 200, applied as 2 in
      // physics units.
      if (kind.rndType == 1) {
        float offset[3];
        const float a = D() * kind.rndVelocity[0];
        const float b = D() * kind.rndVelocity[2];
        PerpendicularOffset(d, a, b, offset);
        for (int k = 0; k < 3; ++k) v[k] = kind.velocityLen * offset[k] + kind.velocity[k];
      } else {
        for (int k = 0; k < 3; ++k) v[k] = D() * kind.rndVelocity[k] + kind.velocityLen * d[k] + kind.velocity[k];
      }
      // NX_VELOCITY_CHANGE sets the starting speed regardless of mass, so heavy and light models
      // leave equally fast.
      actor->addForce(NxVec3(v[0] * 0.01f, v[1] * 0.01f, v[2] * 0.01f), NX_VELOCITY_CHANGE, true);
      float w[3];
      for (int k = 0; k < 3; ++k) w[k] = D() * kind.rndAngularVelocity[k] * 0.01f;
      actor->addTorque(NxVec3(w[0], w[1], w[2]), NX_VELOCITY_CHANGE, true);
      // Scene gravity is switched off because ApplyForces applies the kind's own gravity, and only
      // for gravityLifeTime.
      actor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
      p->actor = actor;
      p->lifeTime = kind.lifeTime;
      p->emitterLifeTime = kind.emitterLifeTime;
      p->velocityLifeTime = kind.velocityLifeTime;
      p->age = 0.0f;
    }
  }
  m_particles.push_back(std::move(p));
}

// Releases the actor but leaves the record in m_particles; the caller must erase it. If the scene
// no longer exists, the pointer is simply forgotten.
void RigidEmittersFactory::DeleteParticle(RigidParticle& p) {
  if (p.actor) {
    Physics* world = GetPhysics();
    if (NxScene* scene = world ? world->scene() : nullptr) scene->releaseActor(*p.actor);
    p.actor = nullptr;
  }
  p.emitters.clear();
}

int RigidEmittersFactory::SpawnPending(RigidSpawnGroup& group) {
  int n = group.perStep;
  int count = 0;
  while (!group.pending.empty() && n > 0) {
    // The entry is passed by reference, so it may be popped only after the call. Taking from the
    // back spawns the group in reverse order of queueing.
    CreateParticle(group.pending.back());
    group.pending.pop_back();
    ++count;
    --n;
  }
  return count;
}

void RigidEmittersFactory::Step(float) {
  std::lock_guard<std::mutex> lock(m_lock);
  int spawned = 0;
  for (RigidSpawnGroup& g : m_groups) {
    if (g.pending.empty()) continue;
    // The limit is tested before a group, not within it. With a perStep of 8, two full groups
    // spawn 16 and the third waits for the next step.
    if (spawned > 10) break;
    spawned += SpawnPending(g);
  }
  // Dropping an empty group also frees its copy of the kind, which no pending particle refers to
  // any more.
  m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(),
                                [](const RigidSpawnGroup& g) { return g.pending.empty(); }),
                 m_groups.end());
  // A partition keeps the expired records intact behind the live ones, so their actors can still
  // be released. remove_if could leave moved-from, null pointers there.
  auto dead = std::stable_partition(m_particles.begin(), m_particles.end(),
                                    [](const std::unique_ptr<RigidParticle>& p) { return p->age < p->lifeTime; });
  for (auto it = dead; it != m_particles.end(); ++it) DeleteParticle(**it);
  m_particles.erase(dead, m_particles.end());
}

void RigidEmittersFactory::ApplyForces(float dt) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& p : m_particles) {
    p->age += dt;
    if (!p->actor) continue;
    // The age has already been advanced by dt, so with a throw time of 1 and steps of 0.5 the
    // force acts once, at age 0.5. As NX_FORCE its effect depends on the body's mass.
    if (p->age < p->throwLifeTime)
      p->actor->addForce(NxVec3(p->throwForce[0] * 0.01f, p->throwForce[1] * 0.01f, p->throwForce[2] * 0.01f),
                         NX_FORCE, true);
    // Applied as an acceleration, so mass does not matter. Unlike the throw force, the value is
    // used unscaled, in physics units.
    if (p->age < p->gravityLifeTime)
      p->actor->addForce(NxVec3(p->gravity[0], p->gravity[1], p->gravity[2]), NX_ACCELERATION, true);
  }
}

void RigidEmittersFactory::Draw(float) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& p : m_particles) {
    if (p->model == -1 || !p->actor) continue;
    const NxVec3 t = p->actor->getGlobalPosition() * 100.0f;
    const NxMat33 r = p->actor->getGlobalOrientation();
    NxMat34 pose;
    pose.M = r;
    // The matrix must hold the rotation alone, because the position is applied separately as the
    // last factor of the world matrix.
    pose.t = NxVec3(0, 0, 0);
    float rotation[16];
    pose.getColumnMajor44(rotation);
    const ModelRecord* m = GetModel(p->model);
    if (m) {
      D3DXMATRIX scaling, pivot, place;
      D3DXMatrixScaling(&scaling, p->scale[0], p->scale[1], p->scale[2]);
      D3DXMatrixTranslation(&pivot, -m->pivot[0], -m->pivot[1], -m->pivot[2]);
      D3DXMatrixTranslation(&place, t.x, t.y, t.z);
      // D3DX applies the factors from left to right: scale, shift by the pivot, rotate, then move
      // to the body's position. Another order would turn the model about a different point or
      // scale its offset.
      const D3DXMATRIX world = scaling * pivot * D3DXMATRIX(rotation) * place;
      ModelDrawRequest request(p->model, static_cast<const float*>(world));
      if (cv::deffered)
        ModelDrawList.push_back(request);
      else
        request.Draw();
    }
    // Emitters may stop before the body expires; the model is still drawn until Step removes the
    // particle.
    if (p->emitters.empty() || p->emitterLifeTime < p->age) continue;
    D3DXVECTOR3 trail(0, 1, 0);
    // While velocityLifeTime lasts the emitter follows the motion, and a body at rest gives a zero
    // vector. After that the fixed upward vector is used.
    if (p->velocityLifeTime >= p->age) {
      const NxVec3 v = p->actor->getLinearVelocity();
      const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      trail = len > 0.0f ? D3DXVECTOR3(v.x / len, v.y / len, v.z / len) : D3DXVECTOR3(0, 0, 0);
    }
    for (const int32_t index : p->emitters) {
      {
        EmitterAccess e(index);
        if (!e) continue;
        e->tintOn = 0;
        e->isFinished = 0;
        e->position = D3DXVECTOR3(t.x, t.y, t.z);
        // The sign is flipped so that the emission points backwards: moving along +x with a
        // directionLength of 3 gives (-3, 0, 0).
        e->direction = trail * -e->directionLength;
        e->isOn = 1;
        e->alwaysVisible = 1;
        e->alwaysOn = 1;
        e->spawnCountdown = 0;
      }
      // Particles made from the same slot share emitter instances, so each one must set the
      // position and refresh before the next overwrites it. The access above is closed first by
      // its own scope.
      RefreshEmitterInstance(index);
      // The instance is left marked finished between draws; the next particle that uses it clears
      // the flag again.
      if (EmitterAccess e{index}) e->isFinished = 1;
    }
  }
}

// Releases the bodies as well as the records, unlike the destructor. Queued groups are kept and go
// on spawning in later steps.
void RigidEmittersFactory::ClearParticles() {
  std::lock_guard<std::mutex> lock(m_lock);
  for (const auto& p : m_particles) DeleteParticle(*p);
  m_particles.clear();
}

size_t RigidEmittersFactory::KindCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_kinds.size();
}

// Hands out a copy, so the caller can read it without the lock and after ClearKinds.
bool RigidEmittersFactory::FindKind(const std::string& name, RigidEmitterKind& out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  const auto it = m_kinds.find(name);
  if (it == m_kinds.end()) return false;
  out = it->second;
  return true;
}

size_t RigidEmittersFactory::ParticleCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_particles.size();
}

size_t RigidEmittersFactory::PendingCount() const {
  std::lock_guard<std::mutex> lock(m_lock);
  size_t n = 0;
  for (const RigidSpawnGroup& g : m_groups) n += g.pending.size();
  return n;
}

// The count may change between ParticleCount and this call, hence the range check. The copy
// carries the raw actor pointer, which a later Step or ClearParticles may release.
bool RigidEmittersFactory::ParticleAt(size_t i, RigidParticle& out) const {
  std::lock_guard<std::mutex> lock(m_lock);
  if (i >= m_particles.size()) return false;
  out = *m_particles[i];
  return true;
}

namespace {
std::unique_ptr<RigidEmittersFactory> g_factory;
std::mutex g_factorySlotLock;
}  // namespace

// The slot lock guards only the pointer, not its use: the result is null before creation and must
// not be used after DestroyRigidEmittersFactory.
RigidEmittersFactory* GetRigidEmittersFactory() {
  std::lock_guard<std::mutex> lock(g_factorySlotLock);
  return g_factory.get();
}

void CreateRigidEmittersFactory() {
  std::lock_guard<std::mutex> lock(g_factorySlotLock);
  if (!g_factory) g_factory = std::make_unique<RigidEmittersFactory>();
}

void DestroyRigidEmittersFactory() {
  // Declared outside the locked block, so the factory's destructor runs after the slot lock is
  // released.
  std::unique_ptr<RigidEmittersFactory> gone;
  {
    std::lock_guard<std::mutex> lock(g_factorySlotLock);
    gone = std::move(g_factory);
  }
}

void LoadRigidEmitterSettings() {
  RigidEmittersFactory* factory = GetRigidEmittersFactory();
  if (!factory) return;
  std::vector<std::string> paths, names;
  if (ListFolder("scripts/particles", paths, names) <= 0) return;
  // Known names are skipped on load, so a reload must clear them first to pick up changes. This
  // happens only once the folder has listed something; otherwise the old kinds stay.
  factory->ClearKinds();
  for (const std::string& path : paths) factory->LoadSettingsFile(path);
}
