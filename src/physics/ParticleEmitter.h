// Script particle emitters: level scripts create particle effects by a name
// of their choice. The factory keeps the named emitters; each owns one
// temporary emitter instance (effects/particles/EmitterInstances.h) and pushes its
// script-controlled settings into it every game step: position (free, or
// relative to a level object, an item or a person), direction, particle
// size, lifetime, spawn volume, start and end alpha. An unbound emitter
// finishes its instance and is removed 10 seconds later. The factory is an
// updatable object of the game, cleared at every level start, and saved with
// the game (".pesav", a Boost binary archive).
//
// The script functions ("createPEmitter", "bindPEToObject", ...) are
// registered by the Lua runtime, which calls the operations below.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "core/EntityRegistries.h"
#include "base/winapi/d3dx_math.h"

class ParticleEmitter {
 public:
  ParticleEmitter() = default;
  // Takes its settings from the instance (size, alphas, volume, life, direction).
  ParticleEmitter(int32_t instance, int32_t bindKind, int32_t bindIndex, bool active);

  // Accepts kind 1 (level object), 2 (world item) or 3 (person) with an index
  // inside that table; the index, or -1 (nothing changes).
  int32_t Bind(int32_t kind, int32_t index, bool active);
  // Free again, removing, its instance finished.
  void Unbind();
  void Update(float dt);

  std::string fileName;
  int32_t instance = -1;
  int32_t bindKind = -1;
  int32_t bindIndex = -1;
  bool isActive = false;
  D3DXVECTOR3 relativePosition{0, 0, 0};
  D3DXVECTOR3 relativeDirection{0, 1, 0};
  float particleSize = 0.0f;
  D3DXVECTOR3 volumeSize{0, 0, 0};
  float particleLifetime = 0.0f;
  bool onlyPositionUpdate = false;
  bool isRemoving = false;
  float removeTimer = 0.0f;
  float startAlpha = 0.0f;
  float endAlpha = 0.0f;
  D3DXVECTOR3 globalPosition{0, 0, 0};
  float spareValue = 0.0f;
  D3DXVECTOR3 fileDirection{0, 0, 0};
  float autoUnbindTime = 0.0f;
  float elapsed = 0.0f;
};

class ParticleEmittersFactory : public UpdatableEntity {
 public:
  ParticleEmittersFactory();
  ~ParticleEmittersFactory() override;

  bool Update(float dt) override;
  void Clear();
  // ".pesav": false (and a log row) when the stream cannot be written or read;
  // a refused file leaves the factory empty.
  bool Save(std::ostream& out) const;
  bool Load(std::istream& in);

  // "createPEmitter": false for an empty or used name, or an emitter file
  // that does not load ("don't create emitter [%s]").
  bool Create(const std::string& name, const std::string& fileName);
  // The named emitter, or null (an empty name too).
  ParticleEmitter* Find(const std::string& name);
  // "unbindPE": unbinds, releases the instance and removes the emitter at once.
  bool Remove(const std::string& name);

  const std::map<std::string, std::unique_ptr<ParticleEmitter>>& emitters() const { return m_emitters; }

 private:
  std::map<std::string, std::unique_ptr<ParticleEmitter>> m_emitters;
};

// What the script functions do, for the Lua runtime to register under their
// names ("createPEmitter", "bindPEToObject", "unbindPE", "activatePE",
// "isPEActive", "setOnlyPosUpdate", "get/setPERelPos", "get/setPEGlobalPos",
// "get/setPEDir", "get/setPEAutoUnbindTime", "get/setPSize",
// "get/setPLifeTime", "get/setPEVolumeSize", "get/setPStartAlpha",
// "get/setPEndAlpha"). An unknown or empty name (or no factory) fails: false,
// 0 or a zero vector, without effect. Negative sizes, lifetimes and unbind
// times become 0; alphas are kept within 0..255.
namespace pescript {
bool Create(const std::string& name, const std::string& fileName);
bool BindToObject(const std::string& name, int32_t kind, int32_t index);
bool Unbind(const std::string& name);
bool Activate(const std::string& name, bool flag);
bool IsActive(const std::string& name);
bool SetOnlyPositionUpdate(const std::string& name, bool flag);
bool GetRelativePosition(const std::string& name, D3DXVECTOR3& out);
bool SetRelativePosition(const std::string& name, const D3DXVECTOR3& v);
bool GetGlobalPosition(const std::string& name, D3DXVECTOR3& out);
bool SetGlobalPosition(const std::string& name, const D3DXVECTOR3& v);
bool GetDirection(const std::string& name, D3DXVECTOR3& out);
bool SetDirection(const std::string& name, const D3DXVECTOR3& v);
float GetAutoUnbindTime(const std::string& name);
bool SetAutoUnbindTime(const std::string& name, float v);
float GetSize(const std::string& name);
bool SetSize(const std::string& name, float v);
float GetLifeTime(const std::string& name);
bool SetLifeTime(const std::string& name, float v);
D3DXVECTOR3 GetVolumeSize(const std::string& name);
bool SetVolumeSize(const std::string& name, const D3DXVECTOR3& v);
float GetStartAlpha(const std::string& name);
float GetEndAlpha(const std::string& name);
bool SetStartAlpha(const std::string& name, float v);
bool SetEndAlpha(const std::string& name, float v);
}  // namespace pescript

// The ".pesav" file of a saved game slot, for the saved-game code: written
// to a temporary file and renamed over the old one; a missing or damaged
// file is logged and leaves the factory empty. False when there is no
// factory or the file could not be written or read.
bool SaveParticleEmittersFile(const std::string& path);
bool LoadParticleEmittersFile(const std::string& path);

// The game's factory (made by the game object's initialisation), or null.
ParticleEmittersFactory* GetParticleEmittersFactory();
void CreateParticleEmittersFactory();
void DestroyParticleEmittersFactory();
