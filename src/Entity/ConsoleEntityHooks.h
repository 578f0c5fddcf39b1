// Console commands of the game object: "abreload" and "pause".
#pragma once

#include <cstdint>
#include <string>

// The three pause flags that "pause" sets (game step, mouse camera, physics).
extern uint8_t ConsolePauseFlags[3];

// "abreload rpg": every entity's RPG ability reloads itself from the entity's
// description. Returns 1 with an argument, 0 without.
float ConsoleCmdAbreload(const char* name, const std::string& argument);
// "pause n": the slow-motion multiplier becomes 0 and the pause flags n != 0.
// Returns 1 with an argument, 0 without.
float ConsoleCmdPause(const char* name, const std::string& argument);
