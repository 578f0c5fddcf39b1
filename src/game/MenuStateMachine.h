// The sprite menu's state machine, run once per frame while a menu is up
// (the sprite menu is not built yet: it keeps the widget layer's update going,
// as the state machine does, and runs the front-end menu's update).
#pragma once

void MenuStateMachine();
