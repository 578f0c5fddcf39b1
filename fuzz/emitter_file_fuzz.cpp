// libFuzzer target of the emitter file: any input must be read, cut or
// refused without a crash or a read out of bounds; a read record then runs
// as an instance (refresh, emission pass, simulation, vertex fill) with the
// counts and settings it brings.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "EmtWriter.h"
#include "FuzzSeeds.h"
#include "core/ConsoleVars.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "device/DeviceObjects.h"
#include "effects/particles/FireTable.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "scene/WorldDraw.h"
#include "effects/particles/ParticleDrawing.h"
#include "effects/particles/ParticleSimulation.h"

namespace {

void WriteSeeds(const std::string& dir) {
  namespace ew = emtwriter;
  fuzzseeds::WriteSeed(dir, "plain.emt", ew::PlainEmitter("textures/fire.dds", 16).File());
  fuzzseeds::WriteSeed(dir, "old.emt", ew::PlainEmitter("textures/fire.dds", 16).File(600));
  ew::Record atlas = ew::PlainEmitter("textures/a.dds", 8);
  atlas.U8(ew::kAtlasAnimation, 1).U32(ew::kAtlasColumns, 4).U32(ew::kLastFrame, 15).F32(ew::kFrameRateBase, 500);
  atlas.U8(ew::kAlignMode, 1).U8(ew::kColourByFrame, 1).U8(ew::kHeatHaze, 1).U32(ew::kLiveCount, 999);
  fuzzseeds::WriteSeed(dir, "atlas.emt", atlas.File());
}

}  // namespace

// libFuzzer calls this once before the first input, so the two globals set here hold for the whole
// run. Seeds are written only when the environment variable names a folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("ENGINE_FUZZ_SEEDS")) WriteSeeds(dir);
  MainPassFlag = 1;
  AveragedFrameFactor = 2.0f;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EmitterInstance read;
  // Set before the parse, so a distance the parser stores replaces this default and is not
  // overwritten by it.
  read.softDistance = kEmitterDefaultSoftDistance;
  // The comparison depends on the order of the enumerators: kTruncated and every result after it
  // end the run here.
  if (ParseEmitterFile(data, size, "emitters/fuzz.emt", read) >= EmitterFileResult::kTruncated) return 0;
  auto e = std::make_unique<EmitterInstance>(std::move(read));
  if (!InitEmitterInstance(*e, 0, 0.0f)) return 0;
  // These fields are set after the parse and the init, so they override whatever either left in
  // them.
  e->textureSlot = 0;
  e->isOn = 1;
  e->isReleased = 0;
  e->isUnseen = 0;
  // The table takes ownership and e is null from here on, so later code reaches the instance
  // through slot 0.
  EmitterInstanceTable[0] = std::move(e);
  EmitterCount = 1;
  for (int i = 0; i < 3; ++i) {
    RefreshEmitterInstance(0);
    UpdateEmitterInstances();
    UpdateParticles();
  }
  const EmitterInstance& placed = *GetEmitterInstance(0);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  for (int mode = 0; mode < 2; ++mode) {
    const uint32_t quads = ParticleQuadRoom(placed, true);
    // Four vertices per quad. Widening to size_t first keeps the product from wrapping in 32 bits,
    // where 0x40000000 quads would give 0. The extra four keep the buffer non-empty at zero quads,
    // and the fill is still told only quads.
    std::vector<ShaderParticleVertex> shaded(size_t(quads) * 4 + 4);
    FillShaderParticleVertices(placed, mode, shaded.data(), quads);
    std::vector<FixedParticleVertex> fixed(size_t(quads) * 4 + 4);
    FillFixedParticleVertices(placed, mode, ParticleCamera::FromView(identity, D3DXVECTOR3(0, 0, 0)),
                              fixed.data(), quads);
  }
  // The table outlives this call, so it is emptied before the next input.
  ClearEmitterInstanceTable();
  return 0;
}
