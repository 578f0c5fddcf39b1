// libFuzzer target of the machines' description readers: any text is parsed
// as XML and, when it parses, its root is read as a turret description, a
// simple turret's and a missile's; every value taken is a finite number and
// no read goes out of bounds.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Entity/Behavior/MissileOBehavior.h"
#include "Entity/Brain/MachineBrains.h"
#include "FuzzSeeds.h"
#include "core/XmlTree.h"

namespace {

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "turret.xml",
                       "<turret local_pos=\"0 40 0\" local_rot=\"0 1.57 0\" min_hor=\"-60\" max_hor=\"60\" rof=\"4\" "
                       "dps=\"90\" deviation=\"5\" damage=\"3\" mesh=\"models/gun.msh\" notrace=\"0\" fx_scale=\"2\"/>");
  fuzzseeds::WriteSeed(dir, "missile.xml",
                       "<Missile wait=\"0.5\" life_time=\"6\" max_speed=\"1500\" force=\"40\" explode_radius=\"60\" "
                       "dps=\"20\" mesh=\"models/missile.msh\"/>");
}

void Check(float v) {
  if (!std::isfinite(v)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  XmlNode* root = ParseXmlTree(std::string(reinterpret_cast<const char*>(data), size), "fuzz.xml");
  if (!root) return 0;
  TurretDesc turret;
  turret.Read(root);
  for (float v : {turret.minHor, turret.maxHor, turret.minVert, turret.maxVert, turret.rof, turret.dps,
                  turret.deviation, turret.damage, turret.fxShift, turret.fxScale, turret.FireInterval()})
    Check(v);
  for (int i = 0; i < 16; ++i) Check(static_cast<const float*>(turret.local)[i]);
  CSimpleTurretBrain::TTurretDesc gun;
  gun.Read(root);
  Check(gun.distance);
  CMissileOBehavior::TMissile missile;
  missile.Read(root);
  for (float v : {missile.wait, missile.life_time, missile.max_speed, missile.force, missile.explode_radius,
                  missile.explode_force, missile.explode_damage, missile.dps})
    Check(v);
  root->Destroy();
  delete root;
  return 0;
}
