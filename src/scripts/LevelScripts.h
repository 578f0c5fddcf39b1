// The scripting side of a level start: the level's physics build, the
// script objects of the level, its level objects, triggers and persons, and
// the start-up script with its eight globals. Also `dofileres`, a script
// running a further script file.
#pragma once

#include <cstdint>
#include <string>

// Called once per level start on the level-load thread, after the game
// object's initialisation and before the start-up script.
void LoadLevelScripts();
// Runs the file and copies its globals "god", "disable_ai", "debug",
// "speed", "fps", "wide", "MainHeroGrenadeToolNum" and "GrenadeToolNum"
// into their settings (each only when it holds a number).
void RunStartupScript(const char* name);
// The script function "dofileres": runs the named file in the state now.
void dofileres(const std::string& name);

// The script file names that level objects and persons carry: an empty
// name means no script. The level-object names are kept beside the rows
// (up to 63 characters each), set by "bindScriptToAnyGameObject"; a
// person's is the script file field of its record (up to 127 characters;
// empty for an index outside the person table or an empty slot).
const char* NakModelScriptFile(int index);
std::string PersonScriptFile(int index);

// The script function "bindScriptToAnyGameObject": gives every placed level
// object whose model file name (slashes either way, any case) equals the
// object name the script file, replacing its script object; the number of
// objects bound. Only owner type 1 (level objects) binds anything.
int32_t bindScriptToAnyGameObject(int32_t ownerType, const std::string& objectName, const std::string& scriptFile);
