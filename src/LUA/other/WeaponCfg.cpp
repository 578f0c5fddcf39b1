/*
 * Keeps a table of named floats and moves it between memory and small text files. Scripts reach it
 * through free functions that forward to one shared store, built on first use. A load turns a name
 * into a confined path, reads the text and parses it into a fresh map; a save formats the table
 * and writes it to a path built the same way. Calls without a file name need an earlier
 * SetCurrentFileName, because the current name starts empty and loading or saving a named file
 * leaves it unchanged.
 */
#include "LUA/other/WeaponCfg.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

#include "LUA/LogMgr.h"
#include "LUA/LuaBind.h"
#include "core/FileSystem.h"
#include "game/UserDataFolder.h"

namespace {

// Configuration files are a few dozen lines; anything far larger is not one.
constexpr long kMaxConfigFileSize = 1 << 20;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A value token as the C locale's stream reads a float, the whole token
// consumed; false for anything else or a value that is not finite.
bool ParseValue(const std::string& token, float& value) {
  std::istringstream in(token);
  in.imbue(std::locale::classic());
  float v = 0.0f;
  in >> v;
  // The order matters: peek() at the end of the stream can itself set the fail bit, so fail() is
  // asked first. "1.5" passes, while "1.5x" leaves 'x' unread and is refused.
  if (in.fail() || in.peek() != std::char_traits<char>::eof() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Reads the whole file; false (logged) when it does not open, is too large
// or cannot be read.
bool ReadConfigFile(const std::string& path, std::string& text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ENGINE_LOG(3, "Weapon config %s cannot be opened", path.c_str());
    return false;
  }
  text.clear();
  char block[4096];
  size_t n = 0;
  bool ok = true;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) {
    // Tested before the append, so the text never grows past the limit; a file of exactly 1048576
    // bytes still passes.
    if (text.size() + n > static_cast<size_t>(kMaxConfigFileSize)) {
      ENGINE_LOG(3, "Weapon config %s is larger than %ld bytes", path.c_str(), kMaxConfigFileSize);
      ok = false;
      break;
    }
    text.append(block, n);
  }
  // fread gives 0 both at the end of the file and on an error; only ferror tells them apart.
  if (ok && std::ferror(f)) {
    ENGINE_LOG(3, "Weapon config %s cannot be read", path.c_str());
    ok = false;
  }
  std::fclose(f);
  return ok;
}

}  // namespace

// Alternates between expecting a name and expecting a value. Line breaks count as plain
// whitespace: "scatter 2 scatter 3 speed" gives scatter = 3 and drops speed.
bool ParseWeaponConfig(const std::string& text, std::map<std::string, float>& out) {
  std::string name;
  bool haveName = false;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSpace(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsSpace(text[i])) ++i;
    // An empty token occurs only when trailing whitespace has run to the end of the text.
    if (start == i) break;
    std::string token = text.substr(start, i - start);
    if (!haveName) {
      name = std::move(token);
      haveName = true;
      continue;
    }
    float value = 0.0f;
    if (!ParseValue(token, value)) return false;
    out[name] = value;
    haveName = false;
  }
  return true;
}

// The classic locale keeps the decimal point a '.', which ParseValue expects. The stream's default
// precision rounds, so 0.1234567 is written as 0.123457 and loads back as that.
std::string FormatWeaponConfig(const std::map<std::string, float>& values) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  for (const auto& entry : values) os << entry.first << ' ' << entry.second << '\n';
  return os.str();
}

// These names exist from the start, so SetValue and IncValue work on them without a prior
// RegValue.
WeaponConfigManager::WeaponConfigManager(std::string folder) : m_folder(std::move(folder)) {
  for (const char* name : {"min_attack_radius", "max_attack_radius", "projectile_speed", "rnd_projectile_speed",
                           "scatter", "projectile_energy", "rnd_projectile_energy"})
    m_values[name] = 1.0f;
}

WeaponConfigManager& WeaponConfigManager::Instance() {
  static WeaponConfigManager store;
  return store;
}

// Load and Save both come through here, so either one may create the default folder. A folder
// given to the constructor is used as a plain prefix and is not created.
bool WeaponConfigManager::PathOf(const std::string& name, std::string& path) const {
  std::string folder = m_folder;
  if (folder.empty()) {
    folder = UserDataPath("weapons");
    if (folder.empty()) {
      ENGINE_LOG(3, "Weapon config %s: there is no user data folder", name.c_str());
      return false;
    }
    ::mkdir(folder.c_str(), 0755);
    folder += '/';
  }
  char confined[kMaxFileNameLength + 1];
  // c_str() would end at an embedded zero byte and a shortened name would be checked and opened,
  // so such a name is refused first.
  if (std::memchr(name.data(), '\0', name.size()) ||
      !NormalizeConfinedPath(name.c_str(), confined, sizeof confined)) {
    ENGINE_LOG(3, "Weapon config file name %s is refused: it leaves the configuration folder", name.c_str());
    return false;
  }
  path = folder + confined;
  return true;
}

uint8_t WeaponConfigManager::Load() {
  if (m_current.empty()) {
    ENGINE_LOG(3, "You trying to load weapon config, but filename is unknown");
    return 0;
  }
  return Load(m_current);
}

uint8_t WeaponConfigManager::Load(const std::string& name) {
  std::string path, text;
  // Both helpers log their own failures, so nothing is logged again here.
  if (!PathOf(name, path) || !ReadConfigFile(path, text)) return 0;
  // The table changes only once the whole file has been read.
  std::map<std::string, float> values;
  if (!ParseWeaponConfig(text, values)) {
    ENGINE_LOG(3, "Weapon config %s holds a value that is not a finite number; nothing was loaded", path.c_str());
    return 0;
  }
  // Names missing from the file disappear, the constructor's defaults included; GetValue then
  // answers -1 for them until they are registered again.
  m_values.swap(values);
  return 1;
}

uint8_t WeaponConfigManager::Save() {
  if (m_current.empty()) {
    ENGINE_LOG(3, "You trying to save weapon config, but filename is unknown");
    return 0;
  }
  return Save(m_current);
}

uint8_t WeaponConfigManager::Save(const std::string& name) {
  std::string path;
  if (!PathOf(name, path)) return 0;
  const std::string text = FormatWeaponConfig(m_values);
  // Opening with "wb" empties an existing file, so the path is settled and the text is ready
  // before this point.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    ENGINE_LOG(3, "Weapon config %s cannot be written: %s", path.c_str(), std::strerror(errno));
    return 0;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose flushes what is still buffered, so a write error may show only here. It runs after a
  // short write too, which releases the handle.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    ENGINE_LOG(3, "Weapon config %s was not written whole", path.c_str());
    return 0;
  }
  return 1;
}

// emplace leaves an existing entry alone: registering "scatter" with 1 after a file set it to 2
// keeps 2 and returns 0.
uint8_t WeaponConfigManager::RegValue(const std::string& name, float value) {
  return m_values.emplace(name, value).second ? 1 : 0;
}

// Never adds a name, so a misspelt one gives a log row and not a new entry that Save would write
// out.
void WeaponConfigManager::SetValue(const std::string& name, float value) {
  auto it = m_values.find(name);
  if (it == m_values.end()) {
    ENGINE_LOG(1, "Weapon config with name %s is not found", name.c_str());
    return;
  }
  it->second = value;
}

float WeaponConfigManager::GetValue(const std::string& name) const {
  auto it = m_values.find(name);
  if (it == m_values.end()) {
    ENGINE_LOG(1, "Weapon config with name %s is not found", name.c_str());
    return -1.0f;
  }
  return it->second;
}

float WeaponConfigManager::IncValue(const std::string& name, float amount) {
  auto it = m_values.find(name);
  if (it == m_values.end()) {
    ENGINE_LOG(1, "Weapon config with name %s is not found", name.c_str());
    return -1.0f;
  }
  const float sum = it->second + amount;
  // Tested before storing: 3e38 + 3e38 exceeds the float range and becomes infinite, and
  // ParseValue would refuse such a value on a later load.
  if (!std::isfinite(sum)) {
    ENGINE_LOG(1, "Weapon config %s: the sum is not a finite number; the value is kept", name.c_str());
    return -1.0f;
  }
  it->second = sum;
  return sum;
}

// --- script functions ------------------------------------------------------------

namespace {

// The bindings take plain function addresses, so each method gets a free wrapper; the two Load and
// two Save overloads get separate names.
WeaponConfigManager& Store() { return WeaponConfigManager::Instance(); }

std::string GetCurrentFileName() { return Store().CurrentFileName(); }
void SetCurrentFileName(const std::string& name) { Store().SetCurrentFileName(name); }
uint8_t LoadCurrent() { return Store().Load(); }
uint8_t LoadNamed(const std::string& name) { return Store().Load(name); }
uint8_t SaveCurrent() { return Store().Save(); }
uint8_t SaveNamed(const std::string& name) { return Store().Save(name); }
uint8_t RegValue(const std::string& name, float value) { return Store().RegValue(name, value); }
void SetValue(const std::string& name, float value) { Store().SetValue(name, value); }
float GetValue(const std::string& name) { return Store().GetValue(name); }
float IncValue(const std::string& name, float amount) { return Store().IncValue(name, amount); }

}  // namespace

void RegisterWeaponConfigFunctions(lua_State* L) {
  using lb::Def;
  using lb::Sig;
  Def<&GetCurrentFileName>(L, "weaponConfigGetCurrentFileName");
  Def<&SetCurrentFileName>(L, "weaponConfigSetCurrentFileName");
  // One script name carries two signatures: without an argument it uses the current file, with a
  // string the named one.
  Def(L, "weaponConfigLoad", {Sig<&LoadCurrent>(), Sig<&LoadNamed>()});
  Def(L, "weaponConfigSave", {Sig<&SaveCurrent>(), Sig<&SaveNamed>()});
  Def<&RegValue>(L, "weaponConfigRegValue");
  Def<&SetValue>(L, "weaponConfigSetValue");
  Def<&GetValue>(L, "weaponConfigGetValue");
  Def<&IncValue>(L, "weaponConfigIncValue");
}
