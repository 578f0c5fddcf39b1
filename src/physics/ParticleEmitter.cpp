/*
 * Keeps named emitters in a map and copies their settings into engine emitter instances once per
 * step. Script calls look an emitter up by name and change only its fields; the instance sees them
 * at the next active update, which also works out position and direction from the binding.
 * Unbinding starts a countdown in the factory's update, while removal by name drops the emitter at
 * once. Saving writes the map through a Boost archive, and loading checks the whole file before
 * any emitter enters the factory. The factory must be created first, or the script and file calls
 * fail.
 */
#include "physics/ParticleEmitter.h"

#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <cmath>
#include <fstream>
#include <istream>
#include <ostream>
#include <set>
#include <sstream>

#include "base/log/LogMgr.h"
#include "base/files/ConfigFileWrite.h"
#include "base/files/CheckedArchive.h"
#include "persons/PersonTable.h"
#include "effects/DynamicLights.h"
#include "effects/particles/EmitterInstances.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

// Limits of a ".pesav" file: its size, and a name or file name's length.
constexpr std::size_t kMaxFileBytes = 16u << 20;
constexpr std::size_t kMaxSavedText = 1024;

// Serves both saving and loading, because the archive's & operator writes or reads depending on
// its type.
template <class Archive>
void Vec(Archive& ar, D3DXVECTOR3& v) {
  ar & v.x & v.y & v.z;
}

std::unique_ptr<ParticleEmittersFactory> g_factory;

// A zero vector stays zero instead of being divided by its length.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  const float l = D3DXVec3Length(&v);
  return l > 0.0f ? v / l : D3DXVECTOR3(0, 0, 0);
}

}  // namespace

namespace boost {
namespace serialization {

// The emitter's record: its file name, three 32-bit numbers, the active
// byte, 11 floats, two bytes, 12 floats (vectors as their three floats).
template <class Archive>
void serialize(Archive& ar, ParticleEmitter& e, unsigned) {
  // The order of these fields is the file layout, so moving, adding or dropping one makes existing
  // saves unreadable.
  ar & e.fileName;
  ar & e.instance & e.bindKind & e.bindIndex & e.isActive;
  Vec(ar, e.relativePosition);
  Vec(ar, e.relativeDirection);
  ar & e.particleSize;
  Vec(ar, e.volumeSize);
  ar & e.particleLifetime & e.onlyPositionUpdate & e.isRemoving & e.removeTimer & e.startAlpha & e.endAlpha;
  Vec(ar, e.globalPosition);
  ar & e.spareValue;
  Vec(ar, e.fileDirection);
  ar & e.autoUnbindTime & e.elapsed;
}

}  // namespace serialization
}  // namespace boost

// The instance's own values become the starting point for the script's settings, so an update
// without script changes writes the same values back. Alpha is the top byte of the colour:
// 0x80FFFFFF gives 128. Without an instance the member defaults stay.
ParticleEmitter::ParticleEmitter(int32_t instanceIndex, int32_t kind, int32_t index, bool active)
    : instance(instanceIndex), bindKind(kind), bindIndex(index), isActive(active) {
  if (EmitterAccess e{instanceIndex}) {
    particleSize = e->sizeBase;
    startAlpha = float(e->colourStart >> 24);
    endAlpha = float(e->colourEnd >> 24);
    volumeSize = e->spawnVolume;
    particleLifetime = float(e->lifeTicksBase);
    fileDirection = e->direction;
  }
}

// Everything is checked before the first field changes, so a refused call leaves the old binding
// and active flag alone.
int32_t ParticleEmitter::Bind(int32_t kind, int32_t index, bool active) {
  // Indices below zero are refused as well as those past the table.
  const bool accepted = index >= 0 && ((kind == 1 && uint32_t(index) < NakModels.count) ||
                                       (kind == 3 && index < kPersonTableSize) ||
                                       (kind == 2 && size_t(index) < WorldItemRecords.size()));
  if (!accepted) return -1;
  bindKind = kind;
  bindIndex = index;
  isActive = active;
  return index;
}

// Setting isRemoving hands the emitter over to the factory's countdown: from then on the factory
// no longer calls Update on it, so nothing clears the finished mark set here.
void ParticleEmitter::Unbind() {
  bindKind = -1;
  bindIndex = -1;
  isRemoving = true;
  if (EmitterAccess e{instance}) e->isFinished = 1;
}

void ParticleEmitter::Update(float dt) {
  // An inactive emitter marks its instance finished at every step. Its clock stands still
  // meanwhile, so the auto-unbind time counts active time only.
  if (!isActive) {
    if (EmitterAccess e{instance}) e->isFinished = 1;
    return;
  }
  elapsed += dt;
  // Zero means no time limit. With a limit of 5, the emitter is unbound in the first step that
  // takes elapsed above 5, and that step no longer writes to the instance.
  if (autoUnbindTime != 0.0f && elapsed > autoUnbindTime) {
    Unbind();
    return;
  }
  // These values hold for a free emitter, and also when the bound row or person is not there: the
  // global position, with the relative direction taken as a world direction.
  D3DXVECTOR3 p = globalPosition, d = relativeDirection;
  // The index is checked again here because a loaded emitter gets its binding from the file
  // without passing through Bind, and a table may have changed since the binding was made.
  if (bindKind == 1 && bindIndex >= 0 && uint32_t(bindIndex) < NakModels.count &&
      size_t(bindIndex) < NakModels.rows.size()) {
    const D3DXMATRIX world(NakModels.rows[size_t(bindIndex)].worldMatrix);
    // The position takes the matrix's translation as well, while the direction below takes only
    // its rotation and scale.
    D3DXVec3TransformCoord(&p, &relativePosition, &world);
    if (!onlyPositionUpdate) D3DXVec3TransformNormal(&d, &relativeDirection, &world);
  } else if (bindKind == 3 && bindIndex >= 0 && bindIndex < kPersonTableSize && PersonTable[bindIndex]) {
    // The bound person's place and heading.
    const PersonRecord& person = *PersonTable[bindIndex];
    // The offset turns with the person's heading before the position is added, so an emitter
    // placed to one side stays on that side as the person turns. An offset of (0, 2, 0) is
    // unaffected by the turn and lies 2 above the person's position.
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, person.heading);
    D3DXVec3TransformNormal(&p, &relativePosition, &turn);
    p += D3DXVECTOR3(person.position[0], person.position[1], person.position[2]);
    if (!onlyPositionUpdate) D3DXVec3TransformNormal(&d, &relativeDirection, &turn);
  }
  // The light's values are copied out here because the instance access ends with the block below,
  // before the light is added and the instance refreshed.
  bool light = false;
  float lightAt[3] = {p.x, p.y, p.z}, radius = 0.0f;
  uint32_t colour = 0;
  {
    EmitterAccess e(instance);
    if (!e) return;
    e->isOn = 1;
    // Only the top byte is replaced, so the colour from the emitter file survives. A start alpha
    // of 128 turns 0xFF102030 into 0x80102030.
    e->colourStart = (e->colourStart & 0x00FFFFFFu) | uint32_t(TruncateClamped(startAlpha, 0, 255)) << 24;
    e->sizeBase = particleSize;
    e->tintOn = 0;
    e->colourEnd = (e->colourEnd & 0x00FFFFFFu) | uint32_t(TruncateClamped(endAlpha, 0, 255)) << 24;
    e->spawnVolume = volumeSize;
    e->lifeTicksBase = uint32_t(TruncateClamped(particleLifetime, 0, UINT32_MAX));
    // Takes back the mark that inactive steps set, so an emitter that is activated again can go
    // on.
    e->isFinished = 0;
    e->position = p;
    // Script directions give only the heading; the length comes from the instance. A direction of
    // (0, 5, 0) therefore acts like (0, 1, 0).
    e->direction = Unit(d) * e->directionLength;
    if (e->lightOn) {
      light = true;
      radius = float(e->lightRadiusBase) + SymmetricTerm(float(e->lightRadiusVariance));
      colour = e->lightColour;
    }
  }
  if (light) AddDynamicLight(lightAt, radius, colour, 0, 0, 0.0f, 0.0f, nullptr, -1, 0.0f);
  RefreshEmitterInstance(instance);
}

ParticleEmittersFactory::ParticleEmittersFactory() { ENGINE_LOG(1, "Creating ParticleEmittersFactory"); }

ParticleEmittersFactory::~ParticleEmittersFactory() {
  ENGINE_LOG(1, "Destroying ParticleEmittersFactory");
  m_emitters.clear();
}

// Removing emitters only count time here, and the others update. The timer is tested before it
// grows: with steps of 0.5 it reaches 10.0 after 20 steps, 10.5 after 21, and the emitter is
// released and erased in the next one.
bool ParticleEmittersFactory::Update(float dt) {
  for (auto it = m_emitters.begin(); it != m_emitters.end();) {
    ParticleEmitter& e = *it->second;
    if (e.isRemoving) {
      if (e.removeTimer > 10.0f) {
        if (EmitterAccess instance{e.instance}) instance->isReleased = 1;
        // erase returns the following entry, so the continue skips the increment; otherwise one
        // emitter would be passed over.
        it = m_emitters.erase(it);
        continue;
      }
      e.removeTimer += dt;
    } else {
      e.Update(dt);
    }
    ++it;
  }
  return true;
}

void ParticleEmittersFactory::Clear() { m_emitters.clear(); }

bool ParticleEmittersFactory::Create(const std::string& name, const std::string& fileName) {
  // The name is checked before an instance is made, so a refused name takes none from the table.
  if (name.empty() || fileName.empty() || m_emitters.count(name)) return false;
  const int32_t instance = CreateEmitterInstance(fileName.c_str(), false, true);
  if (instance == -1) {
    ENGINE_LOG(1, "don't create emitter [%s]", fileName.c_str());
    return false;
  }
  // A new emitter starts free and inactive, so its instance is kept finished until a script
  // activates it.
  auto e = std::make_unique<ParticleEmitter>(instance, -1, -1, false);
  e->fileName = fileName;
  m_emitters[name] = std::move(e);
  return true;
}

ParticleEmitter* ParticleEmittersFactory::Find(const std::string& name) {
  const auto it = m_emitters.find(name);
  return it == m_emitters.end() ? nullptr : it->second.get();
}

// Unlike ParticleEmitter::Unbind alone, this skips the 10 second countdown, and the name can be
// used again right away. Pointers from Find to this emitter become invalid.
bool ParticleEmittersFactory::Remove(const std::string& name) {
  const auto it = m_emitters.find(name);
  if (it == m_emitters.end()) return false;
  it->second->Unbind();
  // The instance goes back to the table at once instead of staying finished
  // and held until the level start.
  if (EmitterAccess e{it->second->instance}) e->isReleased = 1;
  m_emitters.erase(it);
  return true;
}

namespace {

bool Finite(const D3DXVECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What a read emitter must hold: a file name and finite numbers.
bool Whole(const ParticleEmitter& e) {
  // The integers are not tested here: the instance index is replaced after loading, and Update
  // checks the binding against its tables.
  return !e.fileName.empty() && Finite(e.relativePosition) && Finite(e.relativeDirection) &&
         std::isfinite(e.particleSize) && Finite(e.volumeSize) && std::isfinite(e.particleLifetime) &&
         std::isfinite(e.removeTimer) && std::isfinite(e.startAlpha) && std::isfinite(e.endAlpha) &&
         Finite(e.globalPosition) && std::isfinite(e.spareValue) && Finite(e.fileDirection) &&
         std::isfinite(e.autoUnbindTime) && std::isfinite(e.elapsed);
}

}  // namespace

// The map as Boost writes a standard map: its count, then each name with a
// pointer to the emitter (class information and tracking on the first).
bool ParticleEmittersFactory::Save(std::ostream& out) const {
  try {
    boost::archive::binary_oarchive ar(out);
    // The archive gets plain pointers in place of the owning ones, which matches the map type that
    // Load reads. The view owns nothing, so its end deletes no emitter.
    std::map<std::string, const ParticleEmitter*> view;
    for (const auto& entry : m_emitters) view.emplace(entry.first, entry.second.get());
    const auto& map = view;
    ar << map;
  } catch (const std::exception& x) {
    ENGINE_LOG(3, "particle emitters not saved: %s", x.what());
    return false;
  }
  return bool(out);
}

// The factory is emptied first, and entries move into it only after every check has passed, so a
// refused file never leaves part of its emitters behind.
bool ParticleEmittersFactory::Load(std::istream& in) {
  Clear();
  // The buffer is declared before the archive that reads from it, so it is destroyed after it.
  // Both stand outside the try block so that the catch can still reach the objects the archive
  // made.
  std::stringbuf buffer(std::ios_base::in);
  std::unique_ptr<CheckedBinaryIArchive> ar;
  std::map<std::string, ParticleEmitter*> loaded;
  try {
    const std::string bytes = ReadSaveFileBytes(in, kMaxFileBytes);
    buffer.str(bytes);
    ArchiveLimits limits;
    limits.maxText = kMaxSavedText;
    limits.maxClassId = 2;  // the map, its entries, the emitter (the one class read through pointers)
    limits.trackedPointersOnly = true;
    ar = std::make_unique<CheckedBinaryIArchive>(buffer, bytes.size(), limits);
    *ar >> loaded;
    // Each entry owns an emitter of its own, and every emitter read is one
    // entry's.
    std::set<const ParticleEmitter*> seen;
    // Two entries with the same pointer would later give one emitter two owners and delete it
    // twice, hence the set of pointers already seen.
    for (const auto& entry : loaded) {
      if (entry.first.empty()) throw SaveFileError("emitter without a name");
      if (!entry.second || !seen.insert(entry.second).second) throw SaveFileError("emitter missing or shared");
      if (!Whole(*entry.second)) throw SaveFileError("emitter without a file name or with a number out of range");
    }
    // With distinct pointers in the map, equal counts mean that no emitter was read without an
    // owner. Three made objects for two entries are refused.
    if (ar->Objects().MadeObjects().size() != loaded.size()) throw SaveFileError("emitter outside the map");
  } catch (const std::exception& x) {
    // Until the loop below, the read emitters are plain pointers that nobody owns, so the archive
    // has to delete them. It is still null when reading the bytes failed.
    if (ar) ar->Objects().DeleteMade();
    ENGINE_LOG(3, "particle emitters not loaded: %s", x.what());
    return false;
  }
  for (auto& entry : loaded) {
    ParticleEmitter* e = entry.second;
    // Ownership passes to the factory here.
    m_emitters[entry.first].reset(e);
    // The stored instance index is not used: each emitter gets a new one.
    e->instance = CreateEmitterInstance(e->fileName.c_str(), false, true);
    // The emitter stays in the map under its name even without an instance, whereas Create refuses
    // such a file.
    if (e->instance == -1) ENGINE_LOG(1, "don't create emitter [%s]", e->fileName.c_str());
  }
  return true;
}

bool SaveParticleEmittersFile(const std::string& path) {
  ParticleEmittersFactory* factory = GetParticleEmittersFactory();
  if (!factory) return false;
  // The archive is built in memory first, so a failed save does not touch the file already on
  // disk.
  std::ostringstream out;
  if (!factory->Save(out)) return false;
  const std::string bytes = out.str();
  if (!WriteFileReplacing(path, bytes.data(), bytes.size(), nullptr)) {
    ENGINE_LOG(3, "particle emitters: [%s] not written", path.c_str());
    return false;
  }
  return true;
}

bool LoadParticleEmittersFile(const std::string& path) {
  ParticleEmittersFactory* factory = GetParticleEmittersFactory();
  if (!factory) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Load, which would otherwise empty the factory, is not reached on this path.
    factory->Clear();
    ENGINE_LOG(3, "particle emitters: [%s] cannot be opened", path.c_str());
    return false;
  }
  if (factory->Load(in)) return true;
  ENGINE_LOG(3, "particle emitters: [%s] refused", path.c_str());
  return false;
}

ParticleEmittersFactory* GetParticleEmittersFactory() { return g_factory.get(); }

void CreateParticleEmittersFactory() {
  if (!g_factory) g_factory = std::make_unique<ParticleEmittersFactory>();
}

void DestroyParticleEmittersFactory() { g_factory.reset(); }

namespace pescript {

namespace {

// The shared lookup of the script functions; null covers a missing factory, an empty name and an
// unknown name alike.
ParticleEmitter* Named(const std::string& name) {
  ParticleEmittersFactory* f = GetParticleEmittersFactory();
  return f && !name.empty() ? f->Find(name) : nullptr;
}
float NotNegative(float v) { return v < 0.0f ? 0.0f : v; }
float Alpha(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

// Runs the change only on an emitter that exists, so on failure an output argument keeps its old
// value.
template <class F>
bool With(const std::string& name, F f) {
  ParticleEmitter* e = Named(name);
  if (!e) return false;
  f(*e);
  return true;
}
// Falls back to a value-initialized T, which is 0 or false for the types used here.
template <class T, class F>
T Read(const std::string& name, F f) {
  const ParticleEmitter* e = Named(name);
  return e ? f(*e) : T();
}

}  // namespace

bool Create(const std::string& name, const std::string& fileName) {
  ParticleEmittersFactory* f = GetParticleEmittersFactory();
  return f && f->Create(name, fileName);
}
// Binding passes false for the active flag, so it also switches a running emitter off; a script
// has to activate it after binding.
bool BindToObject(const std::string& name, int32_t kind, int32_t index) {
  ParticleEmitter* e = Named(name);
  return e && e->Bind(kind, index, false) != -1;
}
bool Unbind(const std::string& name) {
  ParticleEmittersFactory* f = GetParticleEmittersFactory();
  return f && !name.empty() && f->Remove(name);
}
bool Activate(const std::string& name, bool flag) {
  return With(name, [&](ParticleEmitter& e) { e.isActive = flag; });
}
bool IsActive(const std::string& name) {
  return Read<bool>(name, [](const ParticleEmitter& e) { return e.isActive; });
}
bool SetOnlyPositionUpdate(const std::string& name, bool flag) {
  return With(name, [&](ParticleEmitter& e) { e.onlyPositionUpdate = flag; });
}
bool GetRelativePosition(const std::string& name, D3DXVECTOR3& out) {
  return With(name, [&](ParticleEmitter& e) { out = e.relativePosition; });
}
bool SetRelativePosition(const std::string& name, const D3DXVECTOR3& v) {
  return With(name, [&](ParticleEmitter& e) { e.relativePosition = v; });
}
bool GetGlobalPosition(const std::string& name, D3DXVECTOR3& out) {
  return With(name, [&](ParticleEmitter& e) { out = e.globalPosition; });
}
bool SetGlobalPosition(const std::string& name, const D3DXVECTOR3& v) {
  return With(name, [&](ParticleEmitter& e) { e.globalPosition = v; });
}
// Gives the direction set by script, or its default of straight up, not the one taken from the
// emitter file.
bool GetDirection(const std::string& name, D3DXVECTOR3& out) {
  return With(name, [&](ParticleEmitter& e) { out = e.relativeDirection; });
}
bool SetDirection(const std::string& name, const D3DXVECTOR3& v) {
  return With(name, [&](ParticleEmitter& e) { e.relativeDirection = v; });
}
float GetAutoUnbindTime(const std::string& name) {
  return Read<float>(name, [](const ParticleEmitter& e) { return e.autoUnbindTime; });
}
// A negative time becomes 0, which turns the limit off. Elapsed time is not reset: a limit of 5
// set after 8 active seconds unbinds the emitter at its next active update.
bool SetAutoUnbindTime(const std::string& name, float v) {
  return With(name, [&](ParticleEmitter& e) { e.autoUnbindTime = NotNegative(v); });
}
float GetSize(const std::string& name) {
  return Read<float>(name, [](const ParticleEmitter& e) { return e.particleSize; });
}
bool SetSize(const std::string& name, float v) {
  return With(name, [&](ParticleEmitter& e) { e.particleSize = NotNegative(v); });
}
float GetLifeTime(const std::string& name) {
  return Read<float>(name, [](const ParticleEmitter& e) { return e.particleLifetime; });
}
bool SetLifeTime(const std::string& name, float v) {
  return With(name, [&](ParticleEmitter& e) { e.particleLifetime = NotNegative(v); });
}
D3DXVECTOR3 GetVolumeSize(const std::string& name) {
  const ParticleEmitter* e = Named(name);
  return e ? e->volumeSize : D3DXVECTOR3(0, 0, 0);
}
bool SetVolumeSize(const std::string& name, const D3DXVECTOR3& v) {
  return With(name, [&](ParticleEmitter& e) { e.volumeSize = v; });
}
float GetStartAlpha(const std::string& name) {
  return Read<float>(name, [](const ParticleEmitter& e) { return e.startAlpha; });
}
float GetEndAlpha(const std::string& name) {
  return Read<float>(name, [](const ParticleEmitter& e) { return e.endAlpha; });
}
// Out-of-range values are clamped when set, so the getter returns the clamped one: 300 reads back
// as 255.
bool SetStartAlpha(const std::string& name, float v) {
  return With(name, [&](ParticleEmitter& e) { e.startAlpha = Alpha(v); });
}
bool SetEndAlpha(const std::string& name, float v) {
  return With(name, [&](ParticleEmitter& e) { e.endAlpha = Alpha(v); });
}

}  // namespace pescript
