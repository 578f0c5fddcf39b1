// The sprite menu's options page.
#include "game/menu/OptionsPage.h"

void InitOptionsPage() {}
void OptionsPageStep() {}
void BuildOptionsTab(int) {}
void ClearOptionsControls() {}
void ApplyVideoOptions() {}
void SetGammaPercent(int32_t) {}
