// The sprite menu's state machine, run once per frame while a menu is up
// (the sprite menu is not built yet: it only keeps the widget layer's update
// going, as the state machine does).
#pragma once

void MenuStateMachine();
