/*
 * Simulates rain, wind gusts and snow around the camera. Device setup places the drops and creates
 * buffers and queries, level setup registers sounds and clears the calibration, and the per-frame
 * updates then move drops, wind and flakes by the frame's tick count. The first pair of occlusion
 * counts becomes the reference for open sky; later pairs steer the rain volume and decide whether
 * a gust may start. Snow reads the wind vector, so the wind must be updated before the flakes for
 * both to agree within a frame.
 */
#include "render/Weather.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/Config.h"
#include "core/DeviceSetup.h"
#include "core/MathUtilRandom.h"
#include "LUA/LogMgr.h"
#include "render/CameraState.h"
#include "render/EmitterInstances.h"
#include "render/FrameClock.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"
#include "sound/SoundDevice.h"
#include "sound/VoiceTable.h"

RainEffect Def_Rain;
float RainDrops[kMaxRainDrops][3];

namespace {

WeatherHooks g_hooks;

float U() { return RandomUnit(); }
float D() { return RandomSpread(); }

// Returns the zero vector for zero-length input instead of dividing by zero, so the result is not
// always of unit length.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
  D3DXVECTOR3 out(0, 0, 0);
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (len > 0.0f) out = v / len;
  return out;
}

// Nulls the caller's pointer after the release, so a second call does nothing and later null
// checks hold.
template <typename T>
void ReleaseObject(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// A registered non-positional sound at the camera, as the weather uses them.
int32_t RegisterWeatherSound(const char* name) {
  const D3DXVECTOR3 eye = WeatherCameraEye();
  return RegisterSound(name, 0.0f, 0.0f, 0, 0, &eye, 0, 1, 0, 0, 0);
}

// The projected pixel area of a square of half edge h at distance 10000
// straight ahead, with the camera's field of view and planes.
uint32_t ProjectedSquarePixels(IDirect3DDevice9* device, float h) {
  D3DVIEWPORT9 viewport{};
  if (!device || device->GetViewport(&viewport) != D3D_OK) return 0;
  D3DXMATRIX projection, view, world;
  // The factor turns the field of view from degrees into the radians D3DX expects.
  D3DXMatrixPerspectiveFovLH(&projection, cv::fov * 0.017453292f, cv::aspect, cv::znear, cv::zfar);
  const D3DXVECTOR3 eye(0, 0, 0), at(0, 0, -1), up(0, 1, 0);
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  D3DXMatrixIdentity(&world);
  // The corners run top left, top right, bottom right, bottom left, so 0 to 1 spans the width and
  // 0 to 3 the height used for the area below.
  const D3DXVECTOR3 corners[4] = {{-h, h, -10000}, {h, h, -10000}, {h, -h, -10000}, {-h, -h, -10000}};
  D3DXVECTOR3 p[4];
  for (int i = 0; i < 4; ++i) D3DXVec3Project(&p[i], &corners[i], &viewport, &projection, &view, &world);
  const float area = std::fabs(p[0].x - p[1].x) * std::fabs(p[0].y - p[3].y);
  // Converting a NaN, infinite or too large float to uint32_t is undefined behaviour, so such
  // areas become 0, the same result as having no device or viewport.
  return std::isfinite(area) && area >= 0.0f && area < 4.0e9f ? uint32_t(area) : 0u;
}

}  // namespace

void SetWeatherHooks(const WeatherHooks& hooks) { g_hooks = hooks; }
const WeatherHooks& GetWeatherHooks() { return g_hooks; }

D3DXVECTOR3 WeatherCameraEye() { return D3DXVECTOR3(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]); }

float WeatherFrameTicks() { return FrameFactor.load(); }

float SkyExposure(uint32_t visible, uint32_t reference, float none) {
  if (reference == 0) return none;
  return float(visible) / float(reference);
}

int32_t RainVolumeTarget(uint32_t smallVisible, uint32_t smallReference, uint32_t largeVisible) {
  // Calibrated where no pixel of the small quad saw the sky: no sky.
  float r = SkyExposure(smallVisible, smallReference, 0.0f);
  // Sky in the large quad sets a floor under the exposure, so rain stays audible when the small
  // quad sees little or nothing: 0.4 with some small-quad pixels, 0.3 with none.
  if (largeVisible != 0) r = std::max(r, smallVisible != 0 ? 0.4f : 0.3f);
  // Full volume is reached at half exposure. An exposure of 0.5 or more gives 0, 0.4 gives about
  // -1000 and 0.3 about -2000.
  const float t = (1.0f - std::min(2.0f * r, 1.0f)) * -5000.0f;
  // Only an exposure of exactly 0 yields -5000, and that case is turned into full silence at
  // -10000.
  return t == -5000.0f ? -10000 : int32_t(t);
}

// --- the rain object ---

void RainEffect::SetRainZone(uint8_t mode, const D3DXMATRIX& matrix, float top, int32_t volume,
                             const D3DXVECTOR3& maxCorner, const D3DXVECTOR3& minCorner) {
  // Storing the zone does not move the drop box. Update reads zoneMode and zoneTop when it next
  // re-centres, and zoneActive is left untouched here.
  Def_Rain.zoneMode = mode;
  Def_Rain.zoneMatrix = matrix;
  Def_Rain.zoneTop = top;
  Def_Rain.zoneVolume = volume;
  Def_Rain.zoneMax = maxCorner;
  Def_Rain.zoneMin = minCorner;
}

// Snow and wind count as work too, so Update keeps the box centred on the camera for them even
// when no drop falls.
bool RainEffect::Working() const { return zoneActive || WeatherMode != 0 || activeDrops != 0 || LevelWind::isOn; }

void InitRainVolume(int count, float halfSize) {
  RainEffect& r = Def_Rain;
  // The clamp keeps every index inside RainDrops, and a negative count becomes 0, for which no
  // vertex buffer is created below.
  count = std::max(0, std::min(count, kMaxRainDrops));
  r.direction = r.directionStart = r.directionTarget = D3DXVECTOR3(0, -1, 0);
  r.directionBlend = 1.0f;
  // A centre this far away makes the distance test in Update succeed on its first working frame,
  // which forces a re-centre and a depth map render.
  r.centre = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
  r.halfSize = halfSize;
  r.size = 2.0f * halfSize;
  r.zoneActive = 0;
  r.zoneMode = 0;
  for (int i = 0; i < count; ++i) {
    // Positions are offsets within the box, from -halfSize to halfSize on each axis, not world
    // coordinates.
    RainDrops[i][0] = U() * r.size - r.halfSize;
    RainDrops[i][2] = U() * r.size - r.halfSize;
    RainDrops[i][1] = U() * r.size - r.halfSize;
  }
  r.dropCount = count;
  r.activeDrops = 0;
  r.depthMapSize = 512;

  // Frees the objects of an earlier call before their pointers are overwritten. This lets the
  // function run again after the device is re-created.
  ReleaseRainVolume();
  IDirect3DDevice9* device = RenderDevice.device;
  if (device) {
    // 48 bytes per drop are four vertices of three floats each, the layout Update writes.
    if (count > 0)
      device->CreateVertexBuffer(UINT(count) * 48, DWORD(VertexBufferUsage), D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                 &r.dropBuffer, nullptr);
    if (device->CreateTexture(512, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, &r.depthMap,
                              nullptr) == D3D_OK &&
        r.depthMap)
      r.depthMap->GetSurfaceLevel(0, &r.depthSurface);
    // The six occlusion queries live with the other device objects; a
    // device without them leaves them null and the passes skip them.
    for (IDirect3DQuery9** q : {&r.exposureQuery[0], &r.exposureQuery[1], &r.sunQuery[0], &r.sunQuery[1],
                                &r.haloQuery[0], &r.haloQuery[1]})
      if (device->CreateQuery(D3DQUERYTYPE_OCCLUSION, q) != D3D_OK) *q = nullptr;
  }
  r.wetCubeTexture = FindOrLoadCubeTexture("textures/wet_normal/wet_cube.dds", 0);
  r.wetNormalTexture = CreateMdlTexture("textures/wet_normal/normal_0000.dds");
  r.wetNormalRate = 1.0f;
  r.wetNormalFrame = 0.0f;
  r.sunPending = r.haloPending = 0;
  r.queriesPending = 0;

  r.sunSize = 500.0f;
  r.haloSize = 4000.0f;
  r.glareStart = r.glareTarget = r.glareBlend = 0.0f;
  r.haloStart = r.haloTarget = r.haloBlend = 0.0f;
  // These are the unobstructed pixel areas of the two discs. They depend on viewport, field of
  // view and aspect, so they hold for the values at the time of this call, and are 0 without a
  // device.
  r.sunPixels = ProjectedSquarePixels(device, r.sunSize);
  r.haloPixels = ProjectedSquarePixels(device, r.haloSize);
  r.depthMapStale = 0;
}

void ReleaseRainVolume() {
  RainEffect& r = Def_Rain;
  // Default-pool resources and queries must be gone before a Direct3D 9 device can be reset, so
  // all of them are dropped here together.
  ReleaseObject(r.dropBuffer);
  ReleaseObject(r.depthSurface);
  ReleaseObject(r.depthMap);
  for (IDirect3DQuery9** q : {&r.exposureQuery[0], &r.exposureQuery[1], &r.sunQuery[0], &r.sunQuery[1],
                              &r.haloQuery[0], &r.haloQuery[1]})
    ReleaseObject(*q);
  // The results died with the queries, so nothing may wait for them any more.
  r.queriesPending = r.sunPending = r.haloPending = 0;
}

void RainEffect::InitLighting() {
  zoneActive = 0;
  zoneMode = 0;
  rainVoice = RegisterWeatherSound("sounds/AMBIENT/ambients/rain.wav");
  // Start, target and current volume all begin at silence, and the rain fades in once exposure
  // counts raise the target.
  volumeStart = volumeTarget = -10000.0f;
  volumeBlend = 0.0f;
  rainVolume = -10000;
  queriesPending = 0;
  // The next pair of counts becomes this level's reference instead of changing the volume.
  calibrated = 0;
  referenceCount[0] = referenceCount[1] = 0;
  visibleCount[0] = visibleCount[1] = 0;
  volumeRate = 0.05f;
  char name[64];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "sounds/thunder/%02d.wav", i + 1);
    thunderSounds[i] = RegisterWeatherSound(name);
  }
  thunderCount = 4;
  currentThunder = -1;
  for (int i = 0; i < 3; ++i) {
    std::snprintf(name, sizeof name, "textures/lightning/lightning_%02d.dds", i + 1);
    lightningTextures[i] = CreateMdlTexture(name);
  }
  lightningTextureCount = 3;
  splashTexture = CreateMdlTexture("textures/water/brizg/brizg.dds");
  splashAnimFrames = 8;
  splashes.clear();
  flashColour[0] = 0xF2;
  flashColour[1] = 0xD0;
  flashColour[2] = 0x93;
  flashColour[3] = 0;
  flashOn = 0;
  flashStart = 0.0f;
  minFlashInterval = 10.0f;
  savedAmbient = cv::ambient;
  flashLightIsLevelLight = 0;
  const D3DXVECTOR3 eye = WeatherCameraEye();
  const float at[3] = {eye.x, eye.y, eye.z};
  // Without a hook the index is -1, meaning no flash light. The hook also reports through the
  // second argument whether it picked the level's own light.
  flashLight = g_hooks.flashLight ? g_hooks.flashLight(at, &flashLightIsLevelLight) : -1;
}

void RainEffect::Update() {
  const float dt = WeatherFrameTicks();
  if (Working()) {
    const D3DXVECTOR3 eye = WeatherCameraEye();
    const D3DXVECTOR3 off = eye - centre;
    // Re-centring happens only after the camera has moved more than halfSize from the last centre,
    // so the depth map is not rendered every frame.
    if (std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z) > halfSize) {
      // The centre snaps to a grid of 1/128 of the box size, rounding toward zero. For size 4000
      // the step is 31, so an eye at 100 gives 93. Boxes smaller than 128 would give a step of 0
      // and a division by zero, hence the other branch.
      const int g = int(size / 128.0f);
      if (g > 0) {
        centre.x = float(g * (int(eye.x) / g));
        centre.y = float(g * (int(eye.y) / g));
        centre.z = float(g * (int(eye.z) / g));
      } else {
        centre = eye;
      }
      // Inside a zone the box hangs from the zone's top instead of the eye's height.
      if (zoneMode) centre.y = zoneTop;
      depthMapStale = 1;
      if (g_hooks.renderDepthMap) g_hooks.renderDepthMap(*this);
    }
    if ((WeatherMode == 1 || activeDrops != 0) && !zoneActive) {
      if (SoundEnabled && rainVoice != -1) {
        // At a rate of 0.05 per tick a volume change takes 20 ticks to complete.
        volumeBlend = std::min(1.0f, volumeBlend + volumeRate * dt);
        rainVolume = int32_t(volumeStart + (volumeTarget - volumeStart) * volumeBlend);
        if (SoundVoice* v = GetSoundVoice(rainVoice)) v->Volume = rainVolume;
      }
      PlayVoice(rainVoice, 1, false, 0.0f);
      // All drops start at once from wherever they were left, and only when none is falling, so
      // returning rain does not refill a shower that is still thinning out.
      if (activeDrops == 0 && WeatherMode == 1) {
        activeDrops = dropCount;
        ENGINE_LOG(2, "rain: %d drops falling", activeDrops);
      }
      directionBlend = std::min(1.0f, directionBlend + 0.005f * dt);
      direction = Normalised(directionStart + (directionTarget - directionStart) * directionBlend);
      // A new direction is picked only after the last blend has finished, which takes 200 ticks,
      // and then by chance. Starting from the current direction avoids a jump.
      if (directionBlend >= 1.0f && U() < 0.01f) {
        directionStart = direction;
        // Drawn into locals because C++ does not fix the order in which constructor arguments are
        // evaluated.
        const float x = D() * 0.5f;
        const float z = D() * 0.5f;
        directionTarget = Normalised(D3DXVECTOR3(x, -1.0f, z));
        directionBlend = 0.0f;
      }
      void* data = nullptr;
      // A missing buffer or failed lock only skips the copy; the drops still move.
      const bool locked =
          dropBuffer && dropBuffer->Lock(0, 0, &data, DefaultLockFlags) == D3D_OK && data != nullptr;
      float* out = static_cast<float*>(data);
      for (int i = 0; i < activeDrops; ++i) {
        float* p = RainDrops[i];
        const float speed = U() * 50.0f + 150.0f;
        p[0] += direction.x * speed * dt;
        p[1] += direction.y * speed * dt;
        p[2] += direction.z * speed * dt;
        if (p[1] < -halfSize) {
          // Once the rain is switched off, each landing drop shortens the active range from its
          // end. With 100 active, drop 5 landing retires drop 99 while drop 5 goes back to the
          // top, so the shower thins out gradually.
          if (WeatherMode == 0) --activeDrops;
          p[0] = U() * size - halfSize;
          p[2] = U() * size - halfSize;
          // The random extra height spreads the drops that land in the same frame, so they do not
          // come back as one flat sheet.
          p[1] = U() * 200.0f + halfSize;
        }
        // The same position is written to all four vertices of the drop.
        if (locked)
          for (int k = 0; k < 4; ++k) std::memcpy(out + (size_t(i) * 4 + size_t(k)) * 3, p, 3 * sizeof(float));
      }
      if (locked) dropBuffer->Unlock();
      if (activeDrops == 0) ENGINE_LOG(2, "rain: the last drop has fallen");
      return;
    }
    // An active zone leaves before the muting below, and the ordinary drops stand still meanwhile.
    if (zoneActive) return;
  }
  if (SoundEnabled && rainVoice != -1) {
    if (volumeStart != -10000.0f) {
      if (SoundVoice* v = GetSoundVoice(rainVoice)) v->Volume = -10000;
      StopVoice(rainVoice);
    }
    volumeStart = -10000.0f;
  }
}

void RainEffect::ReadExposureQueries() {
  if (!queriesPending) return;
  // Cleared before any early return, so one issued pair is read at most once.
  queriesPending = 0;
  uint32_t result[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    IDirect3DQuery9* q = exposureQuery[i];
    if (!q) return;
    DWORD pixels = 0;
    HRESULT hr;
    int polls = 0;
    // GetData returns S_FALSE until the GPU has finished. The loop waits for it, and the poll
    // limit keeps a query that never completes from hanging the frame.
    while ((hr = q->GetData(&pixels, sizeof pixels, D3DGETDATA_FLUSH)) == S_FALSE && ++polls < 1000000) {
    }
    // A timeout or a lost device counts as no visible pixels.
    result[i] = hr == S_OK ? uint32_t(pixels) : 0u;
  }
  ApplyExposureCounts(result[0], result[1]);
}

void RainEffect::ApplyExposureCounts(uint32_t small, uint32_t large) {
  // The first counts after InitLighting only set the reference and leave the volume alone.
  if (!calibrated) {
    referenceCount[0] = small;
    referenceCount[1] = large;
    calibrated = 1;
    return;
  }
  visibleCount[0] = small;
  visibleCount[1] = large;
  volumeTarget = float(RainVolumeTarget(small, referenceCount[0], large));
  // The fade restarts from the volume playing now, so a new target in mid-fade causes no audible
  // jump.
  volumeStart = float(rainVolume);
  volumeBlend = 0.0f;
}

// --- the level wind ---

uint8_t LevelWind::isOn = 0;
D3DXVECTOR3 LevelWind::windVector(0, 0, 0);
D3DXVECTOR3 LevelWind::windVectorScaled(0, 0, 0);
D3DXVECTOR3 LevelWind::direction(0, 0, 0);
float LevelWind::strengthStart = 0, LevelWind::strengthTarget = 0, LevelWind::strengthBlend = 0,
      LevelWind::strengthRate = 0, LevelWind::strengthRange = 0;
float LevelWind::angleRange = 0, LevelWind::angle = 0, LevelWind::angleStart = 0, LevelWind::angleTarget = 0,
      LevelWind::angleBlend = 0, LevelWind::angleRate = 0;
uint8_t LevelWind::gustActive = 0;
float LevelWind::gustStart = 0, LevelWind::gustDuration = 0, LevelWind::minGustInterval = 0;
int32_t LevelWind::windEmitter = -1, LevelWind::snowWindEmitter = -1;
// -1 marks a sound that is not registered; currentSound below is an index into this array, not a
// voice.
int32_t LevelWind::gustSounds[4] = {-1, -1, -1, -1};
int32_t LevelWind::currentSound = -1, LevelWind::soundCount = 4, LevelWind::soundVolume = 0;

void LevelWind::Init() {
  if (!NewRendererSwitch) return;
  gustStart = 0.0f;
  gustActive = 0;
  minGustInterval = 10.0f;
  windEmitter = LoadEmitterInstance("EMITTERS/wind.emt");
  snowWindEmitter = LoadEmitterInstance("EMITTERS/wind_snow.emt");
  strengthRange = 2.0f;
  angleRange = 1.0f;
  strengthRate = 0.05f;
  angleRate = 0.2f;
  windVector = D3DXVECTOR3(0, 0, 0);
  direction = D3DXVECTOR3(-1, 0, 0);
  // With the blend at 0 the two calls below start from strength 0 and from the stored angleStart.
  strengthStart = strengthTarget = strengthBlend = 0.0f;
  angle = angleBlend = 0.0f;
  NewStrengthTarget();
  NewDirectionTarget();
  char name[64];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "sounds/wind/%02d.wav", i + 1);
    gustSounds[i] = RegisterWeatherSound(name);
  }
  soundCount = 4;
  currentSound = -1;
}

void LevelWind::NewDirectionTarget() {
  // Fixes the angle reached so far as the new start before the blend is reset. Halfway from 0 to 1
  // the new start is 0.5, so the wind turns without a jump. Angles are in radians.
  angleStart = angle = angleStart + (angleTarget - angleStart) * angleBlend;
  angleBlend = 0.0f;
  angleTarget = angle + D() * angleRange;
}

void LevelWind::NewStrengthTarget() {
  // Same order as for the angle: the start must be computed from the old blend and target before
  // either is replaced.
  strengthStart = strengthStart + (strengthTarget - strengthStart) * strengthBlend;
  strengthBlend = 0.0f;
  strengthTarget = U() * strengthRange;
}

void LevelWind::Update() {
  if (!isOn) {
    // Zeroed so that readers such as the snow get no wind left over from before the switch-off.
    windVector = windVectorScaled = D3DXVECTOR3(0, 0, 0);
    return;
  }
  const float dt = WeatherFrameTicks();
  const float now = float(SceneClock.load());
  angleBlend = std::min(1.0f, angleBlend + angleRate * dt);
  angle = angleStart + (angleTarget - angleStart) * angleBlend;
  direction = D3DXVECTOR3(std::sin(angle), 0.0f, std::cos(angle));
  if (U() < 0.01f) NewDirectionTarget();

  strengthBlend = std::min(1.0f, strengthBlend + strengthRate * dt);
  const float s = strengthStart + (strengthTarget - strengthStart) * strengthBlend;
  windVector = direction * s;
  windVectorScaled = windVector * 0.001f;

  // Without a reference the exposure is 0.5. The test below is strict, so neither threshold is
  // passed and no gust starts before calibration.
  const float e = SkyExposure(Def_Rain.visibleCount[1], Def_Rain.referenceCount[1], 0.5f);
  const bool snow = WeatherMode == 2;
  const float chance = snow ? 0.02f : 0.01f;
  const float threshold = snow ? 0.5f : 0.85f;
  const float pause = snow ? 3.0f : minGustInterval;

  if (!gustActive && U() < chance && now - gustStart > pause && e > threshold) {
    gustStart = now;
    gustActive = 1;
    gustDuration = U() * 3.0f + 6.0f;
    if (currentSound != -1) StopVoice(gustSounds[currentSound]);
    int pick = RandomInt(float(soundCount));
    // Redraws until the sound differs from the last one. The try limit bounds the loop, and a
    // single sound would never differ.
    for (int tries = 0; pick == currentSound && soundCount > 1 && tries < 1000; ++tries)
      pick = RandomInt(float(soundCount));
    currentSound = pick;
    PlayVoice(gustSounds[currentSound], 0, true, 0.0f);
    soundVolume = 0;
  }
  bool endedNow = false;
  if (gustActive) {
    // During a gust the target is redrawn and the blend restarted every frame, so the strength
    // covers only a small step toward it each time. From 10 with a target of 60, one tick at rate
    // 0.05 gives 12.5, which makes the wind flutter.
    strengthStart = s;
    strengthBlend = 0.0f;
    strengthTarget = U() * 60.0f + 25.0f;
    const D3DXVECTOR3 eye = WeatherCameraEye();
    auto hold = [&](int32_t index) {
      EmitterAccess em(index);
      if (!em) return;
      em->isOn = 1;
      em->ownerShows = 1;
      // The emitter sits 750 units upwind of the eye, so its particles blow past the camera.
      em->position = eye - direction * 750.0f;
      em->direction = direction * em->directionLength;
      em->alwaysVisible = 1;
      em->isFinished = 0;
    };
    hold(windEmitter);
    if (snow) hold(snowWindEmitter);
    // A gust ends when its time is up or when the camera goes under cover.
    if (now - gustStart > gustDuration || e < 0.7f) {
      gustActive = 0;
      // From here gustStart holds the end time, so the pause before the next gust counts from the
      // end of this one.
      gustStart = now;
      endedNow = true;
      // Must follow the hold calls, which clear isFinished. Both emitters are finished because the
      // weather may have changed from snow during the gust.
      for (int32_t index : {windEmitter, snowWindEmitter})
        if (EmitterAccess em{index}) em->isFinished = 1;
    }
  }
  if (!gustActive && !endedNow) {
    // Between gusts the sound fades by 30 per tick, from 0 to silence in 334 ticks. The clamp
    // below makes the later test for exactly -10000 work.
    const float level = float(soundVolume) - 30.0f * dt;
    soundVolume = int32_t(level);
    if (soundVolume <= -10000) soundVolume = -10000;
    if (U() < 0.25f) {
      strengthStart = s;
      strengthBlend = 0.0f;
      // Calm wind scales with the open sky seen, so it dies down under cover.
      strengthTarget = U() * e * 20.0f;
    }
  }
  if (SoundEnabled && currentSound != -1) {
    const int32_t voice = gustSounds[currentSound];
    if (SoundVoice* v = GetSoundVoice(voice)) v->Volume = soundVolume;
    if (soundVolume == -10000)
      StopVoice(voice);
    else
      PlayVoice(voice, 0, false, 0.0f);
  }
}

// --- snow ---

float SnowBox::halfSize = 2000.0f, SnowBox::size = 4000.0f;
int32_t SnowBox::flakeCount = 0, SnowBox::activeFlakes = 0;
SnowFlake SnowBox::flakes[kMaxSnowFlakes];
IDirect3DVertexBuffer9* SnowBox::flakeBuffer = nullptr;

namespace {
// Places a flake in world coordinates around the camera, unlike the rain drops. The volume is half
// as high as it is wide: for a halfSize of 2000 it reaches 1000 above and below the eye.
void PlaceFlake(SnowFlake& f, const D3DXVECTOR3& c) {
  f.position.x = U() * SnowBox::size - SnowBox::halfSize + c.x;
  f.position.z = U() * SnowBox::size - SnowBox::halfSize + c.z;
  f.position.y = U() * SnowBox::size * 0.5f - SnowBox::halfSize * 0.5f + c.y;
  const float x = D() * 2.0f;
  const float z = D() * 2.0f;
  f.sway = Normalised(D3DXVECTOR3(x, -1.0f, z));
}
}  // namespace

void SnowBox::Init(int count, float half) {
  halfSize = half;
  size = 2.0f * half;
  count = std::max(0, std::min(count, kMaxSnowFlakes));
  const D3DXVECTOR3 c = WeatherCameraEye();
  for (int i = 0; i < count; ++i) {
    PlaceFlake(flakes[i], c);
    flakes[i].speed = 4.0f;
  }
  flakeCount = count;
  activeFlakes = 0;
  ReleaseObject(flakeBuffer);
  if (IDirect3DDevice9* device = RenderDevice.device)
    if (count > 0)
      device->CreateVertexBuffer(UINT(count) * 48, DWORD(VertexBufferUsage), D3DFVF_XYZ, D3DPOOL_DEFAULT,
                                 &flakeBuffer, nullptr);
}

void SnowBox::Release() { ReleaseObject(flakeBuffer); }

void SnowBox::Reset() {
  const D3DXVECTOR3 c = WeatherCameraEye();
  for (int i = 0; i < flakeCount; ++i) {
    SnowFlake& f = flakes[i];
    PlaceFlake(f, c);
    // Equal ends let Update begin from this sway; with the blend at 1 a new target is drawn on the
    // first update that advances time.
    f.swayStart = f.swayTarget = f.sway;
    f.swayBlend = 1.0f;
  }
  activeFlakes = 0;
}

void SnowBox::Update() {
  // Flakes still in the air keep moving after the snow is switched off, until none is active.
  if (WeatherMode != 2 && activeFlakes == 0) return;
  const float dt = WeatherFrameTicks();
  const D3DXVECTOR3 c = WeatherCameraEye();
  void* data = nullptr;
  const bool locked =
      flakeBuffer && flakeBuffer->Lock(0, 0, &data, DefaultLockFlags) == D3D_OK && data != nullptr;
  float* out = static_cast<float*>(data);
  const D3DXVECTOR3 wind = LevelWind::windVector;
  for (int i = 0; i < activeFlakes; ++i) {
    SnowFlake& f = flakes[i];
    f.sway = f.swayStart + (f.swayTarget - f.swayStart) * f.swayBlend;
    f.swayBlend += 0.075f * dt;
    // A sway lasts about 13 ticks. The old target becomes the new start, so the path bends without
    // a break.
    if (f.swayBlend > 1.0f) {
      f.swayStart = f.swayTarget;
      f.swayBlend = 0.0f;
      const float x = D() * 2.0f;
      const float z = D() * 2.0f;
      f.swayTarget = D3DXVECTOR3(x, -1.0f, z);
    }
    const D3DXVECTOR3 d = c - f.position;
    const float k = std::min(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) / size, 1.0f);
    f.position += f.sway * f.speed * dt;
    // Wind weakens with distance from the camera. At 1000 units with a size of 4000, k is 0.25 and
    // the flake takes 0.375 of the wind per tick; at a distance of size or more it takes none.
    f.position += wind * (dt * 0.5f * (1.0f - k));
    const float rx = f.position.x - c.x, rz = f.position.z - c.z;
    // 2 means past the positive side, 1 past the negative side and 0 inside.
    const int ex = rx > halfSize ? 2 : rx < -halfSize ? 1 : 0;
    const int ez = rz > halfSize ? 2 : rz < -halfSize ? 1 : 0;
    const bool respawn = f.position.y - c.y < -0.5f * halfSize;
    if (respawn || ex || ez) {
      // As with the rain, the active range shrinks from its end, and the flake that left is still
      // placed again.
      if (WeatherMode == 0) --activeFlakes;
      if (respawn) {
        f.position.x = U() * size + c.x - halfSize;
        f.position.z = U() * size + c.z - halfSize;
        // Fallen flakes return within the top 50 units of the volume.
        f.position.y = halfSize * 0.5f + c.y - U() * 50.0f;
      } else if (ex) {
        // Wraps the flake to the opposite side, so a moving camera keeps its surroundings filled.
        // Only one axis is handled per frame; a flake outside on both has its z wrapped in a later
        // frame.
        f.position.x += ex == 1 ? size : -size;
      } else {
        f.position.z += ez == 1 ? size : -size;
      }
    }
    if (locked)
      for (int k2 = 0; k2 < 4; ++k2) std::memcpy(out + (size_t(i) * 4 + size_t(k2)) * 3, &f.position, 12);
  }
  if (locked) flakeBuffer->Unlock();
}
