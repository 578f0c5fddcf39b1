// libFuzzer target of the ".anim" clip reader: any input must be read or
// refused without a crash or a read out of bounds, and a clip that is read
// must sample every track at any frame without one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "../tools/DemoAnims.h"
#include "persons/animation/AnimationClip.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) {
    fuzzseeds::WriteSeed(dir, "idle.anim", animwriter::Write(demoanims::IdleClip()));
    fuzzseeds::WriteSeed(dir, "walk.anim", animwriter::Write(demoanims::WalkClip()));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AnimationClip clip;
  if (!clip.LoadFromBytes(data, size, "fuzz.anim")) return 0;
  const float frames[] = {-1.0f, 0.0f, 0.5f, float(clip.FrameCount()) * 0.5f, float(clip.FrameCount()) - 0.5f,
                          float(clip.FrameCount()) + 3.0f};
  for (int t = -1; t <= clip.TrackCount(); ++t)
    for (float f : frames) {
      D3DXMATRIX m;
      clip.TrackMatrix(t, f, &m);
    }
  return 0;
}
