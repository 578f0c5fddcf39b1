#include "render/MapfileRenderHooks.h"

#include <cmath>

#include "world/LevelMapFile.h"

uint8_t MainPassFlag = 0;
FireRecord FireTable[kFireTableSize];
int32_t ActiveFireIndex = -1;

namespace {
D3DXVECTOR3 Orthogonal(const D3DXVECTOR3& v, const D3DXVECTOR3& n) {
  D3DXVECTOR3 r = v - n * D3DXVec3Dot(&n, &v);
  float len = D3DXVec3Length(&r);
  if (!(len > 1e-12f)) return D3DXVECTOR3(0, 0, 1);
  return r / len;
}
}  // namespace

void ComputeTriangleTangent(const D3DXVECTOR3 p[3], const D3DXVECTOR2 uv[3],
                                         const D3DXVECTOR3& normal, D3DXVECTOR3* tangent,
                                         D3DXVECTOR3* binormal) {
  D3DXVECTOR3 e1 = p[1] - p[0], e2 = p[2] - p[0];
  float du1 = uv[1].x - uv[0].x, dv1 = uv[1].y - uv[0].y;
  float du2 = uv[2].x - uv[0].x, dv2 = uv[2].y - uv[0].y;
  float det = du1 * dv2 - du2 * dv1;
  if (!(std::fabs(det) > 1e-12f)) {
    *tangent = D3DXVECTOR3(0, 0, 1);
    *binormal = D3DXVECTOR3(0, 0, 1);
    return;
  }
  float r = 1.0f / det;
  D3DXVECTOR3 t = (e1 * dv2 - e2 * dv1) * r;
  D3DXVECTOR3 b = (e2 * du1 - e1 * du2) * r;
  *tangent = Orthogonal(t, normal);
  *binormal = Orthogonal(b, normal);
}

void ComputeTriangleTangentBasis(const D3DXVECTOR3 p[3], const D3DXVECTOR2 uv[3],
                                              const D3DXVECTOR3& normal, D3DXVECTOR3* tangent) {
  D3DXVECTOR3 binormal;
  ComputeTriangleTangent(p, uv, normal, tangent, &binormal);
}
