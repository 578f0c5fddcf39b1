// The hero's items as the rest of the engine calls them: the usable item
// mode (its kind, energies and sound), the aim colours, the hero's special
// voice sounds, the mine and bomb state and the hit statistics. No usable
// item of the demo starts a mode, so the mode's per-frame step only keeps
// the kind the frame reads.
#pragma once

#include <cstdint>

// The two player-state flags of the weapon code that hold off an autosave.
extern uint8_t PlayerStateFlags[2];
// The hero's active item kind (804 and 800 draw a full-screen image), 0 none.
extern int32_t ActiveItemKind;
// The usable item mode: its type (0 none), active flag, slot in the active
// tools and the voice of its sound (-1 none).
struct HeroItemMode {
  int32_t type = 0;
  uint8_t active = 0;
  int32_t slot = 0;
  int32_t voice = -1;
};
extern HeroItemMode ActiveItemMode;
extern float HeroItemModeEnergy[2];
// The view scale outside the modes that change it.
constexpr float kDefaultViewScale = 1.2f;
extern float HeroViewScale;
// Per frame in play: the active item kind follows a running mode.
void UpdateActiveItemMode();
// Ends the mode at once: field of view 70, view scale 1.2, its sound
// stopped, no active item.
void CancelActiveItemMode();
// The mode's three state words := 0 (level load).
void ResetItemModeState();

// The select-aim colour (render/SceneSetup.h, red at start) back to white;
// the frame calls it each frame after drawing the aim cursor.
void ResetSelectAimColor();

// The main hero's knock vector.
extern float MainHeroKnock[3];
void ClearMainHeroKnock();
// The slow-motion blend value.
extern float SlowMotionBlend;
void ClearSlowMotionBlend();

// The hero's five special voice sounds (-1 where a file did not load).
constexpr int kHeroSpecialSoundCount = 5;
extern int32_t HeroSpecialSounds[kHeroSpecialSoundCount];
// Registers "sounds/persons/voices_hero/special/dih_01.wav" .. "dih_05.wav".
void LoadHeroSpecialSounds();

// The mine values and their copies taken when the level was set up; the
// bomb word.
extern int32_t MineValues[2], SavedMineValues[2], BombWord;
// The two mine values back from their copies, the bomb word := 0.
void ResetBombState();

// The four counters of the hit statistics.
extern int32_t HitStatistics[4];
void ResetHitStatistics();
