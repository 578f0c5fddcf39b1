// Rigid emitters: bursts of small physics bodies (debris, casings, chunks)
// thrown from a point, pushed and pulled for limited times, drawn with a
// model, optionally trailing particle emitters, and deleted when their life
// is over. Each kind is a section of a settings file under
// "scripts/particles", read at every level start.
//
// Threads: requests, Step and ApplyForces run in the game step (the game
// worker while it runs), Draw in the frame's entity draw on the main
// thread. Every entry point holds the factory's lock, so the step never
// deletes a particle the frame is drawing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NxActor;

struct RigidEmitterKind {
  std::map<uint8_t, int32_t> meshes;                 // slot -> model-table index
  std::map<uint8_t, std::vector<int32_t>> emitters;  // slot -> emitter instances
  std::string name;
  int32_t totalNum = 0;
  float lifeTime = 0.0f;
  float emitterLifeTime = 0.0f;
  float velocityLifeTime = 0.0f;
  float throwLifeTime = 0.0f;
  float gravityLifeTime = 3.402823466e+38f;
  float position[3] = {0, 0, 0};
  float velocity[3] = {0, 0, 0};
  float rndVelocity[3] = {0, 0, 0};
  float rndAngularVelocity[3] = {0, 0, 0};
  float gravity[3] = {0, 0, 0};
  float throwForce[3] = {0, 0, 0};
  float minScale[3] = {1, 1, 1};
  float maxScale[3] = {1, 1, 1};
  int32_t rndType = 0;
  float velocityLen = 1.0f;
  uint8_t collisionType = 0;
};

struct RigidParticle {
  NxActor* actor = nullptr;
  float gravity[3] = {0, 0, 0};
  float throwForce[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  std::vector<int32_t> emitters;
  int32_t model = -1;
  float lifeTime = 0.0f;
  float emitterLifeTime = 0.0f;
  float velocityLifeTime = 0.0f;
  float age = 0.0f;
  float throwLifeTime = 0.0f;
  float gravityLifeTime = 0.0f;
};

struct PendingRigidParticle {
  const RigidEmitterKind* kind = nullptr;  // points into the group's own copy
  std::vector<int32_t> emitters;
  int32_t model = -1;
  float position[3] = {0, 0, 0};
  float direction[3] = {0, 0, 0};
};

struct RigidSpawnGroup {
  std::shared_ptr<RigidEmitterKind> kind;  // the kind as it was at the request
  std::vector<PendingRigidParticle> pending;  // consumed from the back
  int32_t perStep = 5;
};

// The integer conversions of the settings files: the default unless
// IsNumberString accepts the text and the whole text converts (an unsigned
// or signed 32-bit number, or exactly one character whose code is the byte).
namespace rigidsettings {
uint32_t ParseUnsignedOr(const std::string& text, uint32_t defaultValue);
int32_t ParseIntOr(const std::string& text, int32_t defaultValue);
uint8_t ParseByteOr(const std::string& text, uint8_t defaultValue);
}  // namespace rigidsettings

class RigidEmittersFactory {
 public:
  RigidEmittersFactory();
  ~RigidEmittersFactory();
  RigidEmittersFactory(const RigidEmittersFactory&) = delete;
  RigidEmittersFactory& operator=(const RigidEmittersFactory&) = delete;

  // Reads one settings file and adds its kinds (the first file that
  // defines a name wins). A file that cannot be read adds nothing.
  void LoadSettingsFile(const std::string& path);
  // The same from a text in memory; `path` names the file in log rows.
  void LoadSettingsText(const std::string& path, const std::string& text);
  // Empties the kind table (the level start, before it reads the folder).
  void ClearKinds();

  // Queues a burst of the named kind at `position` towards `direction`;
  // nothing for an empty or unknown name.
  void CreateEmitter(const std::string& name, const float position[3], const float direction[3]);
  // One game step: spawns queued bodies (at most five per request and about
  // fifteen in all) and deletes the bodies whose life is over.
  void Step(float dt);
  // Before the physics step: ages the bodies and applies their forces.
  void ApplyForces(float dt);
  // Draws every body with its model and refreshes its trail emitters.
  void Draw(float dt);
  // Deletes every body (loading a saved game); queued groups and kinds stay.
  void ClearParticles();

  // Views for tests and the statistics (hold no reference past the call).
  size_t KindCount() const;
  bool FindKind(const std::string& name, RigidEmitterKind& out) const;
  size_t ParticleCount() const;
  size_t PendingCount() const;
  // A copy of particle `i` (its actor pointer included), false when out of range.
  bool ParticleAt(size_t i, RigidParticle& out) const;

 private:
  void CreateParticle(const PendingRigidParticle& p);
  void DeleteParticle(RigidParticle& p);
  int SpawnPending(RigidSpawnGroup& group);

  mutable std::mutex m_lock;
  std::map<std::string, RigidEmitterKind> m_kinds;
  std::vector<std::unique_ptr<RigidParticle>> m_particles;
  std::vector<RigidSpawnGroup> m_groups;
};

// The game's one factory (made by the game object's Init, deleted by its
// Release); null outside a running game.
RigidEmittersFactory* GetRigidEmittersFactory();
void CreateRigidEmittersFactory();
void DestroyRigidEmittersFactory();
// The level start: empties the kind table and reads every file of
// "scripts/particles"; a folder that cannot be listed keeps the old table.
void LoadRigidEmitterSettings();
