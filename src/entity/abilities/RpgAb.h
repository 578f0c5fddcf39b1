// Ability slot 0 of every entity: the character sheet, 123 numbered
// parameters (each a CVar in four forms) with their defaults, set by key from
// the description's "RpgAb" section; the measured light level smoothed each
// step, the battle flag, the weapon override and the dead test.
#pragma once

#include <map>
#include <string>

#include "entity/Entity.h"
#include "base/files/XmlCVar.h"

constexpr int kRpgParamCount = 123;
enum RpgParam : int {
  kRpgLightModulate = 0,
  kRpgLightIncr = 1,
  kRpgFoundCorpse = 2,
  kRpgInteractivePerson = 3,
  kRpgRagdollLifeTime = 58,
  kRpgHP = 76,
  kRpgMaxHP = 77,
};

class CRpgAb : public CAbility {
 public:
  CRpgAb();

  void Init() override { battle = false; }
  void Update() override;
  void LoadFromXml(const XmlNode* node) override;
  void Serialize(EntityArchive& ar) override;
  void ReadParams(const XmlNode* node);

  void SetParamFloat(int number, float x) { params[number].SetFloat(x); }
  void SetParamInt(int number, int32_t n) { params[number].SetInt(n); }
  void SetParamBool(int number, bool b) { params[number].SetBool(b); }
  void SetParamString(int number, const std::string& s) { params[number].SetFromString(s); }
  const CVar& Param(int number) const { return params[number]; }

  bool IsDead() const { return params[kRpgHP].floatValue <= 0.0f; }
  void SetLightLevel(float x);
  float GetLightLevel() const { return lightLevel; }
  const std::string& GetWeaponName() const;
  void SetWeaponOverride(const std::string& text) { weaponOverride = text; }

  float lightLevel = 1.0f;
  bool battle = false;
  std::string weaponOverride;
  CVar params[kRpgParamCount];
};

// Parameter key to number (121 keys), filled once at start-up.
std::map<std::string, int>& RpgParamTable();
void InitRpgParamNames();
