// The particle emitter instances: one global table of 4096 slots, each empty
// or owning one EmitterInstance (effects/particles/EmitterRecord.h) loaded from an
// emitter file. Owners create an instance by file name, keep its index (-1
// for none), move it by writing `position` and `direction`, switch it with
// `isOn` and call RefreshEmitterInstance after each move; the frame steps
// every instance (UpdateEmitterInstances), simulates the particles
// (effects/particles/ParticleSimulation.h) and draws them (effects/particles/ParticleDrawing.h).
//
// Threads: the game worker creates and moves instances while the main
// thread steps and draws them. Every operation here holds the table's lock
// (EmitterTableLock); a caller that writes an instance's fields holds it
// too, through EmitterAccess, so the hand-over between the threads is
// defined. Lights and sounds the instances start are handed on after the
// lock is let go, so no other subsystem's lock is ever taken under it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "effects/particles/EmitterRecord.h"

constexpr int kEmitterTableSize = 4096;

extern std::unique_ptr<EmitterInstance> EmitterInstanceTable[kEmitterTableSize];
// High-water count: every pass visits slots 0 .. EmitterCount - 1.
extern uint32_t EmitterCount;
// Instances the level's scene file made (slots 0 .. LevelEmitterCount - 1).
extern uint32_t LevelEmitterCount;

// The table's lock (recursive: the operations call each other).
std::recursive_mutex& EmitterTableLock();

// An instance with the table locked for as long as the access lives; null
// (and unlocked) for an index out of range or an empty slot.
class EmitterAccess {
 public:
  explicit EmitterAccess(int32_t index);
  EmitterInstance* operator->() const { return instance_; }
  EmitterInstance& operator*() const { return *instance_; }
  explicit operator bool() const { return instance_ != nullptr; }
  EmitterInstance* get() const { return instance_; }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  EmitterInstance* instance_ = nullptr;
};

// The instance in a slot, or null. Callers on another thread than the
// frame's hold EmitterTableLock (or use EmitterAccess).
EmitterInstance* GetEmitterInstance(int32_t index);

// Creates or reuses an instance from an emitter file; its index or -1. A
// pooled request takes over a released pooled instance (whatever file it was
// loaded from) without reading the file.
int32_t CreateEmitterInstance(const char* fileName, bool pooled, bool temporary);
// count instances of one emitter file as CreateEmitterInstance makes them one
// after another, the file read once for all; out gets each index or -1.
void CreateEmitterInstances(const char* fileName, bool pooled, bool temporary, int32_t* out, int count);
// Loads an emitter file into the first empty or released slot; index or -1.
int32_t LoadEmitterInstance(const char* fileName);
// Recomputes the world box from `position`; when the instance is active,
// runs one step of its timers, light, sound, texture cycle and emission.
// Called without an EmitterAccess held (its lights go to the light queue
// after the table's lock is let go).
void RefreshEmitterInstance(int32_t index);
// Moves an instance, its position and both corners of its world box, by step.
void MoveEmitterBy(int32_t index, const float step[3]);
// The per-frame emission pass over the table ("checksmoke", main view only).
void UpdateEmitterInstances();
// Frees every temporary instance (level start); EmitterCount stays.
void FreeTemporaryEmitterInstances();
// Level start: switches off every instance at LevelEmitterCount or above.
void SwitchOffRunTimeEmitters();
// Level start: frees the temporary instances and switches off every
// instance the scene file did not make.
void FreeLevelEmitterInstances();
// Level load: frees every instance; both counts 0.
void ClearEmitterInstanceTable();

// Common set-up after a record was read: texture (in the given format),
// particle array (each particle's angle = startAngle), sound off, direction
// length, local box, radius, alpha flag. False when the particle array could
// not be made (the instance stays without one).
bool InitEmitterInstance(EmitterInstance& e, uint32_t textureFormat, float startAngle);
// The world box of an instance from its position and local box.
void PlaceEmitterBox(EmitterInstance& e);

// Random terms of the emitter code: (rand() - rand()) x 0.5/32767 x v, and
// rand() x 1/32767 x v.
float SymmetricTerm(float v);
float OneSidedTerm(float v);

