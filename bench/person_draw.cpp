// CPU time of the renderers' person pass on the null backend: the per-frame
// person update (visibility, level of detail, bone scale) and the drawing of
// every person (draw state, processor skinning of the published pose,
// material passes), for 16 and 64 persons of the demo's twenty-bone figure.
// The null device records the draws, so the time is the engine's own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/EngineDevice.h"
#include "../tests/support/NullTestDevice.h"
#include "../tools/MeshWriter.h"
#include "core/ConsoleVars.h"
#include "scene/persons/PersonsFrame.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "scene/persons/PersonDraw.h"
#include "persons/PersonModelInstance.h"
#include "persons/PersonTable.h"
#include "platform/d3d9/d3d9_testing.h"
#include "base/winapi/d3dx_math.h"
#include "device/RenderDevice.h"

namespace {

void BM_PersonPass(benchmark::State& state) {
  NullTestDevice null;
  if (null.OpenOnWindow(640, 480) != D3D_OK) {
    state.SkipWithError("no null device");
    return;
  }
  SetEngineDevice(null.device, null.params);
  const std::vector<uint8_t> bytes = meshwriter::Write(meshwriter::BoxFigure());
  ModelRecord figure;
  ReadMeshBytes(&figure, bytes.data(), bytes.size(), "models/benchfigure.msh", 0, 0, 0, 0);
  RegisterSceneModel("models/benchfigure.msh", figure);
  const int model = GetOrLoadModel("models/benchfigure.msh", 0);
  const ModelRecord* m = GetModel(model);
  if (!m) {
    state.SkipWithError("the figure did not load");
    return;
  }
  const int persons = int(state.range(0));
  std::vector<float> bones(size_t(m->BoneCount) * 16), skins(bones.size());
  for (uint32_t b = 0; b < m->BoneCount; ++b) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    std::memcpy(&bones[b * 16], &identity, 64);
    std::memcpy(&skins[b * 16], &identity, 64);
  }
  for (int i = 0; i < persons; ++i) {
    PersonRecord* p = AllocatePersonSlot(i);
    p->sceneByte128 = p->sceneByte164 = p->inUse = 1;
    for (int32_t& slot : p->BoneAttachedModels) slot = -1;
    p->modelIndex = model;
    p->LodCount = 1;
    p->LodModels[0] = model;
    p->position[0] = float(i % 8) * 100.0f;
    p->position[2] = float(i / 8) * 100.0f;
    const float box[6] = {-50, 0, -50, 50, 180, 50};
    std::copy(box, box + 6, p->VisibilityBox);
    auto* instance = new PersonModelInstance(i);
    PersonModelInstanceList.push_back(instance);
    instance->PublishPose(bones.data(), skins.data(), int(m->BoneCount));
  }
  cv::drawpersons = 1;
  for (auto _ : state) {
    null.device->BeginScene();
    UpdatePersonsIfEnabled(0);
    null.device->EndScene();
    d3d9::ClearDeviceRecord(null.device);
  }
  state.counters["persons_drawn"] = double(PersonsDrawnCount);
  state.SetItemsProcessed(int64_t(state.iterations()) * persons);
  ReleaseModelInstances();
  ReleasePersonTable();
  RenderDevice.device = nullptr;
  null.Close();
}

}  // namespace

BENCHMARK(BM_PersonPass)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
