// The demo's physics-world text files: the surface materials with their
// texture lists, and the explosion types. A material's step-sound name (its
// own, or its STEP_SOUND material's) names its folder of projectile hit
// sounds (DemoSounds.h writes them); the shot emitter is DemoParticles.h's.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace demophysics {

inline std::vector<std::pair<std::string, std::string>> Files() {
  return {
      {"txt/materialnum.txt",
       "0 UNKNOWN\n"
       "PHYS_PARAMS 0.5 1.0 1.0\n"
       "1 CONCRETE\n"
       "STEP_SOUND CONCRETE\n"
       "SHOOT_EMT1 emitters/sparks.emt\n"
       "PHYS_PARAMS 0.2 0.9 0.8\n"
       "2 TILES\n"
       "STEP_SOUND CONCRETE\n"
       "SHOOT_EMT1 emitters/sparks.emt\n"
       "PHYS_PARAMS 0.3 0.7 0.6\n"
       "3 WOOD\n"
       "SHOOT_EMT1 emitters/sparks.emt\n"
       "PHYS_PARAMS 0.4 0.8 0.7\n"},
      {"txt/total.txt",
       "CONCRETE\n"
       "textures/demo/floor.dds\n"
       "_CONCRETE_end________________________\n"
       "TILES\n"
       "textures/demo/floor1.dds\n"
       "_TILES_end________________________\n"
       "WOOD\n"
       "textures/demo/crate.dds\n"
       "_WOOD_end________________________\n"},
      {"scripts/Explosions/settings.xml",
       "<root>\n"
       "  <Grenade maxHpDamage=\"300\" maxImpulse=\"600\" scaleSpeed=\"1500\" lifeTime=\"0.3\" frontSize=\"200\"\n"
       "           sound1=\"sounds/props/crate_break.wav\" emitter1=\"emitters/boom/boom_small_01.emt\"/>\n"
       "  <Small maxHpDamage=\"300\" maxImpulse=\"300\" scaleSpeed=\"700\" lifeTime=\"0.3\" frontSize=\"100\"\n"
       "         sound1=\"sounds/props/crate_break.wav\" emitter1=\"emitters/boom/boom_small_01.emt\"/>\n"
       "</root>\n"},
  };
}

}  // namespace demophysics
