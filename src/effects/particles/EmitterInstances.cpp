/*
 * Creates particle emitters from files, steps them and frees them, all in one table of slots. A
 * load parses the file into a record, lets InitEmitterInstance derive the run-time fields and
 * stores the record under the index the caller keeps. The frame pass and the single refresh share
 * StepInstance, which runs the on/off periods, light, texture animation and spawning. One
 * recursive lock guards the table during these steps; lights and voice changes are queued
 * meanwhile and flushed after it is released.
 */
#include "effects/particles/EmitterInstances.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "base/files/ResourceManager.h"
#include "base/log/StartupLog.h"
#include "device/FrameClock.h"
#include "device/DeviceObjects.h"
#include "effects/DynamicLights.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "device/CameraState.h"
#include "effects/particles/FireTable.h"
#include "effects/particles/ParticleSimulation.h"
#include "device/TextureTables.h"
#include "sound/VoiceTable.h"
#include "sound/VoiceTable.h"

std::unique_ptr<EmitterInstance> EmitterInstanceTable[kEmitterTableSize];
// One past the highest slot in use, not a number of live emitters: slots below it can be empty.
uint32_t EmitterCount = 0;
// Slots from this index up are the run-time emitters that SwitchOffRunTimeEmitters turns off.
uint32_t LevelEmitterCount = 0;

// Recursive, so a thread already holding it, for instance through an EmitterAccess, can call the
// functions here that lock again.
std::recursive_mutex& EmitterTableLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Takes no lock itself; the pointer is good only while the caller keeps the slot from being freed.
EmitterInstance* GetEmitterInstance(int32_t index) {
  if (index < 0 || index >= kEmitterTableSize) return nullptr;
  return EmitterInstanceTable[index].get();
}

// The lock stays held as long as the access object lives, but is let go at once when the slot is
// empty.
EmitterAccess::EmitterAccess(int32_t index) : lock_(EmitterTableLock()) {
  instance_ = GetEmitterInstance(index);
  if (!instance_) lock_.unlock();
}

// The difference of two draws spreads evenly around zero. The factor is half of 1/32767, so a
// difference of 32767 gives v / 2.
float SymmetricTerm(float v) {
  const int a = EngineRand();
  const int b = EngineRand();
  return float(a - b) * 0.000015259255f * v;
}

// A draw of 32767 gives v and a draw of 0 gives 0, so the term spans the full v on one side.
float OneSidedTerm(float v) { return float(EngineRand()) * 0.000030518509f * v; }

namespace {

// Lights and voice changes the steps ask for, handed on once the table's
// lock is let go (the light queue and the voices have locks of their own).
struct EmitterEffects {
  struct Light {
    float position[3];
    float radius;
    uint32_t colour;
  };
  struct Voice {
    int32_t voice;
    uint8_t active;
    // Nonzero when the position is to be applied; a voice being switched off leaves it 0.
    uint8_t place;
    float position[3];
  };
  std::vector<Light> lights;
  std::vector<Voice> voices;

  // Call it only after the table's lock is released. Clearing the lists at the end keeps a later
  // flush from repeating these requests.
  void Flush() {
    for (const Light& l : lights) AddDynamicLight(l.position, l.radius, l.colour, 0, 0, 0.0f, 0.0f, nullptr, -1, 0.0f);
    for (const Voice& v : voices) {
      if (SoundVoice* voice = GetSoundVoice(v.voice)) voice->Active = v.active;
      if (v.place) SetVoicePosition(v.voice, v.position);
    }
    lights.clear();
    voices.clear();
  }
};

// One queue per thread, so filling it needs no lock and threads never flush each other's requests.
EmitterEffects& PendingEffects() {
  thread_local EmitterEffects effects;
  return effects;
}

bool NameUsable(const char* name) { return name && std::strlen(name) >= 4; }

// Gives one spelling per file, so "Fx\Smoke.emt" and "fx/smoke.emt" match when a pooled instance
// is looked for.
std::string LowerName(const char* name) {
  std::string s(name);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  return s;
}

// The file's bytes through the resource manager; false when it cannot be opened.
bool ReadEmitterFileBytes(const char* name, std::vector<uint8_t>& out) {
  ResourceManager* rm = GetResourceManager();
  if (!rm) return false;
  ResourceFile* f = rm->Open(name);
  if (!f) return false;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(f->GetBuffer());
  // Copied out because the file is closed before the caller parses the bytes.
  out.assign(data, data + f->GetSize());
  ResourceManager::Close(f);
  return true;
}

bool AlphaUsingKind(uint8_t kind) {
  return kind == 2 || kind == 5 || kind == 7 || kind == 9 || kind == 10 || kind == 11 || kind == 12;
}

float ParticleStartAngle() { return cv::hal_emt ? 3.1415927f : 0.0f; }

// Steps 3 to 6 of a refresh (frame = false) or of the per-frame pass.
void StepInstance(EmitterInstance& e, int32_t index, bool frame, EmitterEffects& fx) {
  // The caller holds the table's lock. An instance in its off period returns early, so its light,
  // animation and spawn countdown stand still.
  const float ticks = ParticleFrameTicks();
  if (!e.alwaysOn) {
    const float step = frame ? ticks : 1.0f;
    if (e.isEmitting) {
      if (e.soundVoice != -1 && e.soundOn) {
        EmitterEffects::Voice v{e.soundVoice, 1, 1, {}};
        // The sound sways around the emitter: a phase of 0 puts it at the position, a sine of 1 a
        // full amplitude away.
        for (int k = 0; k < 3; ++k) v.position[k] = e.position[k] + std::sin(e.sweepPhase[k]) * e.sweepAmplitude[k];
        fx.voices.push_back(v);
      }
      e.onOffCountdown -= step;
      if (e.onOffCountdown <= 0.0f) {
        e.isEmitting = 0;
        e.onOffCountdown = float(e.offTicksBase) + SymmetricTerm(e.offTicksVariance);
        // No off time means the emitter never comes back, since both callers skip finished
        // instances. The rest of this step still runs, so a last spawn is possible.
        if (e.offTicksBase == 0) e.isFinished = 1;
        if (frame && e.singleOnPeriod) e.isFinished = 1;
      }
    } else {
      if (e.soundVoice != -1) fx.voices.push_back({e.soundVoice, 0, 0, {}});
      e.onOffCountdown -= step;
      if (e.onOffCountdown <= 0.0f) {
        e.isEmitting = 1;
        e.onOffCountdown = float(e.onTicksBase) + SymmetricTerm(e.onTicksVariance);
        // Otherwise the unseen test below could suppress the new on period.
        if (frame) e.isUnseen = 0;
      }
      // Spawning begins with the next step, even when the instance has just been switched on.
      return;
    }
  }
  // Comes after the on/off part, so the periods of an unseen emitter keep running while its light
  // and spawns stop.
  if (frame && e.isUnseen && SceneClock.load() - double(e.unseenSince) > 5.0) return;
  if (e.lightOn) {
    EmitterEffects::Light l{{e.position.x, e.position.y, e.position.z},
                            float(e.lightRadiusBase) + SymmetricTerm(float(e.lightRadiusVariance)),
                            e.lightColour};
    fx.lights.push_back(l);
  }
  const int32_t frames = ModelTextureFrames(e.textureSlot);
  if (frames > 1 && e.animateTexture) {
    e.textureFrame += e.textureFrameRate * ticks;
    if (e.textureFrame >= float(frames)) {
      // The excess is dropped: with 8 frames, 8.4 restarts at 0, not 0.4.
      e.textureFrame = 0.0f;
      if (e.oneShot) {
        e.isFinished = 1;
        e.isOn = 0;
        for (Particle& p : e.particles) p.life = 0;
        return;
      }
    }
  }
  e.spawnCountdown -= ticks;
  if (e.spawnCountdown <= 0.0f) {
    if (e.particleAxis.x == 0.0f && e.particleAxis.y == 0.0f && e.particleAxis.z == 0.0f)
      e.particleAxis = D3DXVECTOR3(0, 1, 0);
    // In the frame pass an owner-driven instance only restarts its countdown; its particles come
    // from RefreshEmitterInstance.
    if (!frame || !e.ownerDriven) {
      // A spawn into a full array does nothing, so more spawns than the
      // array holds are never run.
      uint32_t from = 0;
      for (uint32_t k = 0; k < e.particlesPerSpawn && from != kSpawnFull; ++k) from = SpawnParticleFrom(index, from);
    }
    // Set anew rather than added to, so a long frame brings one batch, not several.
    e.spawnCountdown = float(e.spawnIntervalBase) + OneSidedTerm(e.spawnIntervalVariance);
  }
}

// A fresh record as a load starts it: zero, then the fields the loader sets
// before the read.
std::unique_ptr<EmitterInstance> NewRecord() {
  auto e = std::make_unique<EmitterInstance>();
  e->textureSlot = 0;
  e->soundVoice = 0;
  e->softDistance = kEmitterDefaultSoftDistance;
  return e;
}

}  // namespace

// Needs the local box that InitEmitterInstance saves. With position y 10 and a local box from -1
// to 3, the world box runs from 9 to 13, centre 11, half extent 2.
void PlaceEmitterBox(EmitterInstance& e) {
  e.boxMin = e.position + e.localBoxMin;
  e.boxMax = e.position + e.localBoxMax;
  e.boxCentre = (e.boxMin + e.boxMax) * 0.5f;
  e.boxHalfExtents = (e.boxMax - e.boxMin) * 0.5f;
}

// Runs once after each parse, while boxMin and boxMax still hold the file's local box. False means
// the particle array could not be allocated.
bool InitEmitterInstance(EmitterInstance& e, uint32_t textureFormat, float startAngle) {
  e.textureSlot = CreateMdlTexture(e.textureName, 0, 0.0f, 0, D3DFORMAT(textureFormat));
  e.liveCount = 0;
  e.spawnedSinceDraw = 0;
  // Counts stored in a file never index the particle array.
  e.drawCount = 0;
  e.vertexBytes = 0;
  e.particles.clear();
  e.hasParticles = false;
  try {
    e.particles.resize(e.maxParticles);
    e.hasParticles = true;
  } catch (const std::bad_alloc&) {
    e.particles.clear();
    return false;
  }
  for (Particle& p : e.particles) {
    p.life = 0;
    p.angle = startAngle;
  }
  e.soundOn = 0;
  // Replaces the 0 from NewRecord, which StepInstance would take for a real voice.
  e.soundVoice = -1;
  e.directionLength = D3DXVec3Length(&e.direction);
  // Saved now because PlaceEmitterBox later overwrites boxMin and boxMax with world values.
  e.localBoxMin = e.boxMin;
  e.localBoxMax = e.boxMax;
  const D3DXVECTOR3 diagonal = e.boxMax - e.boxMin;
  // Half the diagonal: a box of 2 x 4 x 4 has diagonal 6 and radius 3.
  e.radius = D3DXVec3Length(&diagonal) * 0.5f;
  e.boxCentre = (e.boxMin + e.boxMax) * 0.5f;
  e.boxHalfExtents = diagonal * 0.5f;
  if (e.heatHaze && AlphaUsingKind(e.kind)) e.kindUsesAlpha = 1;
  return true;
}

namespace {

// CreateEmitterInstance with the file's bytes kept in `bytes` across calls:
// the file is read at the first call that needs it (read tells whether it was).
int32_t CreateInstanceFrom(const char* fileName, bool pooled, bool temporary, std::vector<uint8_t>& bytes,
                           bool& read) {
  // Held through the file read and parse, so the chosen slot cannot be taken by another thread.
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  int32_t slot = -1;
  for (uint32_t i = 0; i < EmitterCount; ++i) {
    EmitterInstance* e = EmitterInstanceTable[i].get();
    if (!e) {
      slot = int32_t(i);
      break;
    }
    // A pooled request takes over a released pooled instance of the same
    // file only, so the caller gets the effect it named.
    if (pooled && e->isReleased && e->isPooled && e->sourceFile == LowerName(fileName)) {
      // No file is read here; apart from these two flags the record stays as its last user left
      // it.
      e->isReleased = 0;
      e->isTemporary = temporary ? 1 : 0;
      return int32_t(i);
    }
  }
  if (slot == -1) {
    if (EmitterCount >= uint32_t(kEmitterTableSize)) {
      WriteStartupLog("AddBloodParticle NumSmokes>4096");
      WriteStartupLog(fileName);
      return -1;
    }
    slot = int32_t(EmitterCount);
  }
  if (!read) {
    if (!ReadEmitterFileBytes(fileName, bytes)) return -1;
    read = true;
  }
  std::unique_ptr<EmitterInstance> e = NewRecord();
  e->isPooled = pooled ? 1 : 0;
  e->isReleased = 0;
  e->isTemporary = temporary ? 1 : 0;
  e->sourceFile = LowerName(fileName);
  if (ParseEmitterFile(bytes.data(), bytes.size(), fileName, *e) >= EmitterFileResult::kTruncated) return -1;
  // The caller's pool flags hold, not the run-time bytes stored in the file.
  e->isPooled = pooled ? 1 : 0;
  e->isReleased = 0;
  // Counted only once the parse has succeeded, so a failed load leaves the table as it was.
  if (uint32_t(slot) == EmitterCount) ++EmitterCount;
  const bool made = InitEmitterInstance(*e, D3DFMT_DXT5, ParticleStartAngle());
  // A new instance starts off whatever the file stored; the steps skip it until isOn is set.
  e->isOn = 0;
  EmitterInstanceTable[slot] = std::move(e);
  return made ? slot : -1;
}

}  // namespace

int32_t CreateEmitterInstance(const char* fileName, bool pooled, bool temporary) {
  int32_t index = -1;
  CreateEmitterInstances(fileName, pooled, temporary, &index, 1);
  return index;
}

void CreateEmitterInstances(const char* fileName, bool pooled, bool temporary, int32_t* out, int count) {
  // Filled first, so an unusable name still leaves each entry a valid "none".
  for (int i = 0; i < count; ++i) out[i] = -1;
  if (!NameUsable(fileName)) return;
  std::vector<uint8_t> bytes;
  bool read = false;
  for (int i = 0; i < count; ++i) out[i] = CreateInstanceFrom(fileName, pooled, temporary, bytes, read);
}

// Unlike CreateEmitterInstance, this searches the whole table and takes the first empty or
// released slot, whichever file that slot held before.
int32_t LoadEmitterInstance(const char* fileName) {
  if (!NameUsable(fileName)) return -1;
  std::vector<uint8_t> bytes;
  if (!ReadEmitterFileBytes(fileName, bytes)) return -1;
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  int32_t slot = -1;
  for (int32_t i = 0; i < kEmitterTableSize; ++i) {
    if (!EmitterInstanceTable[i] || EmitterInstanceTable[i]->isReleased) {
      slot = i;
      break;
    }
  }
  if (slot == -1) return -1;
  std::unique_ptr<EmitterInstance>& cell = EmitterInstanceTable[slot];
  const bool fresh = !cell;
  // A released record is moved out and reused, which leaves the cell empty until one of the moves
  // below puts it back.
  std::unique_ptr<EmitterInstance> e = fresh ? NewRecord() : std::move(cell);
  e->softDistance = kEmitterDefaultSoftDistance;
  e->particles.clear();
  e->hasParticles = false;
  if (ParseEmitterFile(bytes.data(), bytes.size(), fileName, *e) >= EmitterFileResult::kTruncated) {
    if (!fresh) cell = std::move(e);  // stays released, without particles
    return -1;
  }
  e->isReleased = 0;
  e->sourceFile = LowerName(fileName);
  const bool made = InitEmitterInstance(*e, D3DFMT_DXT5, 0.0f);
  // Keeps the slot inside the range the frame pass walks: slot 9 with a count of 5 raises the
  // count to 10.
  if (EmitterCount < uint32_t(slot) + 1) EmitterCount = uint32_t(slot) + 1;
  e->position = D3DXVECTOR3(0, 0, 0);
  e->isPooled = 1;
  e->isOn = 0;
  cell = std::move(e);
  return made ? slot : -1;
}

// The box follows the position even for an instance that is off, released or finished; only the
// step is skipped for those.
void RefreshEmitterInstance(int32_t index) {
  EmitterEffects& fx = PendingEffects();
  {
    std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
    EmitterInstance* e = GetEmitterInstance(index);
    if (!e) return;
    PlaceEmitterBox(*e);
    if (!e->isOn || e->isReleased || e->isFinished) return;
    StepInstance(*e, index, false, fx);
  }
  fx.Flush();
}

// Shifting both corners with the position keeps the world box equal to position plus local box
// without a refresh.
void MoveEmitterBy(int32_t index, const float step[3]) {
  EmitterAccess e(index);
  if (!e) return;
  const D3DXVECTOR3 d(step[0], step[1], step[2]);
  e->position += d;
  e->boxMin += d;
  e->boxMax += d;
}

void UpdateEmitterInstances() {
  // Skipping other passes keeps the countdowns from advancing more than once per frame.
  if (!cv::checksmoke || !MainPassFlag) return;
  EmitterEffects& fx = PendingEffects();
  {
    std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
    for (uint32_t i = 0; i < EmitterCount && i < uint32_t(kEmitterTableSize); ++i) {
      EmitterInstance* e = EmitterInstanceTable[i].get();
      if (!e || !e->isOn || e->isReleased || e->isFinished) continue;
      StepInstance(*e, int32_t(i), true, fx);
    }
  }
  fx.Flush();
}

// EmitterCount stays, so the remaining indices keep their meaning; CreateInstanceFrom fills the
// gaps later.
void FreeTemporaryEmitterInstances() {
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  for (uint32_t i = 0; i < EmitterCount && i < uint32_t(kEmitterTableSize); ++i)
    if (EmitterInstanceTable[i] && EmitterInstanceTable[i]->isTemporary) EmitterInstanceTable[i].reset();
}

// The records stay in their slots with their particles; only stepping stops.
void SwitchOffRunTimeEmitters() {
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  for (uint32_t i = LevelEmitterCount; i < EmitterCount && i < uint32_t(kEmitterTableSize); ++i)
    if (EmitterInstanceTable[i]) EmitterInstanceTable[i]->isOn = 0;
}

void FreeLevelEmitterInstances() {
  FreeTemporaryEmitterInstances();
  SwitchOffRunTimeEmitters();
}

// Indices handed out earlier mean nothing after this, as new loads start again from slot 0.
void ClearEmitterInstanceTable() {
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  for (auto& e : EmitterInstanceTable) e.reset();
  EmitterCount = 0;
  LevelEmitterCount = 0;
}
