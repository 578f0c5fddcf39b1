// Drawing the world of one level-map slot for the current camera: the map
// batches, entities, persons, items, level objects, placed map models and
// particles. On the main pass the game step runs on the game worker while
// the static map is drawn.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"
#include "device/CameraState.h"  // the pass flags

struct LevelMap;

// Set while the rain occlusion depth map is drawn: models draw depth only.
extern uint8_t DepthPassMode;
// Culling of the map: 2 in the main pass, 3 in mirror passes.
extern uint32_t WorldCullMode;
// The unit view direction rotated by 90 degrees about y (written every call).
extern D3DXVECTOR3 CameraSideVector;
// Eye and target of the last main pass.
extern float LastMainCamera[6];
// Twice the far distance ("zfar"), set before the polygon collection.
extern float DoubleFarClip;
// The zoom's field of view in degrees (0: the console variable "fov").
extern float ZoomFov;
// Set while a capture camera is active (its projection is kept) and while
// the cube capture draws its view (no persons, items or level objects).
extern uint8_t CaptureCameraActive;
extern uint8_t CaptureViewFlag;
// The second placed-model pass (the fur layers) is drawn.
extern uint8_t SecondMapModelPassEnabled;
// The view matrix the world pass drew with (set by the frame's camera).
extern D3DXMATRIX FrameViewMatrix;

void RenderWorld(LevelMap& map);
// The fixed-function refraction pass over the map: with hardware vertex
// processing, every batch with primitives whose material has its second
// texture loaded uncompressed is drawn with that texture through the
// height-refraction pixel shader, the scene target on stage 1.
void DrawRefractiveMapSurfaces(LevelMap& map);
// The refraction angle of the bump-environment matrix (radians), advanced by
// the water animation.
extern float RefractionAngle;
// Pixel-shader slot of "pshaders/ebm_height.psh" in the shader set.
constexpr int kRefractionPixelShader = 77;
// Identity with the translation row (x, y, z) of position.
void MakeTranslationMatrix(D3DXMATRIX* out, const D3DXVECTOR3& position);
