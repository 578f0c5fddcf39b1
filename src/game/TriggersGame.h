// Game-interface state that trigger actions use: the dialog line state, the
// page screen's menu state, the help text and note list, the hero's item
// modes and the menu reset. Minimal homes until the interface code owns them.
#pragma once

#include "game/ActionKeys.h"

#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> DialogPlaying;
extern int32_t DialogVoice;
extern int32_t DialogOwnerTrigger;
extern int32_t DialogSpeakerOverride;
// Starts dialog line `line` spoken by person `speaker`.
void StartDialogTrig(int32_t line, int32_t speaker);

// The page menu state of the full-screen page screen.
extern int32_t PageMenuState;
void ShowLevelHelpText(int32_t line);

// The hero's usable item mode and the energies of its two modes.
void CancelActiveItemMode();
extern float HeroItemModeEnergy[2];

// Resets the menu (the benchmark end).
void ResetMenu();
