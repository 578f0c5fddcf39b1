#include "render/SceneFrameState.h"

#include "core/ResourceManager.h"
#include "render/WorkerRender.h"

std::atomic<float> SceneClock{0.0f};
std::atomic<float> AveragedFrameFactor{1.0f};
std::atomic<uint8_t> MainPassFlag{0};
std::vector<SceneLight> SceneLights;
std::vector<SceneFire> SceneFires;

namespace {
std::vector<std::string> g_modelTextures;
}

int CreateMdlTexture(const char* name, int, int) {
  if (!name || !name[0]) return -1;
  for (size_t i = 0; i < g_modelTextures.size(); ++i)
    if (g_modelTextures[i] == name) return static_cast<int>(i);
  if (!GetResourceManager()->Exists(name)) return -1;
  if (g_modelTextures.size() >= 1024) return -1;
  g_modelTextures.emplace_back(name);
  return static_cast<int>(g_modelTextures.size() - 1);
}

bool GetMdlTextureSize(int texture, int* width, int* height) {
  if (texture < 0 || texture >= static_cast<int>(g_modelTextures.size())) return false;
  *width = 0;
  *height = 0;
  return false;  // no texture images are loaded yet
}

int AddFire(const float point[3], float, uint32_t, float strength) {
  if (SceneFires.size() >= 1024) return -1;
  SceneFire fire;
  for (int i = 0; i < 3; ++i) fire.position[i] = point[i];
  fire.intensity = fire.baseIntensity = strength;
  SceneFires.push_back(fire);
  return static_cast<int>(SceneFires.size() - 1);
}

void SetupTextureProjector(int) {}
void BuildTextureProjector(int) {}
void CreateTextureProjectorBuffers(int) {}
void BuildZonePortalBoxes() {}
void AttachPersonEmitter(int, const char*, int) {}
void MarkVideoTextureUsed(int) {}

bool ViewFrustum::IsBoxInside(const float*, const float*) { return true; }
bool ViewFrustum::IsBoxVisible(const float*, const float*) { return true; }

void GetSceneCameraEye(float eye[3]) {
  for (int i = 0; i < 3; ++i) eye[i] = CameraState.eye[i];
}
