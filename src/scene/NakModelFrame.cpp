// Per-frame update and drawing of the level objects.
#include <cmath>
#include <cstring>

#include "physics/bodies/BodyPoses.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DebugQueues.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "base/winapi/d3dx_math.h"
#include "effects/particles/FireTable.h"
#include "device/FrameClock.h"
#include "device/video/VideoTexture.h"
#include "device/ViewFrustum.h"
#include "scene/WorldDraw.h"
#include "sound/VoiceTable.h"
#include "world/NakModel.h"
#include "world/NakModelMotion.h"
#include "effects/VisualEffects.h"
#include "world/WorldLights.h"
#include "device/TextureTables.h"
#include "device/DeviceObjects.h"
#include "device/CameraState.h"

namespace {

// Each hook is tested before it is called, so unset ones are simply left out.
NakModelDrawHooks DrawHooks;

// Model flag of a deferred draw.
constexpr int kDrawDeferred = 1;

// These model kinds are passed over by both the update and the drawing, so the two have to share
// this test.
bool SkippedKind(int kind) { return kind == 22 || kind == 23 || kind == 25; }

// Moves the object's animation on by one frame step and settles what happens at its end: loop,
// follow-up or hold. A missing animation is first replaced by the model's default, then by number
// 0; if that is missing too, the frame stays at 0.
void AdvanceAnimation(NakModel& o, const ModelRecord& m, float frameFactor) {
  auto exists = [&m](int a) { return a >= 0 && a < static_cast<int>(m.animations.size()) && m.animations[a].present; };
  if (!exists(o.animation)) o.animation = exists(m.defaultAnimation) ? m.defaultAnimation : 0;
  if (!exists(o.animation)) {
    o.animFrame = 0.0f;
    return;
  }
  const ModelAnimation& a = m.animations[o.animation];
  // Catches a frame left over from another animation, whose range may lie elsewhere.
  if (o.animFrame < static_cast<float>(a.start) || o.animFrame > static_cast<float>(a.end))
    o.animFrame = static_cast<float>(a.start);
  o.animFrame += a.speed * frameFactor;
  if (o.animFrame <= static_cast<float>(a.end)) return;
  // The overshoot is dropped: with end 30 and loopFrame 10, a step from 29.5 to 30.5 continues at
  // exactly 10.
  if (a.loopFrame != -1) {
    o.animFrame = static_cast<float>(a.loopFrame);
  } else if (exists(a.followUp)) {
    o.animation = a.followUp;
    o.animFrame = static_cast<float>(m.animations[a.followUp].start);
  } else {
    // Holding works by stepping past the end and being set back to it on each update.
    o.animFrame = static_cast<float>(a.end);
  }
}

void AdvanceTextures(NakModel& o, const ModelRecord& m, float frameFactor) {
  for (const ModelMaterial& mat : m.materials) {
    if (mat.videoTexture != -1) MarkVideoTextureUsed(mat.videoTexture);
    if (mat.animatedFrames < 2) continue;
    const float frames = static_cast<float>(mat.animatedFrames);
    // frameSpeed counts hundredths of a frame: 25 at a frame factor of 1 advances the texture by
    // 0.25.
    o.textureFrame += mat.frameSpeed * frameFactor * 0.01f;
    if (o.textureFrame >= frames) o.textureFrame = mat.holdLastFrame ? frames - 1.0f : 0.0f;
    // The frame to blend towards. With 4 frames, 3.5 gives 4, which becomes 0, or stays at 3 when
    // the last frame is held.
    int32_t next = static_cast<int32_t>(o.textureFrame) + 1;
    if (next >= mat.animatedFrames) next = mat.holdLastFrame ? mat.animatedFrames - 1 : 0;
    o.textureFrameNext = next;
    o.textureBlend = static_cast<float>(next) - o.textureFrame;
  }
}

// Runs the per-frame logic of one object and decides in visibleNow whether DrawNakModels will draw
// it. Burning, hit sounds, animation and visibility follow in that order, and any early return
// leaves the object undrawn.
void UpdateRow(int index, const float eye[3], float sceneClock, float frameFactor, bool mainPass) {
  NakModel& o = NakModels.rows[index];
  o.lightFactor = 1.0f;
  if (o.lightLinked) o.lightFactor = WorldLightIntensityByte(o.linkedLight, 255) / 255.0f;
  // Cleared before the first return, so an object that drops out below cannot keep last frame's
  // visibility.
  o.visibleNow = 0;
  o.deferredDrawn = 0;
  if (!o.active || !o.modelReady || !o.visible || o.removed) return;
  ModelRecord* m = GetModel(o.model);
  if (!m) return;
  if (m->kind == 17 || m->kind == 18 || m->kind == 19) return;
  // Objects with a lateStart sit out the first two updates after a load; UpdateNakModelsFrame
  // raises the counter after its loop.
  if (o.lateStart != -1 && NakModelFramesSinceLoad < 2) return;
  if (SkippedKind(m->kind)) return;
  if (o.typeUpgrade && o.type == 1) o.type = 2;

  if (o.canBurn && o.burnState == 1 && o.fire >= 0 && o.fire < 1024) {
    Fire& fire = FireTable[o.fire];
    const float burnt = sceneClock - o.burnStart;
    // The fire shrinks to a third of its base size, not to nothing: with burnTime 10, it is at 2/3
    // after 5 and at 1/3 after 10, when it is switched off.
    fire.size = (1.0f - burnt / (o.burnTime * 1.5f)) * fire.baseSize;
    if (burnt > o.burnTime) {
      o.burnState = 2;
      fire.isOn = 0;
    }
  }

  if (o.pendingHitSound && SoundOn) {
    // A new hit waits until the object's previous hit sound has ended; until then it stays pending
    // and is tried again at the next update.
    const SoundVoice* voice = GetSoundVoice(o.hitVoice);
    if (o.hitVoice == -1 || !voice || !voice->Active) {
      o.hitVoice = PlayMaterialHitSound(o.hitSoundPosition, m->surfaceMaterial, o.pendingHitSound, m->hitSoundKind);
      o.pendingHitSound = 0;
    }
  }

  // Only the main pass moves time on, so a mirror pass that updates the objects too does not make
  // them run faster. It comes before the culling, so objects out of view keep animating.
  if (mainPass) {
    AdvanceAnimation(o, *m, frameFactor);
    o.motionPitch += o.autoRotateSpeed[0] * frameFactor;
    o.motionYaw += o.autoRotateSpeed[1] * frameFactor;
    o.motionRoll += o.autoRotateSpeed[2] * frameFactor;
    AdvanceTextures(o, *m, frameFactor);
  }

  float d2 = 0.0f;
  for (int k = 0; k < 3; ++k) d2 += (o.boundsCentre[k] - eye[k]) * (o.boundsCentre[k] - eye[k]);
  o.cameraDistance = std::sqrt(d2);
  if (NakModelCulledByDistance(o, o.cameraDistance, m->drawDistance, m->noCull != 0)) return;

  // boxMax holds half extents around boundsCentre, so the same three values are added for one
  // corner and subtracted for the other.
  const D3DXVECTOR3 boxMax(o.boundsCentre[0] + o.boxMax[0], o.boundsCentre[1] + o.boxMax[1],
                           o.boundsCentre[2] + o.boxMax[2]);
  const D3DXVECTOR3 boxMin(o.boundsCentre[0] - o.boxMax[0], o.boundsCentre[1] - o.boxMax[1],
                           o.boundsCentre[2] - o.boxMax[2]);
  const bool inside = (m->kind == 24 || m->kind == 26) ? FrameViewFrustum.IsBoxInside(boxMax, boxMin) != 0
                                                       : FrameViewFrustum.IsBoxVisible(boxMax, boxMin) != 0;
  // 10 means outside the view but drawn all the same; DrawRow hands that on as alwaysDrawnMark.
  o.visibleNow = inside ? 1 : (o.alwaysDrawn ? 10 : 0);
}

// Draws one object by lending its state to the shared model record: it picks the model, builds the
// matrix, fills the record's draw state, calls DrawModel and puts the record back.
void DrawRow(int index, int latePass) {
  NakModel& o = NakModels.rows[index];
  const ModelRecord* base = GetModel(o.model);
  if (!base) return;
  const float frameFactor = AveragedFrameFactor;
  const bool mainPass = MainPassFlag != 0;

  o.lodCurrent = 0;
  if (cv::lod && o.lodCount >= 2 && o.burnState != 1) {
    // A distance of zero or less becomes 1 to keep the division valid. With lodDistance 500, an
    // object 1200 away gets level 2, or level 1 if it has only two levels.
    const float lodDistance = base->lodDistance > 0.0f ? base->lodDistance : 1.0f;
    int32_t lod = static_cast<int32_t>(o.cameraDistance / lodDistance);
    if (lod > static_cast<int32_t>(o.lodCount) - 1) lod = static_cast<int32_t>(o.lodCount) - 1;
    if (lod < 0) lod = 0;
    // With lodHold, and without lodLock, the first draw uses the full model; levels apply once
    // drawnOnce is set.
    if (o.lodHold && !o.lodLock && !o.drawnOnce) lod = 0;
    o.lodCurrent = lod;
  }
  // Only levels 1 to 3 have an entry that is read here; level 0 and anything above 3 use the base
  // model. A destroyed model overrides the level chosen.
  int drawn = o.lodCurrent > 0 && o.lodCurrent < 4 ? o.lodModels[o.lodCurrent] : o.model;
  if (o.destroyed && o.destroyedModel != -1) drawn = o.destroyedModel;
  ModelRecord* m = GetModel(drawn);
  if (!m) return;

  // Waypoint turning: a positive speed turns down towards a smaller target
  // yaw, a negative one up, a step at a time until the target is reached.
  if (o.turnSpeed != 0.0f && o.motionYaw != o.targetYaw) {
    o.motionYaw -= o.turnSpeed * frameFactor;
    // Stops an overshoot: from yaw 1.0 towards 0.9 in a step of 0.2, the result 0.8 is set back to
    // 0.9.
    if ((o.turnSpeed > 0.0f && o.motionYaw < o.targetYaw) || (o.turnSpeed < 0.0f && o.motionYaw > o.targetYaw))
      o.motionYaw = o.targetYaw;
  }
  D3DXMATRIX scale;
  D3DXMatrixScaling(&scale, o.scale[0], o.scale[1], o.scale[2]);
  D3DXMATRIX motion;
  D3DXMatrixRotationYawPitchRoll(&motion, o.motionYaw, o.motionPitch, o.motionRoll);
  // Row-vector order: the object's own rotation comes first, then its scale, then its placement in
  // the world.
  const D3DXMATRIX world = motion * scale * D3DXMATRIX(o.worldMatrix);
  std::memcpy(o.drawMatrix, static_cast<const float*>(world), sizeof o.drawMatrix);

  if (mainPass)
    for (int k = 0; k < 64; ++k) {
      o.scrollU[k] += o.scrollSpeedU[k] * frameFactor;
      o.scrollV[k] += o.scrollSpeedV[k] * frameFactor;
    }

  // Several objects can use the same model record, so its draw state is saved here and restored
  // after DrawModel; otherwise the next object would inherit this one's colours, matrices and
  // marks.
  const ModelDrawState saved = m->draw;
  const uint8_t savedBump = m->bumpMapping;
  ModelDrawState& s = m->draw;
  std::memcpy(s.worldMatrix, o.drawMatrix, sizeof s.worldMatrix);
  // Outside deferred mode, bump mapping is kept only within the model's bumpDistance.
  if (!cv::deffered) {
    if (o.cameraDistance < m->bumpDistance) {
      m->bumpMapping = o.bumpMapped;
    } else {
      m->bumpMapping = 0;
      m->drawnWithoutBump = 1;
    }
  }
  s.bumpMapping = m->bumpMapping;
  s.animFrame = o.animFrame;
  for (int k = 0; k < 3; ++k) s.boundsCentre[k] = o.boundsCentre[k];
  s.scrollU = o.scrollU;
  s.scrollV = o.scrollV;
  s.drawFlag = o.drawFlag;
  // Brightness becomes an opaque grey from its low byte: 128 gives 0xFF808080.
  const uint32_t grey = static_cast<uint32_t>(o.brightness) & 0xFFu;
  s.colour = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
  s.shieldOn = o.shieldOn;
  s.shieldColour = o.shieldColour;
  s.shieldWidth = o.shieldWidth;
  s.selfIllumOff = o.selfIllumOff;
  const NakModelBuffers& buffers = NakModels.buffers[index];
  s.boneMatrices = buffers.boneMatrices.empty() ? nullptr : buffers.boneMatrices.data();
  s.boneMatricesDrawn = buffers.boneMatricesDrawn.empty() ? nullptr : buffers.boneMatricesDrawn.data();
  s.lightFactor = o.lightFactor;
  s.alwaysDrawnMark = o.visibleNow == 10 ? 1 : 0;
  if (latePass) {
    s.bumpMapping = 0;
    s.latePassMark = 1;
  }

  int flags = 0;
  // In deferred mode, models with more than one bone are flagged, and deferredDrawn records it
  // until the next update clears it.
  if (cv::deffered && m->boneNames.size() > 1) {
    flags = kDrawDeferred;
    o.deferredDrawn = 1;
  }
  DrawModel(drawn, 0, flags, 0);

  m->draw = saved;
  m->bumpMapping = savedBump;
  if (!latePass)
    if (DrawHooks.objectDrawn) DrawHooks.objectDrawn(index);
  o.drawnOnce = 1;
  // Done after the draw and never in the late pass, and only for objects whose motionKind is 0 and
  // whose body is not locked.
  if (!latePass && o.motionKind == 0 && o.shapesFollowBones && !o.bodyLocked) UpdateBoneShapes(index);
}

}  // namespace

void SetNakModelDrawHooks(const NakModelDrawHooks& hooks) { DrawHooks = hooks; }

void UpdateNakModelsFrame() {
  if (!cv::drawnakmd) return;
  float eye[3];
  GetSceneCameraEye(eye);
  const float sceneClock = static_cast<float>(SceneClock.load());
  const float frameFactor = AveragedFrameFactor;
  const bool mainPass = MainPassFlag != 0;
  for (size_t i = 0; i < NakModels.rows.size(); ++i) UpdateRow(static_cast<int>(i), eye, sceneClock, frameFactor, mainPass);
  // Counted after the loop and stopped at 2, which is all that the lateStart test needs.
  if (NakModelFramesSinceLoad < 2) ++NakModelFramesSinceLoad;
}

void DrawNakModels(int latePass) {
  // The fixed path draws the frame's debug lines and texts with the level
  // objects of its main pass (once a frame; reflections and the late pass
  // leave the queues for it).
  if (!latePass && MainPassFlag) DrawDebugQueues();
  if (!cv::drawnakmd) return;
  if (!latePass) {
    if (DrawHooks.drawCartridgeCases) DrawHooks.drawCartridgeCases();
    // With multicore on, nothing is updated here, so UpdateNakModelsFrame has to be called from
    // elsewhere for visibleNow to be current.
    if (!cv::multicore) UpdateNakModelsFrame();
  }
  for (int32_t index : NakModels.order) {
    // The draw order is a separate list of row numbers, so entries outside the table are skipped.
    if (index < 0 || static_cast<size_t>(index) >= NakModels.rows.size()) continue;
    const NakModel& o = NakModels.rows[index];
    if (!o.visibleNow || !o.active || !o.modelReady || !o.visible || o.removed) continue;
    const ModelRecord* m = GetModel(o.model);
    if (!m || m->hidden || SkippedKind(m->kind)) continue;
    // An object belongs to exactly one of the two passes, so calling both draws nothing twice.
    if ((o.latePass != 0) != (latePass != 0)) continue;
    DrawRow(index, latePass);
  }
}
