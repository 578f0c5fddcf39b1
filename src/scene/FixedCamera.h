// The camera of the fixed-function frame: the mouse (cursor, button edges,
// look angles), zoom, free flight, camera-path playback, the point camera and
// the view; the environment view, the planar mirrors with their reflection
// passes and depth-only quads, the final camera and the aim ray.
//
// The rules are kept as small functions of their inputs so that they can be
// checked without a device; the Frame* functions apply them to the globals and
// the device in the order the frame needs them.
#pragma once

#include <cstdint>

#include "base/winapi/d3dx_math.h"
#include "platform/dinput/dinput.h"

struct CameraPath;
struct MapPortal;
struct LevelMap;
struct IDirect3DDevice9;

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

// One mouse button: edge is 1 only in the frame the button went down.
struct MouseButtonEdge {
  uint8_t edge = 0;
  uint8_t held = 0;
};
// Left, right and middle button.
extern MouseButtonEdge MouseButtonEdges[3];

// Accumulated yaw and pitch (radians); the pitch offset is a negative kick that
// downward mouse movement works off first; the camera angles derive from them.
struct LookAnglesRecord {
  float yaw = 0.0f;
  float pitch = 0.0f;
  float pitchOffset = 0.0f;
  float yawBase = 0.0f;
  float cameraYaw = 0.0f;
  float cameraPitch = 0.0f;
};
extern LookAnglesRecord LookAngles;

// The mouse state read this frame (relative x, y, wheel and buttons).
extern DIMOUSESTATE2 FrameMouseState;
// Sum of the wheel's zoom steps.
extern float CameraWheelAccumulator;
// Lowest camera distance of the zoom.
constexpr float kMinCameraDistance = 100.0f;
// The hero camera's distance and its limit: device/CameraState.h.

// Puts the free camera at the current eye position.
void CopyEyeToFreeCamera();
// The free camera: its move vector (z forward, set by the movement keys), the
// vector scaled by the frame factor and the free-camera speed with the value
// it had the frame before, the free-camera speed and the slow-motion fly speed.
extern D3DXVECTOR3 FreeMoveVector;
extern D3DXVECTOR3 FreeMoveStep;
extern D3DXVECTOR3 PreviousFreeMoveStep;
extern float FreeCameraSpeed;
extern float FlySpeed;

// The aim ray: the eye and the unit direction through the screen centre.
extern float AimRayOrigin[3];
extern float AimRayDirection[3];

// Alpha from the view's steepness over white (0xC0C0C0 while it rains).
extern uint32_t AmbientTint;

// The full inverse of the view matrix and the inverse of its rotation part.
extern D3DXMATRIX CameraInverseView;
extern D3DXMATRIX CameraInverseViewRotation;

// Set while a mirror's reflection is drawn.
extern uint8_t MirrorPassFlag;

// The mirror record's byte that marks it culled for this frame.
constexpr int kMirrorCulledByte = 0;  // index into MapPortal::runtime90

// ---------------------------------------------------------------------------
// Rules
// ---------------------------------------------------------------------------

// Adds a mouse movement (already scaled by the sensitivity) to the look
// angles. With invert the pitch falls by dy; otherwise positive dy first fills
// a non-zero pitch offset (up to 0) before it moves the pitch.
void ApplyMouseLook(LookAnglesRecord& look, float dx, float dy, bool invert);
// Moves the cursor by the unscaled movement and keeps it inside the screen.
void MoveMouseCursor(float cursor[2], float dx, float dy, float width, float height);
// One frame of a button (bit 7 of `button` = down).
void UpdateButtonEdge(MouseButtonEdge& b, uint8_t button);
// Camera yaw and pitch from the angles, the pitch clamped to [-1.5, 1.53]
// (the clamped value is written back to the pitch as well).
void UpdateCameraAngles(LookAnglesRecord& look);

// The zoom: the wheel adds 0.2 per unit (also to *wheelSum), then the
// distance is kept within [100, maxDistance]; Page Up adds 10, Page Down
// subtracts 10, End sets the maximum.
float ApplyZoom(float distance, int32_t wheel, bool pageUp, bool pageDown, bool end, float maxDistance,
                float* wheelSum);

// The pose of a camera path at `time` (in keys): position and rotation of
// keys floor(time) and ceil(time), interpolated unless the two keys lie more
// than 100 units apart (then key ceil(time) is used as it is).
struct CameraPathPose {
  D3DXVECTOR3 eye;
  D3DXVECTOR3 direction;
  float roll;
};
bool CameraPathPoseAt(const CameraPath& path, float time, CameraPathPose* pose);
// One frame of a playing path: its time advances by `step` unless paused, the
// pose at that time is written (*posed tells whether there was one); false
// when the time has reached key count - 2, which ends the path and sets its
// time back to 0.
bool StepCameraPath(CameraPath& path, bool paused, float step, CameraPathPose* pose, bool* posed);

// The tint word of a unit view direction's y.
uint32_t AmbientTintFor(float directionY, bool rain);

// The far distance after the camera is final: the level box's diagonal in x
// and z (30000 above 30000, 10000 between 5000 and 10000), scaled by the
// distance setting (2 halves it, 1 takes two thirds), "fog_end" + 1000 when
// fog is on and the distance passes a fog end that is not -1, at least 5000.
float FinalFarDistance(float dx, float dz, int32_t drawDistance, bool fog, float fogEnd);

// A mirror is drawn when the eye is on its back side or in its plane and its
// quad is in view.
bool MirrorFacesEye(const MapPortal& mirror, const D3DXVECTOR3& eye);
// The plane of the mirror's corners 0, 2, 1: positive on the side it is seen from.
D3DXPLANE MirrorViewerPlane(const MapPortal& mirror);
// The eye reflected through a plane.
D3DXVECTOR3 ReflectPoint(const D3DXPLANE& plane, const D3DXVECTOR3& p);
// The four planes through the reflected eye and the corner pairs, each
// positive inside the pyramid that the mirror opens.
void MirrorEdgePlanes(const MapPortal& mirror, const D3DXVECTOR3& reflectedEye, D3DXPLANE out[4]);

// The unit aim direction of a view's inverse (its third row).
D3DXVECTOR3 AimDirection(const D3DXMATRIX& inverseView);

// ---------------------------------------------------------------------------
// Frame steps
// ---------------------------------------------------------------------------

// Reads the mouse device and applies this frame's movement and buttons
// (every frame).
void ReadFrameMouse();
// Look angles, zoom, free flight, camera modes, up vector, tint and view.
void UpdateFixedCamera(IDirect3DDevice9* d);
// The environment map from the camera moved up to the origin, then a fresh
// depth buffer and the camera put back.
void DrawEnvironmentView(IDirect3DDevice9* d);
// The mirrors' reflections and depth quads (nothing without mirrors).
void DrawMirrors(IDirect3DDevice9* d);
// The final view with its inverses, the far distance and the aim ray.
void FinishFixedCamera(IDirect3DDevice9* d);
