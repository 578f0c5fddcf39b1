// The older menus' sliding sprite button.
#include "game/menu/SpriteMenu.h"

void MenuButton::Init(const int32_t*, float, float, float, float, int32_t, int32_t, bool) {}
bool MenuButton::IsMouseOver() const { return false; }
void MenuButton::Update() {}
