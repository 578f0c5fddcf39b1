/*
 * Brings up the sound device or falls back to silence, then once a frame turns the camera into a
 * listener and runs the other sound units from it. InitSoundDevice sets SoundDeviceReady, without
 * which UpdateSoundListener skips the device work. BuildListenerMatrix supplies the position for
 * the zone search and the matrix for ToListenerSpace. The lock covers ListenerPosition only, so
 * other threads must not read the matrices or heading during an update.
 */
#include "sound/SoundDevice.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"
#include "base/math/MathUtil.h"
#include "core/LoopState.h"
#include "platform/dsound/dsound.h"
#include "device/FrameClock.h"
#include "device/CameraState.h"
#include "sound/EaxZones.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "sound/SoundOcclusion.h"

bool SoundDeviceReady = false;
uint8_t CameraFrozen = 0;
uint32_t Buffer3DFlags = 0xB8;
uint32_t Buffer2DFlags = 0xA8;
D3DXMATRIX ListenerMatrix;
D3DXMATRIX ListenerRotation;
float ListenerHeading = 0.0f;
D3DXVECTOR3 ListenerPosition(0, 0, 0);
EaxMaterialPreset EaxMaterialPresets[9] = {};
int32_t EaxEnvironmentMap[26];
int32_t LastEaxEnvironment = -1;

namespace {

void FillMaterialPresets() {
  static const EaxMaterialPreset kRows[8] = {
      {-2800, 0.71f, 0.43f},  // single window
      {-5000, 0.40f, 0.50f},  // double window
      {-1800, 0.66f, 0.66f},  // thin door
      {-4400, 0.64f, 0.27f},  // thick door
      {-4000, 0.50f, 0.30f},  // wood wall
      {-5000, 0.60f, 0.24f},  // brick wall
      {-6000, 0.68f, 0.20f},  // stone wall
      {-1200, 0.15f, 1.00f},  // curtain
  };
  // Row 8 is left alone; it belongs to the custom occluder.
  for (int i = 0; i < 8; ++i) EaxMaterialPresets[i] = kRows[i];
  // The map starts as identity: each environment number is sent unchanged.
  for (int i = 0; i < 26; ++i) EaxEnvironmentMap[i] = i;
}

}  // namespace

// Scales the distance above a floor of -c. Base -4000 at 50 percent has c = 6000, so 2000 is
// halved and the result is -5000; 0 percent gives -6000. The product is 64-bit so that it cannot
// overflow.
int32_t VolumeFromPercent(int32_t base, int32_t percent) {
  const int32_t c = std::max(6000, std::abs(base));
  const int64_t v = (int64_t(base + c) * percent) / 100 - c;
  return int32_t(std::max<int64_t>(v, -c));
}

uint32_t SlowMotionFrequency(bool exempt) {
  if (!SlowMotionActive() || exempt) return 0;
  return uint32_t(cv::slowmomult * 10000.0f);
}

namespace {
std::mutex g_listenerLock;
}  // namespace

D3DXVECTOR3 ListenerPositionNow() {
  std::lock_guard<std::mutex> lock(g_listenerLock);
  return ListenerPosition;
}

void BuildListenerMatrix() {
  const CameraStateRecord& cam = CameraState;
  {
    std::lock_guard<std::mutex> lock(g_listenerLock);
    ListenerPosition = D3DXVECTOR3(cam.eye[0], cam.eye[1], cam.eye[2]);
  }
  D3DXVECTOR3 look(cam.target[0] - cam.eye[0], 0.0f, cam.target[2] - cam.eye[2]);
  // A camera looking straight up or down has no horizontal direction to normalize, so +z is used.
  if (D3DXVec3Length(&look) < 1e-6f) look = D3DXVECTOR3(0, 0, 1);
  D3DXVec3Normalize(&look, &look);
  ListenerHeading = HeadingFromDirection(look) + float(M_PI) / 2.0f;
  D3DXMATRIX translate;
  D3DXMatrixTranslation(&translate, -ListenerPosition.x, -ListenerPosition.y, -ListenerPosition.z);
  D3DXMatrixRotationY(&ListenerRotation, -ListenerHeading);
  // Translation comes first, so the rotation turns the world about the listener at the origin.
  D3DXMatrixMultiply(&ListenerMatrix, &translate, &ListenerRotation);
}

D3DXVECTOR3 ToListenerSpace(const float world[3]) {
  const D3DXVECTOR3 p(world[0], world[1], world[2]);
  D3DXVECTOR3 out;
  D3DXVec3TransformCoord(&out, &p, &ListenerMatrix);
  return out;
}

bool TestSupport(const void* propertySet, uint32_t) { return propertySet && dsound::EfxAvailable(); }

void InitSoundDevice() {
  OpenAudioDevice();
  FillMaterialPresets();
  if (!SoundEnabled) {
    SoundDeviceReady = false;
    if (AudioLibraryMissing) ENGINE_LOG(2, "No sound device: music and streamed sounds stay silent");
    return;
  }
  if (EaxEnabled) {
    Buffer3DFlags = 0x600B0;
    Buffer2DFlags = 0x400A0;
  } else {
    EaxActive = 0;
    Buffer3DFlags = 0xB8;
    Buffer2DFlags = 0xA8;
  }
  if (!dsound::CreateDevice()) {
    SoundEnabled = 0;
    SoundDeviceReady = false;
    ENGINE_LOG(2, "No sound device: the game runs silent");
    return;
  }
  SoundDeviceReady = true;
  ResetVoiceCounters();
  // The environment and buffer properties need EFX.
  if (EaxActive && !TestSupport(&EaxActive, 0)) EaxActive = 0;
  // No environment equals -1, so the first update with EaxActive set sends one.
  LastEaxEnvironment = -1;
  BuildListenerMatrix();
}

void ReleaseSoundDevice() {
  if (!SoundEnabled && !SoundDeviceReady) return;
  dsound::ReleaseDevice();
  SoundDeviceReady = false;
}

void UpdateSoundListener() {
  // A frozen camera also holds back the loader service at the end.
  if (CameraFrozen) return;
  // Runs before the zone search below, so it acts on the zone found by the previous update.
  if (SoundDeviceReady) UpdateLevelAmbience();
  if (!SoundEnabled) return;
  if (SoundDeviceReady) {
    // Read before the flag is cleared: true only if no occlusion test was marked since the last
    // update. Sources and voices share this one answer.
    const bool mayTestAgain = !OcclusionTestedThisFrame;
    OcclusionTestedThisFrame = false;
    // Must precede the zone search, which tests the new ListenerPosition.
    BuildListenerMatrix();
    const int environment = FindListenerEaxZone();
    UpdateSoundPointRepeats();
    UpdateSoundSources(mayTestAgain);
    UpdateVoices(mayTestAgain);
    // Any open menu selects environment 0 instead of the zone's.
    const int wanted = MenuState != 0 ? 0 : environment;
    // Sends only changes, and the range check keeps the index inside the 26-entry map.
    if (EaxActive && wanted != LastEaxEnvironment && wanted >= 0 && wanted < 26) {
      LastEaxEnvironment = wanted;
      dsound::SetListenerEnvironment(EaxEnvironmentMap[wanted]);
    }
  }
  // Runs whenever sound is enabled, even if the device is not ready.
  ServiceSoundLoader();
}
