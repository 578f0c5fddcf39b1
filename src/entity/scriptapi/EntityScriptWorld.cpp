// Script functions that work on no entity of the script's: the level's music
// and sound emitters by number, the weather mode and the player's character
// controller riding a level object's shape.
#include "entity/abilities/MoverAb.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "base/log/LogMgr.h"
#include "physics/Physics.h"
#include "effects/VisualEffects.h"
#include "sound/SoundEmitters.h"
#include "world/NakModel.h"

namespace entityscript {

namespace {

// The emitter of a music number, or null: a number past the list is logged.
SoundEmitter* Music(uint32_t number) {
  const size_t count = SoundEmitterList.size();
  if (number >= count) {
    ENGINE_LOG(3, "incorrect music number ( %i | %i )", int(number), int(count));
    return nullptr;
  }
  return SoundEmitterList[number];
}

// The number as an emitter index for the emitter functions.
int32_t Index(uint32_t number) { return int32_t(number); }

const float* PointOrZero(const Vec3* position, float out[3]) {
  out[0] = position ? position->x : 0.0f;
  out[1] = position ? position->y : 0.0f;
  out[2] = position ? position->z : 0.0f;
  return out;
}

// The physics actor of level object `object`; null for a row outside the table.
NxActor* ObjectActor(uint32_t object) {
  if (object >= NakModels.count || object >= GameBodies.size()) return nullptr;
  return GameBodies[object].actor;
}

CMoverAb* PlayerMover() { return GetMover(GetEntityPlayer()); }

}  // namespace

// --- music --------------------------------------------------------------------------

uint32_t ScriptAddLevelMusic(const char* file) { return uint32_t(AddSoundEmitter(file)); }

uint32_t ScriptAdd3DLevelMusic(const char* file, const Vec3* position, float inner, float outer) {
  float at[3];
  return uint32_t(AddSoundEmitter3D(file, PointOrZero(position, at), inner, outer));
}

void Script3DLevelMusicPos(uint32_t number, const Vec3* position) {
  if (SoundEmitter* e = Music(number)) PointOrZero(position, e->position);
}

void ScriptLevelMusicVol(uint32_t number, float percent) {
  if (Music(number)) SoundEmitter::SetVolume(Index(number), percent);
}

void MusicSetVol(uint32_t number, float percent) { ScriptLevelMusicVol(number, percent); }

void MusicFadeDown(uint32_t number, float speed) {
  if (Music(number)) FadeEmitterDown(Index(number), speed);
}

void MusicFadeUp(uint32_t number, float speed) {
  if (Music(number)) FadeEmitterUp(Index(number), speed);
}

void MusicPlay(uint32_t number) {
  if (Music(number)) PlayEmitter(Index(number));
}

void MusicPause(uint32_t number) {
  if (Music(number)) PauseEmitter(Index(number));
}

void MusicStop(uint32_t number) {
  if (Music(number)) StopEmitter(Index(number));
}

void MusicResetPos(uint32_t number) {
  if (Music(number)) RewindEmitter(Index(number));
}

void MusicSetRepeat(uint32_t number, bool repeat) {
  if (Music(number)) SetEmitterRepeat(Index(number), repeat);
}

// --- weather ------------------------------------------------------------------------

void SetRain(int32_t mode) { RainEffect.mode = mode; }

// --- the player's controller -----------------------------------------------------------

bool EntityPlayerAttachToActorShape(uint32_t object, uint32_t shape) {
  NxActor* actor = ObjectActor(object);
  CMoverAb* mover = actor ? PlayerMover() : nullptr;
  if (!mover || shape > uint32_t(INT32_MAX)) return false;
  return mover->AttachToShapeHere(actor, int(shape), int(object));
}

bool EntityPlayerAttachToActorShape(uint32_t object, uint32_t shape, const Vec3& offset) {
  NxActor* actor = ObjectActor(object);
  CMoverAb* mover = actor ? PlayerMover() : nullptr;
  if (!mover || shape > uint32_t(INT32_MAX)) return false;
  return mover->AttachToShape(actor, int(shape), int(object), NxVec3(offset.x, offset.y, offset.z));
}

bool EntityPlayerDetachFromActor() {
  CMoverAb* mover = PlayerMover();
  if (!mover) return false;
  mover->Detach();
  return true;
}

bool IsPlayerAnimPlayed(int32_t) { return false; }
void PlayPlayerAnim(int32_t) {}

}  // namespace entityscript
