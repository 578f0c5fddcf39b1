/*
 * Defines the dialog, page-menu and item-mode state at its idle values; the functions have empty
 * bodies and change nothing.
 */
#include "game/TriggersGame.h"

std::atomic<uint8_t> DialogPlaying{0};
int32_t DialogVoice = -1;
int32_t DialogOwnerTrigger = -1;
int32_t DialogSpeakerOverride = -1;
int32_t PageMenuState = 0;
float HeroItemModeEnergy[2] = {0.0f, 0.0f};

void StartDialogTrig(int32_t, int32_t) {}
void ShowLevelHelpText(int32_t) {}
void CancelActiveItemMode() {}
void ResetMenu() {}
