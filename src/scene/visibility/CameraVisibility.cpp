#include "scene/visibility/CameraVisibility.h"


void ExtractViewPlanes(const D3DXMATRIX& m, D3DXPLANE out[6]) {
  // Row-vector clip coordinates: x' = p . column 1 and so on; inside means
  // -w <= x <= w, -w <= y <= w, 0 <= z <= w.
  const float c1[4] = {m._11, m._21, m._31, m._41}, c2[4] = {m._12, m._22, m._32, m._42},
              c3[4] = {m._13, m._23, m._33, m._43}, c4[4] = {m._14, m._24, m._34, m._44};
  auto set = [](D3DXPLANE& p, const float* a, const float* b, float sign) {
    p = D3DXPLANE(a[0] + sign * b[0], a[1] + sign * b[1], a[2] + sign * b[2], a[3] + sign * b[3]);
  };
  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  set(out[0], c4, c1, 1.0f);
  set(out[1], c4, c1, -1.0f);
  set(out[2], c4, c2, 1.0f);
  set(out[3], c4, c2, -1.0f);
  set(out[4], zero, c3, 1.0f);
  set(out[5], c4, c3, -1.0f);
  for (int p = 0; p < 6; ++p) D3DXPlaneNormalize(&out[p], &out[p]);
}
