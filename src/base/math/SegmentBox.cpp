#include "base/math/SegmentBox.h"

void MakeSegmentBox(SegmentBox& out, const D3DXVECTOR3& start, const D3DXVECTOR3& end) {
  out.start = start;
  const D3DXVECTOR3 delta = end - start;
  out.length = D3DXVec3Length(&delta);
  if (out.length > 0.0f)
    out.direction = delta / out.length;
  else
    out.direction = D3DXVECTOR3(0, 0, 0);
  out.half = out.direction * 0.5f * out.length;
  out.absHalf = D3DXVECTOR3(std::fabs(out.half.x), std::fabs(out.half.y), std::fabs(out.half.z));
  out.centre = start + out.half;
}
