// Explosions: a blast front that grows from a point for a short lifetime.
// Each game step it finds the shapes in the band of its front, damages level
// objects, persons and the player by their distance from the centre and pushes bodies
// away; it plays its sounds and starts its particle effects once. The types
// come from "scripts/Explosions/settings.xml".
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NxShape;

struct ExplosionType {
  float maxHpDamage = 0.0f;  // damage per second at the centre
  float maxImpulse = 0.0f;   // impulse per second
  float scaleSpeed = 0.0f;   // growth of the front radius, engine units per second
  float lifeTime = 0.0f;     // seconds
  float frontSize = 0.0f;    // thickness of the front, engine units
  std::vector<std::string> sounds;
  std::vector<std::string> physXParticles;
  std::vector<std::string> emitters;
};

class CExplosion {
 public:
  CExplosion(const float position[3], const std::string& typeName);
  virtual ~CExplosion() = default;
  virtual void Update(float step) = 0;
  virtual bool IsFinished() const = 0;
  virtual void OnShapesFound(NxShape* const* shapes, unsigned count) = 0;

  float position[3];
  float maxHpDamage = 0.0f;
  float maxImpulse = 0.0f;
  float scaleSpeed = 0.0f;
  float remainingLife = 0.0f;
  float frontSize = 0.0f;
  std::vector<std::string> sounds;
  std::vector<std::string> physXParticles;
  std::vector<std::string> emitters;
  float lifeTime = 0.0f;
  bool soundsStarted = false;
  bool effectsSpawned = false;
  // False for a type name the settings do not hold: every number is 0 and
  // the explosion does nothing and finishes at its first update.
  bool known = false;

  // The damage a point takes in a step of this length (engine units).
  float DamageAt(const float point[3], float step) const;
};

class CSphericalExplosion : public CExplosion {
 public:
  CSphericalExplosion(const float position[3], const std::string& typeName);
  void Update(float step) override;
  bool IsFinished() const override { return remainingLife <= 0.0f; }
  void OnShapesFound(NxShape* const*, unsigned) override {}

  bool playerPass = true;
  float frontRadius = 1.0f;
  bool personsPass = true;
  bool levelObjectsPass = true;
  bool bodiesPass = true;
};

class ExplosionManager {
 public:
  // Reads the types from the settings file.
  ExplosionManager();
  // Reads the types from a settings text (tests and tools).
  explicit ExplosionManager(const std::string& settingsText);
  const ExplosionType* FindType(const std::string& name) const;
  void Add(CExplosion* explosion);
  // One game step of every active explosion, then the finished ones go.
  void Update();
  size_t ActiveCount() const { return m_active.size(); }
  const std::list<std::unique_ptr<CExplosion>>& Active() const { return m_active; }
  // Logs an unknown type name once per manager; true the first time.
  bool NoteUnknownType(const std::string& name);

 private:
  void LoadTypes(class XmlNode* root);
  std::list<std::unique_ptr<CExplosion>> m_active;
  std::map<std::string, std::unique_ptr<ExplosionType>> m_types;
  std::vector<std::string> m_unknownLogged;
};

// The manager, created (and its settings read) on first use.
ExplosionManager* GetExplosionManager();
// The manager when one exists, else null.
ExplosionManager* ExistingExplosionManager();
// The game step's call: the manager (when one exists: without one there is
// nothing to run) updates.
void RunExplosions();
// Deletes every explosion, every type and the manager.
void DestroyExplosionManager();
// Replaces the manager with one made from a settings text (tests).
void SetExplosionManagerFromText(const std::string& settingsText);
// The script function: a spherical explosion of the type at the point.
void addSphericalExplosion(const float position[3], const char* typeName);
