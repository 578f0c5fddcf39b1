/*
 * Records the technique and parameter calls of the map model drawing in MapModelPassCalls, and
 * tests boxes against the current view planes. SetSceneViewFrustum fills six planes, and
 * ClearSceneViewFrustum drops the count to zero.
 */
#include "render/MapmodelsRender.h"

#include "render/CameraVisibility.h"

#include <cstring>


uint8_t FurPassFlag = 0;
uint8_t DepthPassMode = 0;
std::vector<MapModelPassCall> MapModelPassCalls;
SceneViewFrustum CurrentViewFrustum;
uint8_t MapCellVisibleThisFrame[256] = {
#define V16 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
    V16, V16, V16, V16, V16, V16, V16, V16, V16, V16, V16, V16, V16, V16, V16, V16
#undef V16
};

namespace {
void Record(MapModelPassCall::Kind kind, int32_t model, int32_t material, const D3DXVECTOR4& v = D3DXVECTOR4(0, 0, 0, 0)) {
  MapModelPassCalls.push_back({kind, model, material, v});
}
}  // namespace

void BeginSceneEffectTechnique(const char*) {
  Record(MapModelPassCall::kTechnique, -1, -1);
}

void SetSceneEffectVector(const D3DXVECTOR4& value) { Record(MapModelPassCall::kVector, -1, -1, value); }

void BeginDepthTechnique(bool alphaTested, float alphaReference) {
  // The model field carries the alpha-test flag here, and the vector's x the reference.
  Record(MapModelPassCall::kDepth, alphaTested ? 1 : 0, -1, D3DXVECTOR4(alphaReference, 0, 0, 0));
}

void SetParallaxSwitch(bool) {}

IDirect3DVertexDeclaration9* MapModelDeclaration(int) { return nullptr; }

void SetSceneViewFrustum(const D3DXMATRIX& m) {
  CurrentViewFrustum.planeCount = 6;
  ExtractViewPlanes(m, CurrentViewFrustum.planes);
}

void ClearSceneViewFrustum() { CurrentViewFrustum.planeCount = 0; }

bool IsBoxInViewFrustum(const SceneViewFrustum& f, const D3DXVECTOR3& max, const D3DXVECTOR3& min) {
  // With no planes the loop body does not run and the box counts as visible.
  for (int i = 0; i < f.planeCount; ++i) {
    const D3DXPLANE& p = f.planes[i];
    // The box corner farthest along the plane normal.
    const D3DXVECTOR3 far(p.a >= 0 ? max.x : min.x, p.b >= 0 ? max.y : min.y, p.c >= 0 ? max.z : min.z);
    // If even the farthest corner is behind the plane, the whole box is. For the plane (1, 0, 0,
    // -5) and a box with x from 0 to 4, that corner gives 4 - 5 = -1, so the box is out.
    if (p.a * far.x + p.b * far.y + p.c * far.z + p.d < 0) return false;
  }
  return true;
}

bool BoxVisibleThroughPortals(const SceneViewFrustum& frustum, const D3DXVECTOR3& min, const D3DXVECTOR3& max) {
  // The two functions take min and max in opposite order.
  return IsBoxInViewFrustum(frustum, max, min);
}

