/*
 * Keeps the global state of the hero's item mode, knock, special sounds, mines and hit counters,
 * with the small functions that reset it. A running mode hands its type to ActiveItemKind on each
 * update, so ending a mode has to clear the mode and the kind together, as CancelActiveItemMode
 * does.
 */
#include "game/HeroItems.h"

#include "render/SceneSetup.h"

#include <cstdio>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "sound/VoiceTable.h"

uint8_t PlayerStateFlags[2] = {0, 0};
int32_t ActiveItemKind = 0;
HeroItemMode ActiveItemMode;
float HeroItemModeEnergy[2] = {0.0f, 0.0f};
float HeroViewScale = kDefaultViewScale;
float MainHeroKnock[3] = {0, 0, 0};
float SlowMotionBlend = 0.0f;
int32_t HeroSpecialSounds[kHeroSpecialSoundCount] = {-1, -1, -1, -1, -1};
int32_t MineValues[2] = {0, 0}, SavedMineValues[2] = {0, 0}, BombWord = 0;
int32_t HitStatistics[4] = {0, 0, 0, 0};

// A running mode shows its kind; the kind of an ended mode was cleared when
// it ended.
void UpdateActiveItemMode() {
  if (ActiveItemMode.active) ActiveItemKind = ActiveItemMode.type;
}

void CancelActiveItemMode() {
  constexpr float kPlainFieldOfView = 70.0f;
  cv::fov = kPlainFieldOfView;
  HeroViewScale = kDefaultViewScale;
  if (SoundOn && ActiveItemMode.voice != -1) StopVoice(ActiveItemMode.voice);
  // Forgotten even when sound is off, so a second cancel does not stop a voice number that may
  // serve another sound by then.
  ActiveItemMode.voice = -1;
  ActiveItemMode.type = 0;
  ActiveItemMode.active = 0;
  ActiveItemKind = 0;
}

// Leaves the voice, ActiveItemKind, the field of view and the view scale alone, unlike
// CancelActiveItemMode.
void ResetItemModeState() {
  ActiveItemMode.type = 0;
  ActiveItemMode.active = 0;
  ActiveItemMode.slot = 0;
}

void ResetSelectAimColor() { SelectAimColour = 0xFFFFFFFFu; }

void ClearMainHeroKnock() { MainHeroKnock[0] = MainHeroKnock[1] = MainHeroKnock[2] = 0.0f; }

void ClearSlowMotionBlend() { SlowMotionBlend = 0.0f; }

void LoadHeroSpecialSounds() {
  for (int i = 0; i < kHeroSpecialSoundCount; ++i) {
    char name[64];
    // The precision pads with a zero, so i = 0 gives "dih_01.wav".
    std::snprintf(name, sizeof name, "sounds/persons/voices_hero/special/dih_%2.2d.wav", i + 1);
    HeroSpecialSounds[i] = RegisterSound(name, -1.0f, -1.0f, 0, 0, nullptr, 0, 0, 0, 0, 0);
  }
}

void ResetBombState() {
  MineValues[0] = SavedMineValues[0];
  MineValues[1] = SavedMineValues[1];
  BombWord = 0;
}

void ResetHitStatistics() {
  for (int32_t& counter : HitStatistics) counter = 0;
}
