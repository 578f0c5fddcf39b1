/*
 * Turns a person's look point into pitch and yaw relative to its body heading. In aim mode both
 * angles are cleared first, so a missing, near or degenerate look point leaves them at zero.
 */
#include "persons/PersonAim.h"

#include <cmath>

#include "base/math/MathUtil.h"
#include "persons/PersonTable.h"

namespace {

float Length(const float a[3], const float b[3]) {
  const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

void UpdatePersonAim(PersonRecord& p) {
  if (!p.AimMode) return;
  p.AimPitch = 0.0f;
  p.AimYaw = 0.0f;
  if (!p.HasLookPoint) return;
  const float eye[3] = {p.position[0], p.position[1] + 80.0f, p.position[2]};
  const float t = Length(p.LookPoint, eye), o = Length(eye, p.FallbackMuzzle);
  // The negated test also stops NaN distances. The point must lie over 250 away and farther than
  // the muzzle is from the eye.
  if (!(t > 250.0f && t > o)) return;
  const float origin[3] = {p.position[0], p.position[1] + 160.0f, p.position[2]};
  const float d[3] = {p.LookPoint[0] - origin[0], p.LookPoint[1] - origin[1], p.LookPoint[2] - origin[2]};
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const float flat = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  if (!(length > 0.0f)) return;
  // The cosine of the elevation: the unit direction against its horizontal part.
  float c = flat / length;
  if (c > 1.0f) c = 1.0f;
  const float pitch = std::acos(c);
  p.AimPitch = p.LookPoint[1] <= origin[1] ? pitch : -pitch;
  // The heading to the look point nearest the current one, relative to it.
  float h = HeadingFromDirection(D3DXVECTOR3(d[0], d[1], d[2]));
  const float kTwoPi = 6.28318531f;
  float heading = p.heading;
  while (heading < -kTwoPi) heading += kTwoPi;
  while (heading > 0.0f) heading -= kTwoPi;
  // With heading -0.1 and h -6.2 the gap is 6.1, so h becomes 0.083 and the yaw 0.183.
  if (std::fabs(heading - h) > 3.14159265f) h = std::fabs(h) > std::fabs(heading) ? h + kTwoPi : h - kTwoPi;
  p.AimYaw = WrapAngle(h - heading);
}
