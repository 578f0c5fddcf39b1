// Weapon configurations: a named-value store of weapon tuning ("scatter",
// "projectile_speed", ...) that scripts load, read, adjust and save. Files
// are plain text, one "name value" pair per line, and live in the
// configuration folder ("weapons/" in the user data folder); a script's file
// name is confined to that folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct lua_State;

// The name/value pairs of a configuration text: whitespace-separated tokens
// taken in pairs, a later pair overriding an earlier one; a name left
// without a value at the end is ignored. False (and `out` is partly filled)
// when a value is not a finite number.
bool ParseWeaponConfig(const std::string& text, std::map<std::string, float>& out);
// The configuration text of a table: entries in ascending name order, each
// "name value\n" with six significant digits.
std::string FormatWeaponConfig(const std::map<std::string, float>& values);

class WeaponConfigManager {
 public:
  // The seven defaults, each 1.0, and no current file; files in `folder`
  // (ending in a separator; empty: the configuration folder of the user data
  // folder).
  explicit WeaponConfigManager(std::string folder = std::string());

  // The program's one store.
  static WeaponConfigManager& Instance();

  const std::string& CurrentFileName() const { return m_current; }
  void SetCurrentFileName(const std::string& name) { m_current = name; }

  // Loads the current or the named file: 1 when the file opened and parsed,
  // and the table is then the file's pairs alone. A missing, unreadable,
  // oversized or malformed file, or a name that leaves the configuration
  // folder, gives 0 with a log row and keeps the table.
  uint8_t Load();
  uint8_t Load(const std::string& name);
  // Writes the table to the current or the named file: 1 when the whole text
  // was written; 0 with a log row otherwise.
  uint8_t Save();
  uint8_t Save(const std::string& name);

  // 1 when the name was added with the value; 0 when it is already there.
  uint8_t RegValue(const std::string& name, float value);
  // Sets an existing value; a name not in the table is logged.
  void SetValue(const std::string& name, float value);
  // The value; -1 and a log row for a name not in the table.
  float GetValue(const std::string& name) const;
  // The value plus the amount, stored and returned; -1 and a log row for a
  // name not in the table, or a sum that is no longer finite (kept as it was).
  float IncValue(const std::string& name, float amount);

  const std::map<std::string, float>& Values() const { return m_values; }

 private:
  // The file's path inside the folder; false (logged) when the name leaves it.
  bool PathOf(const std::string& name, std::string& path) const;

  std::map<std::string, float> m_values;
  std::string m_current;
  std::string m_folder;
};

// Binds the ten weapon configuration functions of the store to the state.
void RegisterWeaponConfigFunctions(lua_State* L);
