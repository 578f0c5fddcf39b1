// libFuzzer target of the animation file (".anm") reader of the import
// tools: any input must be read or rejected without a crash or a read out of
// bounds; what is read compacts and writes back without either.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "editor/AnimationFile.h"

namespace {

void WriteSeeds(const std::string& dir) {
  anim::File f;
  f.frameCount = 3;
  f.rotationKeys = {0, 0, 0, 1, 0, 0, 1, 0};
  f.positionKeys = {1, 2, 3};
  f.bones.resize(2);
  f.SizeFrames();
  f.bones[0].rotationKeys = {0, 1, -1};
  f.bones[1].positionKeys = {0, -1, 0};
  f.records[0].used = 1;
  f.records[0].last = 2;
  fuzzseeds::WriteSeed(dir, "two_bones.anm", anim::Write(f));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  anim::File f;
  std::string error;
  if (anim::Read(bytes, f, error)) {
    anim::Compact(f);
    anim::Write(f);
  }
  return 0;
}
