/*
 * Holds the defaults of the numbered parameters, lets a description override them by key, and
 * answers for light, weapon name and debug labels. A row's place in the default table is its
 * parameter number, so the table, the key map and the RpgParam constants have to stay in step.
 * InitRpgParamNames must fill the key map before a description is loaded, or ReadParams matches
 * nothing. The constructor writes defaults first, LoadFromXml overwrites some of them, and Update
 * then moves the light parameter step by step toward the level last given to SetLightLevel.
 */
#include "entity/abilities/RpgAb.h"

#include <cfloat>
#include <cmath>

#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/InventoryAb.h"
#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"
#include "base/math/MathUtil.h"
#include "base/files/XmlTree.h"
#include "world/LevelText.h"

namespace {

// Selects the setter the constructor uses for a default. kPlain calls none, so the CVar stays as
// its own constructor left it.
enum Form { kFloat, kInt, kBool, kText, kPlain };
// One row per parameter. The number and bool forms read value, while kText reads only text, which
// must not be null there because it is turned into a std::string.
struct ParamDefault {
  const char* key;  // null: no key
  Form form;
  // A double holds the int and float defaults alike; the constructor casts it to the form's type,
  // and for kBool anything but 0 is true.
  double value;
  const char* text;
};
// Serves as "no limit" in the table. ReadParams writes the same number for a negative ragdoll life
// time.
constexpr double kMax = FLT_MAX;

// The parameters in number order with the setter form of their default.
const ParamDefault kParams[kRpgParamCount] = {
    {nullptr, kFloat, 1.0, nullptr},  // 0 LightModulate
    {"LightIncr", kFloat, 2.0, nullptr},
    {nullptr, kBool, 0, nullptr},  // 2 FoundCorpse
    {"InteractivePerson", kInt, 0, nullptr},
    {"InteractiveAnimation", kText, 0, ""},
    {"InteractiveText", kInt, -1, nullptr},
    {"InteractiveCursorName", kText, 0, "default"},
    {"ActionAddAngle", kInt, 0, nullptr},
    {"Ammo", kPlain, 0, nullptr},
    {"CC_CapRadius", kFloat, 0.3, nullptr},
    {"CC_CapHeight", kFloat, 0.5, nullptr},  // 10
    {"CC_SlopeLimit", kFloat, 45, nullptr},
    {"CC_SkinWidth", kFloat, 0.2, nullptr},
    {"CC_StepOffset", kFloat, 0.3, nullptr},
    {"CC_HeightOverSurface", kFloat, 0, nullptr},
    {"CC_CanPersonPush", kBool, 1, nullptr},
    {"CC_NoCollidablePerson", kBool, 0, nullptr},
    {"CC_NoClipPerson", kBool, 0, nullptr},
    {"CC_NoGravity", kBool, 0, nullptr},
    {"PL_FwdSpeed", kFloat, 10, nullptr},
    {"PL_BkwSpeed", kFloat, 6, nullptr},  // 20
    {"PL_StrafeSpeed", kFloat, 10, nullptr},
    {"PL_JumpVelocity", kFloat, 10, nullptr},
    {"PL_WaterSpeed", kFloat, 1, nullptr},
    {"PL_JumpGravity", kFloat, -50, nullptr},
    {"PL_ResizeHeight", kFloat, 0.25, nullptr},
    {"PL_FwdSpeedRun", kFloat, 15, nullptr},
    {"PL_BkwSpeedRun", kFloat, 8, nullptr},
    {"PL_StrafeSpeedRun", kFloat, 15, nullptr},
    {"PL_FwdSpeedSneak", kFloat, 6, nullptr},
    {"PL_BkwSpeedSneak", kFloat, 3, nullptr},  // 30
    {"PL_StrafeSpeedSneak", kFloat, 6, nullptr},
    {"PL_FwdSpeedCrouch", kFloat, 6, nullptr},
    {"PL_BkwSpeedCrouch", kFloat, 3, nullptr},
    {"PL_StrafeSpeedCrouch", kFloat, 6, nullptr},
    {"PL_FwdSpeedLadder", kFloat, 6, nullptr},
    {"PL_BkwSpeedLadder", kFloat, 3, nullptr},
    {"PL_StrafeSpeedLadder", kFloat, 6, nullptr},
    {"PL_FwdSpeedSlowMode", kFloat, 1, nullptr},
    {"PL_BkwSpeedSlowMode", kFloat, 0.5, nullptr},
    {"PL_StrafeSpeedSlowMode", kFloat, 0.5, nullptr},  // 40
    {"PL_JumpVelocitySlowMode", kFloat, 10, nullptr},
    {"PL_JumpGravitySlowMode", kFloat, -10, nullptr},
    {"PL_MinCarryMass", kFloat, 20, nullptr},
    {"PL_MaxCarryMass", kFloat, 50, nullptr},
    {"PL_MaxThrowForce", kFloat, 300, nullptr},
    {"PL_MaxThrowForceTime", kFloat, 3, nullptr},
    {"PL_AsphyxiateDistance", kFloat, 3000, nullptr},
    {"PL_SlowMoLifeLimit", kFloat, 15, nullptr},
    {"PL_PersonSlowMoParam", kFloat, 0.6, nullptr},
    {"PL_BulletSlowMoParam", kFloat, 0.3, nullptr},  // 50
    {"PL_SlowMoParam", kFloat, 1, nullptr},
    {"PL_StaminaDecSpeed", kFloat, 1, nullptr},
    {"PL_StaminaIncSpeed", kFloat, 1, nullptr},
    {"PL_HealthIncDelay", kFloat, 2.5, nullptr},
    {"PL_HealthIncSpeed", kFloat, 2.5, nullptr},
    {"PH_PushForce", kFloat, 500, nullptr},
    {"PH_PressForce", kFloat, 500, nullptr},
    {"RagdollLifeTime", kFloat, kMax, nullptr},
    {"AliveAfterFall", kBool, 0, nullptr},
    {"LieTime", kFloat, kMax, nullptr},  // 60
    {"RagdollMixSpeed", kFloat, 0.01, nullptr},
    {"AnimSufferDamage", kFloat, kMax, nullptr},
    {"ShootCriticalDamage", kFloat, kMax, nullptr},
    {"FatalityThreshold", kInt, 30, nullptr},
    {"BoomCriticalDamage", kFloat, kMax, nullptr},
    {"CollideCriticalDamage", kFloat, kMax, nullptr},
    {"DropWeapon", kBool, 1, nullptr},
    {"DoorLeftExitPath", kInt, -1, nullptr},
    {"DoorRightExitPath", kInt, -1, nullptr},
    {"AttackDistance", kInt, 25, nullptr},  // 70
    {"SearchDistance", kInt, 40, nullptr},
    {"EvadeDistance", kInt, 0, nullptr},
    {"HideDistance", kInt, 12, nullptr},
    {"CoverDistance", kInt, 12, nullptr},
    {"EnemySpotedDistance", kInt, 40, nullptr},
    {"HP", kInt, 100, nullptr},
    {"maxHP", kInt, 100, nullptr},
    {"Stamina", kInt, 100, nullptr},
    {"maxStamina", kInt, 100, nullptr},
    {"Armor", kInt, 100, nullptr},  // 80
    {"maxArmor", kInt, 100, nullptr},
    {"WayPointGroup", kInt, 0, nullptr},
    {"Combustible", kInt, 0, nullptr},
    {"Robot_LookAtAngle", kInt, 90, nullptr},
    {"Robot_MenuCode", kInt, 123, nullptr},
    {"Robot_WarningMessage", kInt, 1, nullptr},
    {"Robot_DefaultState", kInt, 0, nullptr},
    {"Robot_DefaultWPGroup", kText, 0, ""},
    {"Robot_Group1", kInt, 1, nullptr},
    {"Robot_Group2", kInt, 2, nullptr},  // 90
    {"Helicopter_BrokenParts", kText, 0, ""},
    {"Helicopter_Boom", kText, 0, ""},
    {"APF_PathDistanceMin", kInt, 3, nullptr},
    {"APF_PathDistanceMax", kInt, 30, nullptr},
    {"APF_OptimalDistance", kInt, 5, nullptr},
    {"APF_OptimalFactor", kInt, 1, nullptr},
    {"APF_WebRange", kInt, 20, nullptr},
    {"WPF_PathDistanceMin", kInt, 4, nullptr},
    {"WPF_PathDistanceMax", kInt, 20, nullptr},
    {"WPF_WanderDistance", kInt, 20, nullptr},  // 100
    {"WPF_WebRange", kInt, 20, nullptr},
    {"SPF_PathDistanceMin", kInt, 1, nullptr},
    {"SPF_PathDistanceMax", kInt, 30, nullptr},
    {"SPF_WebRange", kInt, 20, nullptr},
    {"HPF_PathDistanceMin", kInt, 1, nullptr},
    {"HPF_PathDistanceMax", kInt, 30, nullptr},
    {"HPF_WebRange", kInt, 20, nullptr},
    {"BT_AttackTime", kFloat, 5, nullptr},
    {"BT_MoveTimer", kFloat, 5, nullptr},
    {"SPINE_Factor", kFloat, 500, nullptr},  // 110
    {"SPINE_Optimal", kFloat, 500, nullptr},
    {"NPC_BlockProb", kFloat, 50, nullptr},
    {"NPC_BloodType", kInt, 0, nullptr},
    {"NPC_CloseUnit", kInt, 1, nullptr},
    {"NPC_WanderTime", kFloat, 60, nullptr},
    {"NPC_AimFake", kInt, 0, nullptr},
    {"NPC_Bet", kInt, 1, nullptr},
    {"TRAIL_Start", kInt, 0, nullptr},
    {"TRAIL_End", kInt, 100, nullptr},
    {"LinkDoorToDoor", kInt, -1, nullptr},  // 120
    {"PL_FonarikDistance", kFloat, 5, nullptr},
    {"PL_HitSoundRad", kFloat, 5, nullptr},
};

}  // namespace

// The map is a local static, so it is built on the first call whichever source file makes it. The
// reference lets InitRpgParamNames fill the same map that ReadParams searches.
std::map<std::string, int>& RpgParamTable() {
  static std::map<std::string, int> table;
  return table;
}

// Rows 0 and 2 have no key and are left out, so a description cannot set them. emplace keeps an
// existing entry: running this twice changes nothing, and a key entered twice in the table would
// stay with its lower number.
void InitRpgParamNames() {
  for (int i = 0; i < kRpgParamCount; ++i)
    if (kParams[i].key) RpgParamTable().emplace(kParams[i].key, i);
}

// Gives each parameter its default and its "Rpg::" name. For example, row 76 has key "HP", form
// kInt and value 100, so it gets SetParamInt(76, 100) and the name "Rpg::HP".
CRpgAb::CRpgAb() {
  name = "CRpgAb";
  for (int i = 0; i < kRpgParamCount; ++i) {
    const ParamDefault& d = kParams[i];
    switch (d.form) {
      case kFloat: SetParamFloat(i, float(d.value)); break;
      case kInt: SetParamInt(i, int32_t(d.value)); break;
      case kBool: SetParamBool(i, d.value != 0); break;
      case kText: SetParamString(i, d.text); break;
      case kPlain: break;
    }
    // Parameter 8 keeps the empty default name.
    if (d.key && i != 8) params[i].name = std::string("Rpg::") + d.key;
  }
  // These two rows have no key, so the loop above could not build their names.
  params[kRpgLightModulate].name = "Rpg::LightModulate";
  params[kRpgFoundCorpse].name = "Rpg::FoundCorpse";
}

// Reads the attributes of this node, then descends into its children. Element names play no part,
// so parameters may be grouped under any tags. When a key occurs more than once, the value read
// last wins, which means a child's attribute overrides its parent's. The node must not be null.
void CRpgAb::ReadParams(const XmlNode* node) {
  const std::map<std::string, int>& table = RpgParamTable();
  for (int i = 0; i < node->GetAttributeCount(); ++i) {
    const XmlAttribute* a = node->GetAttribute(i);
    const auto it = table.find(a->GetName());
    // An attribute that is no parameter key is passed over without a message.
    if (it == table.end()) continue;
    // The text goes through SetFromString for every parameter, whatever form its default had. The
    // life time test below relies on this call having refreshed floatValue: "-1" is read as -1 and
    // then replaced by FLT_MAX.
    SetParamString(it->second, a->GetValue());
    // A negative ragdoll life time means for ever.
    if (it->second == kRpgRagdollLifeTime && params[kRpgRagdollLifeTime].floatValue < 0.0f)
      SetParamFloat(kRpgRagdollLifeTime, FLT_MAX);
  }
  for (int i = 0; i < node->GetChildCount(); ++i) ReadParams(node->GetChild(i));
}

// Without a node or an "RpgAb" section the constructor's defaults stay in force.
void CRpgAb::LoadFromXml(const XmlNode* node) {
  const XmlNode* section = node ? node->FindChild("RpgAb") : nullptr;
  if (!section) return;
  // Has to precede the interactive test, since the section is what can switch that parameter on;
  // its default is 0.
  ReadParams(section);
  // An interactive person stands still and has no character controller.
  if (params[kRpgInteractivePerson].boolValue && owner) {
    owner->DeleteAbility(kMoverSlot);
    owner->DeleteAbility(kMoverPostUpdateSlot);
  }
}

// Stores only the goal; Update brings the parameter to it gradually. Levels under the cutoff count
// as full darkness: with a cutoff of 0.2, 0.1 becomes 0 while 0.2 itself is kept.
void CRpgAb::SetLightLevel(float x) { lightLevel = x < LevelSettings.lightCutoff ? 0.0f : x; }

// The override wins over the item in hand, and "nowpn" is the answer when there is neither. The
// fallback is static because a reference is returned and must outlive the call. A caller that
// keeps the name should copy it, as the reference may point at weaponOverride, which
// SetWeaponOverride changes.
const std::string& CRpgAb::GetWeaponName() const {
  static const std::string kNoWeapon = "nowpn";
  if (!weaponOverride.empty()) return weaponOverride;
  // The weapon in hand: the inventory's current item.
  auto* inventory = owner ? owner->Ability<CInventoryAb>(kInventorySlot) : nullptr;
  if (const InventoryItem* item = inventory ? inventory->GetCurrentItem() : nullptr) return item->name;
  return kNoWeapon;
}

// An inactive ability draws no labels and also stops adjusting the light.
void CRpgAb::Update() {
  if (!active) return;
  // The three labels can be shown together, so each has its own height above the entity: 250, 200
  // and 180.
  if (owner && (cv::aidebug || cv::draw_hp || cv::draw_name)) {
    const D3DXVECTOR3& p = owner->GetPosition();
    if (cv::aidebug) {
      const CBehaviorAb* behavior = owner->Ability<CBehaviorAb>(kBehaviorSlot);
      // The suffix " (f)" marks an entity whose behaviour ability is locked.
      const std::string text = behavior && behavior->locked ? GetWeaponName() + " (f)" : GetWeaponName();
      DrawScriptText2(text, D3DXVECTOR3(p.x, p.y + 250.0f, p.z), Vec3ToColor(D3DXVECTOR3(0.5f, 0.5f, 0.0f)), 1);
    }
    if (cv::draw_hp) {
      char text[128];
      // Even two values of FLT_MAX fit: each prints as 39 digits, a point and 6 decimals, so the
      // text takes 95 characters of the 128.
      std::snprintf(text, sizeof text, "%f / %f", double(params[kRpgHP].floatValue),
                    double(params[kRpgMaxHP].floatValue));
      DrawScriptText2(text, D3DXVECTOR3(p.x, p.y + 200.0f, p.z), Vec3ToColor(D3DXVECTOR3(0.5f, 1.0f, 0.0f)), 1);
    }
    if (cv::draw_name)
      DrawScriptText2(owner->GetName(), D3DXVECTOR3(p.x, p.y + 180.0f, p.z),
                      Vec3ToColor(D3DXVECTOR3(0.5f, 1.0f, 0.0f)), 1);
  }
  const float current = params[kRpgLightModulate].floatValue;
  const float d = lightLevel - current;
  // Yields about 1 or -1 for the direction. The tiny addend keeps the divisor above zero, so an
  // exact match gives 0 and not 0/0.
  const float sign = d / (std::fabs(d) + 1.1920929e-7f);
  // LightIncr is the time a change of 1.0 takes, so a larger value means slower adjustment. With
  // the default 2.0 and a step of 0.02 the light may move 0.01 per update.
  const float rate = GetStepTime()->step / params[kRpgLightIncr].floatValue;
  // Taking the smaller of gap and rate prevents overshoot. From 0.2 toward 1.0 with rate 0.01 the
  // result is about 0.21; with a gap of only 0.004 it moves just that far.
  SetParamFloat(kRpgLightModulate, current + sign * std::min(std::fabs(d), rate));
}
