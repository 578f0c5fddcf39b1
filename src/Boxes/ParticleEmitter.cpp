/*
 * Lets scripts drive particle emitters by name. A global factory, which must be created first,
 * owns the emitters; each holds its own settings and the index of an entry in the shared instance
 * table. The script functions at the end mostly just change fields, and the factory's next update
 * copies those of an active emitter into its instance, which is then refreshed. An emitter leaves
 * either at once, through the factory's Remove, or after a delay once its time limit has passed.
 * Saving writes the fields to a Boost binary archive, and loading makes new instances for them.
 */
#include "Boxes/ParticleEmitter.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/split_free.hpp>
#include <cmath>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>

#include "LUA/LogMgr.h"
#include "core/ConfigFileWrite.h"
#include "persons/PersonTable.h"
#include "render/DynamicLights.h"
#include "render/EmitterInstances.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

// Shared by both directions: SaveName cuts a name to this length, so LoadName accepts whatever
// SaveName wrote.
constexpr uint32_t kMaxSavedName = 260;

// A name as a 32-bit length and its bytes; a longer stored length is refused.
template <class Archive>
void SaveName(Archive& ar, const std::string& s) {
  const uint32_t length = uint32_t(std::min<size_t>(s.size(), kMaxSavedName));
  ar << length;
  if (length) ar.save_binary(s.data(), length);
}
template <class Archive>
void LoadName(Archive& ar, std::string& s) {
  uint32_t length = 0;
  ar >> length;
  // Checked before the string is sized; a damaged length such as 0xFFFFFFFF would otherwise ask
  // for 4 GB.
  if (length > kMaxSavedName) throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception);
  s.assign(length, '\0');
  if (length) ar.load_binary(&s[0], length);
}

// The & operator writes on a saving archive and reads on a loading one, so one function serves
// both and the order x, y, z can't drift apart.
template <class Archive>
void Vec(Archive& ar, D3DXVECTOR3& v) {
  ar & v.x & v.y & v.z;
}

// The only owner of the factory. It is null until CreateParticleEmittersFactory and again after
// DestroyParticleEmittersFactory, so users test the pointer first.
std::unique_ptr<ParticleEmittersFactory> g_factory;

// A zero vector stays zero instead of being divided by its length; (0, 3, 4) gives (0, 0.6, 0.8).
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  const float l = D3DXVec3Length(&v);
  return l > 0.0f ? v / l : D3DXVECTOR3(0, 0, 0);
}

}  // namespace

namespace boost {
namespace serialization {

// The order and types of these fields are the file format. The load function below must read them
// in exactly this order, so a change here needs the same change there.
template <class Archive>
void save(Archive& ar, const ParticleEmitter& e, unsigned) {
  SaveName(ar, e.fileName);
  // Vec takes a reference that isn't const because it also loads. On a saving archive it only
  // reads the vector, so the cast changes nothing in e.
  ParticleEmitter& m = const_cast<ParticleEmitter&>(e);
  ar << e.instance << e.bindKind << e.bindIndex << e.isActive;
  Vec(ar, m.relativePosition);
  Vec(ar, m.relativeDirection);
  ar << e.particleSize;
  Vec(ar, m.volumeSize);
  ar << e.particleLifetime << e.onlyPositionUpdate << e.isRemoving << e.removeTimer << e.startAlpha << e.endAlpha;
  Vec(ar, m.globalPosition);
  ar << e.spareValue;
  Vec(ar, m.fileDirection);
  ar << e.autoUnbindTime << e.elapsed;
}

template <class Archive>
void load(Archive& ar, ParticleEmitter& e, unsigned) {
  LoadName(ar, e.fileName);
  // The saved instance index is read only to keep the layout; ParticleEmittersFactory::Load
  // replaces it, as it referred to the table of the earlier run.
  ar >> e.instance >> e.bindKind >> e.bindIndex >> e.isActive;
  Vec(ar, e.relativePosition);
  Vec(ar, e.relativeDirection);
  ar >> e.particleSize;
  Vec(ar, e.volumeSize);
  ar >> e.particleLifetime >> e.onlyPositionUpdate >> e.isRemoving >> e.removeTimer >> e.startAlpha >> e.endAlpha;
  Vec(ar, e.globalPosition);
  ar >> e.spareValue;
  Vec(ar, e.fileDirection);
  ar >> e.autoUnbindTime >> e.elapsed;
}

}  // namespace serialization
}  // namespace boost
// Makes Boost call the separate save and load functions above according to the archive's
// direction.
BOOST_SERIALIZATION_SPLIT_FREE(ParticleEmitter)

ParticleEmitter::ParticleEmitter(int32_t instanceIndex, int32_t kind, int32_t index, bool active)
    : instance(instanceIndex), bindKind(kind), bindIndex(index), isActive(active) {
  // Starts from the instance's own values. Update writes these fields back each time, so without
  // this copy the first update would replace the emitter file's look with the defaults.
  if (EmitterAccess e{instanceIndex}) {
    particleSize = e->sizeBase;
    // Alpha is the top byte of the colour: 0x80FFFFFF gives 128.
    startAlpha = float(e->colourStart >> 24);
    endAlpha = float(e->colourEnd >> 24);
    volumeSize = e->spawnVolume;
    particleLifetime = float(e->lifeTicksBase);
    fileDirection = e->direction;
  }
}

// Attaches to a row of NakModels (kind 1), WorldItemRecords (kind 2) or the person table (kind 3).
// Returns the index, or -1 with the old binding and active state kept. An empty person slot is
// accepted here; Update tests the slot itself.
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

// Begins the delayed removal: with isRemoving set, the factory stops calling Update on this
// emitter and counts removeTimer instead.
void ParticleEmitter::Unbind() {
  bindKind = -1;
  bindIndex = -1;
  isRemoving = true;
  if (EmitterAccess e{instance}) e->isFinished = 1;
}

void ParticleEmitter::Update(float dt) {
  if (!isActive) {
    // Switching off isn't final: the next active update clears isFinished again. Time doesn't
    // count meanwhile, as elapsed is raised only further down.
    if (EmitterAccess e{instance}) e->isFinished = 1;
    return;
  }
  elapsed += dt;
  // Zero means no time limit. With a limit of 4, the emitter goes on the first update that brings
  // elapsed above 4, not at exactly 4.
  if (autoUnbindTime != 0.0f && elapsed > autoUnbindTime) {
    Unbind();
    return;
  }
  // Used as they stand when no branch below applies: the global position, and the relative
  // direction taken as a world direction.
  D3DXVECTOR3 p = globalPosition, d = relativeDirection;
  // The index is tested again because the table can have changed since Bind, and a loaded
  // emitter's index never went through Bind at all.
  if (bindKind == 1 && bindIndex >= 0 && uint32_t(bindIndex) < NakModels.count &&
      size_t(bindIndex) < NakModels.rows.size()) {
    const D3DXMATRIX world(NakModels.rows[size_t(bindIndex)].worldMatrix);
    // The position takes the matrix's translation, the direction only its rotation and scale. With
    // onlyPositionUpdate the direction doesn't turn with the object.
    D3DXVec3TransformCoord(&p, &relativePosition, &world);
    if (!onlyPositionUpdate) D3DXVec3TransformNormal(&d, &relativeDirection, &world);
  } else if (bindKind == 3 && bindIndex >= 0 && bindIndex < kPersonTableSize && PersonTable[bindIndex]) {
    // The bound person's place and heading.
    const PersonRecord& person = *PersonTable[bindIndex];
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, person.heading);
    // The offset is first turned about the vertical axis, then moved to the person. With a heading
    // of a quarter turn (pi/2), offset (0, 0, 10) becomes (10, 0, 0), so a person at (100, 0, 50)
    // puts the emitter at (110, 0, 50).
    D3DXVec3TransformNormal(&p, &relativePosition, &turn);
    p += D3DXVECTOR3(person.position[0], person.position[1], person.position[2]);
    if (!onlyPositionUpdate) D3DXVec3TransformNormal(&d, &relativeDirection, &turn);
  }
  // What the light needs is copied into these locals, so that the instance access can end with the
  // inner block before the light is added and the instance refreshed.
  bool light = false;
  float lightAt[3] = {p.x, p.y, p.z}, radius = 0.0f;
  uint32_t colour = 0;
  {
    EmitterAccess e(instance);
    if (!e) return;
    e->isOn = 1;
    // Keeps the lower 24 colour bits and replaces the alpha byte: alpha 128 on 0x00FFFFFF gives
    // 0x80FFFFFF. The clamp matters because a loaded file can hold a value outside 0 to 255, which
    // the script setters would have limited.
    e->colourStart = (e->colourStart & 0x00FFFFFFu) | uint32_t(TruncateClamped(startAlpha, 0, 255)) << 24;
    e->sizeBase = particleSize;
    e->tintOn = 0;
    e->colourEnd = (e->colourEnd & 0x00FFFFFFu) | uint32_t(TruncateClamped(endAlpha, 0, 255)) << 24;
    e->spawnVolume = volumeSize;
    e->lifeTicksBase = uint32_t(TruncateClamped(particleLifetime, 0, UINT32_MAX));
    e->isFinished = 0;
    e->position = p;
    // Only the heading of d counts; the length comes from the instance. (0, 5, 0) with a
    // directionLength of 20 gives (0, 20, 0), and a zero direction gives zero.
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

// Runs live emitters and counts down those being removed. An erased entry takes the iterator that
// erase returns and skips the increment, so no neighbour is missed.
bool ParticleEmittersFactory::Update(float dt) {
  for (auto it = m_emitters.begin(); it != m_emitters.end();) {
    ParticleEmitter& e = *it->second;
    if (e.isRemoving) {
      // Tested before dt is added. From zero with dt 0.5, the 21st update brings the timer to 10.5
      // and the 22nd erases the entry; until then the instance is finished but still held.
      if (e.removeTimer > 10.0f) {
        if (EmitterAccess instance{e.instance}) instance->isReleased = 1;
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

// Frees the entries only. Unlike Remove, it doesn't mark their instances as released.
void ParticleEmittersFactory::Clear() { m_emitters.clear(); }

bool ParticleEmittersFactory::Create(const std::string& name, const std::string& fileName) {
  // Refused before an instance is made, so a name already in use costs no table entry and its
  // emitter stays as it is.
  if (name.empty() || fileName.empty() || m_emitters.count(name)) return false;
  const int32_t instance = CreateEmitterInstance(fileName.c_str(), false, true);
  if (instance == -1) {
    ENGINE_LOG(1, "don't create emitter [%s]", fileName.c_str());
    return false;
  }
  // A new emitter is unbound and inactive; it shows nothing until it is activated.
  auto e = std::make_unique<ParticleEmitter>(instance, -1, -1, false);
  e->fileName = fileName;
  m_emitters[name] = std::move(e);
  return true;
}

// The factory keeps ownership. The pointer is good only until the entry is erased, which Update,
// Remove, Clear and Load can all do, so look it up again rather than store it.
ParticleEmitter* ParticleEmittersFactory::Find(const std::string& name) {
  const auto it = m_emitters.find(name);
  return it == m_emitters.end() ? nullptr : it->second.get();
}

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

bool ParticleEmittersFactory::Save(std::ostream& out) const {
  try {
    boost::archive::binary_oarchive ar(out);
    const boost::serialization::collection_size_type count(m_emitters.size());
    ar << count;
    for (const auto& entry : m_emitters) {
      SaveName(ar, entry.first);
      const ParticleEmitter* e = entry.second.get();
      // Saved through a pointer, so that Boost creates the object itself when Load reads it back
      // into a raw pointer.
      ar << e;
    }
  } catch (const std::exception& x) {
    ENGINE_LOG(3, "particle emitters not saved: %s", x.what());
    return false;
  }
  return bool(out);
}

bool ParticleEmittersFactory::Load(std::istream& in) {
  // The old emitters go first, so a refused file leaves the factory empty, not as it was.
  Clear();
  // Read whole into memory, because the check of the count below needs to know how many bytes
  // remain.
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream stream(data);
  std::map<std::string, std::unique_ptr<ParticleEmitter>> loaded;
  try {
    boost::archive::binary_iarchive ar(stream);
    boost::serialization::collection_size_type count;
    ar >> count;
    // Each entry holds at least a name length and an emitter of 80 bytes.
    const std::streamoff at = stream.tellg();
    const size_t left = at < 0 ? 0 : data.size() - size_t(at);
    // 84 is the 4 byte name length plus the 80 bytes of an emitter. With 840 bytes left, a count
    // of 10 passes and 11 is refused before the loop starts.
    if (size_t(count) > left / 84) throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception);
    // Boost gives back the same address when the file refers to an object already read; two owners
    // of one address would free it twice.
    std::set<const ParticleEmitter*> seen;
    for (size_t i = 0; i < size_t(count); ++i) {
      std::string name;
      LoadName(ar, name);
      ParticleEmitter* raw = nullptr;
      ar >> raw;
      // Every entry owns its own emitter: a second reference to one already
      // read is refused.
      if (!raw || !seen.insert(raw).second)
        throw boost::archive::archive_exception(boost::archive::archive_exception::other_exception);
      loaded[name].reset(raw);
    }
  } catch (const std::exception& x) {
    ENGINE_LOG(3, "particle emitters not loaded: %s", x.what());
    return false;
  }
  // Entries move in only after the whole file was read. On an exception the local map frees those
  // it already held.
  m_emitters = std::move(loaded);
  for (auto& entry : m_emitters) {
    ParticleEmitter& e = *entry.second;
    // Made from the file name, while size, alpha and the other settings keep their saved values.
    // If this fails, the entry stays in the map under its name with instance -1.
    e.instance = CreateEmitterInstance(e.fileName.c_str(), false, true);
    if (e.instance == -1) ENGINE_LOG(1, "don't create emitter [%s]", e.fileName.c_str());
  }
  return true;
}

bool SaveParticleEmittersFile(const std::string& path) {
  ParticleEmittersFactory* factory = GetParticleEmittersFactory();
  if (!factory) return false;
  // Built in memory first, so a failed save doesn't touch the file at path.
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
    // A file that can't be opened ends like a refused one: no emitters from before remain.
    factory->Clear();
    ENGINE_LOG(3, "particle emitters: [%s] cannot be opened", path.c_str());
    return false;
  }
  return factory->Load(in);
}

ParticleEmittersFactory* GetParticleEmittersFactory() { return g_factory.get(); }

void CreateParticleEmittersFactory() {
  // A second call keeps the existing factory and its emitters.
  if (!g_factory) g_factory = std::make_unique<ParticleEmittersFactory>();
}

void DestroyParticleEmittersFactory() { g_factory.reset(); }

namespace pescript {

namespace {

// Gives null alike for a missing factory, an empty name and an unknown name, so the functions
// below need only one test.
ParticleEmitter* Named(const std::string& name) {
  ParticleEmittersFactory* f = GetParticleEmittersFactory();
  return f && !name.empty() ? f->Find(name) : nullptr;
}
float NotNegative(float v) { return v < 0.0f ? 0.0f : v; }
// Limits without rounding: 300 gives 255 and -5 gives 0, while a fraction stays until Update turns
// it into a byte.
float Alpha(float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); }

// Returns whether the emitter exists. If it doesn't, f isn't run, so the getters built on this
// leave their out argument unchanged.
template <class F>
bool With(const std::string& name, F f) {
  ParticleEmitter* e = Named(name);
  if (!e) return false;
  f(*e);
  return true;
}
// A missing emitter gives T(), which is 0 or false; the caller can't tell that from a real 0 or
// false.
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
bool BindToObject(const std::string& name, int32_t kind, int32_t index) {
  ParticleEmitter* e = Named(name);
  // Binding passes false for active, so it also switches a running emitter off; call Activate
  // after it.
  return e && e->Bind(kind, index, false) != -1;
}
// Goes further than ParticleEmitter::Unbind: the emitter is erased at once and its name is free
// for Create again.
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
bool GetDirection(const std::string& name, D3DXVECTOR3& out) {
  return With(name, [&](ParticleEmitter& e) { out = e.relativeDirection; });
}
bool SetDirection(const std::string& name, const D3DXVECTOR3& v) {
  return With(name, [&](ParticleEmitter& e) { e.relativeDirection = v; });
}
float GetAutoUnbindTime(const std::string& name) {
  return Read<float>(name, [](const ParticleEmitter& e) { return e.autoUnbindTime; });
}
bool SetAutoUnbindTime(const std::string& name, float v) {
  // A negative time becomes 0, which means no limit. The elapsed time isn't reset: after 6 active
  // seconds, setting 4 removes the emitter's binding on its next active update.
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
  // Names the zeros itself instead of using Read, whose T() needn't set a vector's components.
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
bool SetStartAlpha(const std::string& name, float v) {
  return With(name, [&](ParticleEmitter& e) { e.startAlpha = Alpha(v); });
}
bool SetEndAlpha(const std::string& name, float v) {
  return With(name, [&](ParticleEmitter& e) { e.endAlpha = Alpha(v); });
}

}  // namespace pescript
