// Weapon configurations: a small table of named floats ("projectile_speed",
// "scatter" ...) that scripts load from a text file, read while they fire or
// aim, adjust and save back. The program reaches it only through the script
// functions below.
//
// File format (text): one entry per line, the name, one space, the value
// (the stream's default float formatting: six significant digits) and a line
// end, in ascending name order. Reading takes whitespace-separated tokens in
// pairs, a name and a number; line structure does not matter.
//
// File names from scripts are confined to the configuration folder
// "scripts/weapons/" of the game folder: a relative name is taken inside it
// (a name that already starts with that folder is taken as it is); an
// absolute name, a drive prefix, a "." or ".." component or a trailing
// separator ('\\' counts as '/') is refused with a log row, and the call
// answers 0.
//
// Script functions run on the game step's thread; nothing here takes a lock.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

struct lua_State;

// The folder every configuration file lives in (relative to the game folder).
constexpr const char* kWeaponConfigFolder = "scripts/weapons/";

class WeaponConfigManager {
 public:
  // The seven defaults, all 1.0, and no current file name.
  WeaponConfigManager();

  const std::string& GetCurrentFileName() const { return m_fileName; }
  void SetCurrentFileName(const std::string& name) { m_fileName = name; }

  // Replaces the table with the file's entries: 1. A refused name, a file
  // that cannot be opened or one that does not parse to its end (a value
  // that is not a finite number, a name without a value) gives a log row
  // naming the file and 0, and the table stays as it was. The parameterless
  // form uses the current file name (0 and a log row when it is empty); the
  // named form leaves the current file name alone.
  uint8_t Load();
  uint8_t Load(const std::string& name);
  // Writes the table to the file (created or truncated): 1. A refused name
  // or a file that cannot be created or written gives a log row naming it
  // and 0. The folder "scripts/weapons/" is made when it is missing.
  uint8_t Save();
  uint8_t Save(const std::string& name);

  // Adds the name with the value when it is not in the table: 1; else 0 and
  // nothing changes. The table keeps finite values only: a value that is
  // not finite is not stored, and an increment whose sum is not finite is
  // logged and answers -1.
  uint8_t RegValue(const std::string& name, float value);
  // Sets an existing value; an unknown name is logged and changes nothing.
  void SetValue(const std::string& name, float value);
  // The value; an unknown name is logged and answers -1.
  float GetValue(const std::string& name) const;
  // Adds the amount to an existing value and answers the new value; an
  // unknown name is logged and answers -1.
  float IncValue(const std::string& name, float amount);

  // The table, iterated in ascending byte-wise name order.
  const std::map<std::string, float>& Values() const { return m_values; }

  // The reading and writing steps on their own (the file functions above
  // use them; fuzzing and tests call them on memory). Read replaces the
  // table only when the whole text parses; `fileName` names the source in
  // the log row of a failure.
  bool Read(const char* text, size_t size, const std::string& fileName);
  void Write(std::ostream& out) const;

 private:
  std::map<std::string, float> m_values;
  std::string m_fileName;
};

// The one store of the program (constructed at start-up, gone at exit).
WeaponConfigManager& WeaponConfigs();

// The path inside the game folder that a script's file name stands for:
// "scripts/weapons/<name>", normalised (lower case, '/' separators). False
// for a refused name (see above).
bool WeaponConfigPath(const std::string& name, std::string& path);

// The script functions (the Lua names), on the one store.
std::string weaponConfigGetCurrentFileName();
void weaponConfigSetCurrentFileName(const std::string& name);
uint8_t weaponConfigLoad();
uint8_t weaponConfigLoad(const std::string& name);
uint8_t weaponConfigSave();
uint8_t weaponConfigSave(const std::string& name);
float weaponConfigIncValue(const std::string& name, float amount);
void weaponConfigSetValue(const std::string& name, float value);
float weaponConfigGetValue(const std::string& name);
uint8_t weaponConfigRegValue(const std::string& name, float value);

// Binds the ten script functions into the state. Wrong argument kinds are a
// script error; a number that is not finite is refused by the binding (a
// log row, nothing changes).
void RegisterWeaponConfigFunctions(lua_State* L);
