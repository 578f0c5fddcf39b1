// The physics values of the 64 surface materials, which the scene materials
// 0..63 take. Minimal form until the surface material files are read: every
// material has the values of the scene's default material.
#pragma once

struct SurfacePhysicsValues {
  float restitution = 0.5f;
  float staticFriction = 0.8f;
  float dynamicFriction = 0.7f;
};

SurfacePhysicsValues GetSurfacePhysicsValues(int material);
