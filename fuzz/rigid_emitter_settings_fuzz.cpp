// libFuzzer target of the rigid emitter settings reader (the kind sections
// of "scripts/particles"): any input must be read or refused without a
// crash, a leak or a read out of bounds.
#include <cstdint>
#include <string>

#include "Boxes/PhysicParticles.h"
#include "FuzzSeeds.h"

namespace {

using fuzzseeds::WriteSeed;

void WriteSeeds(const std::string& dir) {
  WriteSeed(dir, "debris.txt",
            "# stones\n[stones]\ntotal_num = 3\nlife_time = 4\nmesh = 0; models/rock.msh\n"
            "emitter = 0; emitters/dust.emt\nrnd_velocity = 50 50 50\ngravity = 0 -9.8 0\n");
  WriteSeed(dir, "broken.txt", "[a]\ntotal_num: 1\nmesh = 7\nemitter=;\ncollision_type\t0\n[b\n@x\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  RigidEmittersFactory factory;
  factory.LoadSettingsText("scripts/particles/fuzz.txt", std::string(reinterpret_cast<const char*>(data), size));
  const float at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  factory.CreateEmitter("a", at, up);
  factory.Step(0.02f);
  factory.ClearParticles();
  return 0;
}
