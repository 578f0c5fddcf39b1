// The radiosity sample view: renders what one sample point sees along its
// surface normal into a 64 x 64 target and reduces the image to one colour.
// Occlusion passes clear to white and average the grey of the occluders;
// colour passes draw the level with its current light maps in front of a sky
// box in the ambient preset's colours, weighted towards the image's centre.
#pragma once

#include <cstdint>
#include <vector>

#include "editor/BakeScene.h"

struct IDirect3DDevice9;
struct IDirect3DSurface9;
struct IDirect3DTexture9;

namespace rad {

constexpr int kRadiosityTargetSize = 64;

// The centre weights w(x, y) = sin(pi x / 63) sin(pi y / 63), row-major.
const std::vector<float>& RadiosityWeights();

// The camera of a sample: it looks from P along N (any length); up is
// (0, 1, 0) unless |N.y| >= 0.99999 after normalising, then (0, 0, -1) for
// a normal pointing up and (0, 0, 1) for one pointing down.
void SampleCamera(const D3DXVECTOR3& position, const D3DXVECTOR3& normal, D3DXMATRIX& view, D3DXVECTOR3& up);

// Reduces a 64 x 64 X8R8G8B8 image (rows `pitch` bytes apart) to one colour:
// in occlusion passes the mean of the blue bytes, in colour passes the mean
// of each channel weighted by RadiosityWeights (so an open sky of colour c
// gives about 0.39 c). `out` (optional) receives blue, green, red in 0..1;
// the result is 0x00RRGGBB.
uint32_t ReduceRadiosityImage(const uint8_t* pixels, int pitch, bool occlusionPass, float out[3]);

// The sky box the colour passes draw around the camera: six quads of four
// vertices (x, y, z, u, v), each a triangle strip.
struct SkyBoxVertex {
  float x, y, z, u, v;
};
extern const SkyBoxVertex kBakeSkyBox[6][4];

// One sample view on a device: its target, depth surface and read-back
// surface, created by Open and released by the destructor.
class RadiositySampleView {
 public:
  RadiositySampleView() = default;
  RadiositySampleView(const RadiositySampleView&) = delete;
  RadiositySampleView& operator=(const RadiositySampleView&) = delete;
  ~RadiositySampleView();

  // Makes the 64 x 64 target, depth surface and read-back surface on the
  // bake view's device. False when the device refuses one of them.
  bool Open(BakeView& bake);

  // Renders the view from P along N. The pass kind, sky colours, field of
  // view and distance are the ones set below.
  void Render(const D3DXVECTOR3& position, const D3DXVECTOR3& normal);
  // Reads the image back and reduces it (ReduceRadiosityImage); 0 when the
  // read-back fails.
  uint32_t Read(float out[3]);

  bool occlusionPass = false;
  uint32_t skyColour = 0x808080;     // 0x00RRGGBB, top of the sky box
  uint32_t groundColour = 0x404040;  // bottom and lower edges
  float fov = 120.0f;                // degrees
  float distance = 1500.0f;
  // The frame clock: views per second (at least 1) and the frame-time
  // factor 30 / rate, at most 6.
  float frameRate = 30.0f;
  float frameFactor = 1.0f;
  uint32_t lastColour = 0;

 private:
  void DrawSky();
  void TickClock();

  BakeView* bake_ = nullptr;
  IDirect3DSurface9* target_ = nullptr;
  IDirect3DSurface9* depth_ = nullptr;
  IDirect3DSurface9* readBack_ = nullptr;
  uint32_t frames_ = 0;
  double clockStart_ = -1;
};

}  // namespace rad
