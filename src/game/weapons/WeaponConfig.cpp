#include "game/weapons/WeaponConfig.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <system_error>

#include "base/files/FileSystem.h"
#include "base/files/ResourceManager.h"
#include "base/log/LogMgr.h"
#include "core/LuaBind.h"

namespace {

// Longest piece of a name or token quoted in a log row.
constexpr int kQuoted = 80;

// The store of the program. std::string compares through char_traits<char>,
// which orders as unsigned bytes: the map iterates in byte-wise order.
WeaponConfigManager g_weaponConfigs;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The next run of non-white bytes from `pos`; false when only white space is left.
bool NextToken(const char* text, size_t size, size_t& pos, std::string& token) {
  while (pos < size && IsSpace(text[pos])) ++pos;
  if (pos == size) return false;
  const size_t start = pos;
  while (pos < size && !IsSpace(text[pos])) ++pos;
  token.assign(text + start, pos - start);
  return true;
}

// A whole token read as a float by the stream (C locale): false when the
// stream stops before the token's end or the number is not finite (a value
// out of the float range fails in the stream too).
bool ParseNumber(const std::string& token, float& value) {
  std::istringstream in(token);
  in.imbue(std::locale::classic());
  float v = 0.0f;
  in >> v;
  if (in.fail() || in.peek() != std::char_traits<char>::eof() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

void LogNotFound(const std::string& name) {
  ENGINE_LOG(1, "Weapon config with name %s is not found", name.c_str());
}

}  // namespace

WeaponConfigManager::WeaponConfigManager() {
  for (const char* name : {"min_attack_radius", "max_attack_radius", "projectile_speed", "rnd_projectile_speed",
                           "scatter", "projectile_energy", "rnd_projectile_energy"})
    m_values[name] = 1.0f;
}

WeaponConfigManager& WeaponConfigs() { return g_weaponConfigs; }

bool WeaponConfigPath(const std::string& name, std::string& path) {
  // A name with a NUL byte would be cut short by the file calls.
  if (name.find('\0') != std::string::npos) return false;
  char confined[kMaxFileNameLength + 1];
  if (!NormalizeConfinedPath(name.c_str(), confined, sizeof confined)) return false;
  const std::string folder = kWeaponConfigFolder;
  std::string result = confined;
  if (result.compare(0, folder.size(), folder) != 0) result = folder + result;
  if (result.size() > kMaxFileNameLength) return false;
  path = std::move(result);
  return true;
}

bool WeaponConfigManager::Read(const char* text, size_t size, const std::string& fileName) {
  std::map<std::string, float> values;
  std::string name, token;
  size_t pos = 0;
  while (NextToken(text, size, pos, name)) {
    if (!NextToken(text, size, pos, token)) {
      ENGINE_LOG(3, "Weapon config %s is not loaded: the name %.*s has no value", fileName.c_str(), kQuoted,
                 name.c_str());
      return false;
    }
    float value = 0.0f;
    if (!ParseNumber(token, value)) {
      ENGINE_LOG(3, "Weapon config %s is not loaded: the value %.*s of %.*s is not a number", fileName.c_str(),
                 kQuoted, token.c_str(), kQuoted, name.c_str());
      return false;
    }
    values[name] = value;  // a later entry of the same name wins
  }
  m_values.swap(values);
  return true;
}

void WeaponConfigManager::Write(std::ostream& out) const {
  for (const auto& entry : m_values) {
    out << entry.first << ' ' << entry.second << '\n';
    out.flush();
  }
}

uint8_t WeaponConfigManager::Load() {
  if (m_fileName.empty()) {
    ENGINE_LOG(3, "You trying to load weapon config, but filename is unknown");
    return 0;
  }
  return Load(m_fileName);
}

uint8_t WeaponConfigManager::Load(const std::string& name) {
  std::string path;
  if (!WeaponConfigPath(name, path)) {
    ENGINE_LOG(3, "Weapon config file name %s is refused: configurations are read only inside %s",
               name.c_str(), kWeaponConfigFolder);
    return 0;
  }
  // The copy on disk first (saves write there), then the package's.
  ResourceManager* files = GetResourceManager();
  ResourceFile* file = files->Open(path, true);
  if (!file) file = files->Open(path);
  if (!file) {
    ENGINE_LOG(3, "Weapon config %s cannot be opened", path.c_str());
    return 0;
  }
  const bool read = Read(file->GetBuffer(), file->GetSize(), path);
  ResourceManager::Close(file);
  return read ? 1 : 0;
}

uint8_t WeaponConfigManager::Save() {
  if (m_fileName.empty()) {
    ENGINE_LOG(3, "You trying to save weapon config, but filename is unknown");
    return 0;
  }
  return Save(m_fileName);
}

uint8_t WeaponConfigManager::Save(const std::string& name) {
  std::string path;
  if (!WeaponConfigPath(name, path)) {
    ENGINE_LOG(3, "Weapon config file name %s is refused: configurations are written only inside %s",
               name.c_str(), kWeaponConfigFolder);
    return 0;
  }
  std::error_code ec;
  std::filesystem::create_directories(ResolveDiskPath(kWeaponConfigFolder), ec);
  const std::string disk = ResolveDiskPath(path);
  // Only a regular file is replaced (a folder or a pipe of that name is not
  // written to).
  struct stat st {};
  bool ok = stat(disk.c_str(), &st) != 0 || S_ISREG(st.st_mode);
  if (ok) {
    std::ofstream out(disk, std::ios::out | std::ios::trunc);
    out.imbue(std::locale::classic());
    ok = out.is_open();
    if (ok) {
      Write(out);
      out.close();
      ok = !out.fail();
    }
  }
  if (!ok) {
    ENGINE_LOG(3, "Weapon config %s cannot be written", path.c_str());
    return 0;
  }
  return 1;
}

// The table holds finite values only (a file with any other is not read
// back), so a value that is not finite is never stored.
uint8_t WeaponConfigManager::RegValue(const std::string& name, float value) {
  if (!std::isfinite(value)) return 0;
  return m_values.emplace(name, value).second ? 1 : 0;
}

void WeaponConfigManager::SetValue(const std::string& name, float value) {
  auto it = m_values.find(name);
  if (it == m_values.end()) {
    LogNotFound(name);
    return;
  }
  if (std::isfinite(value)) it->second = value;
}

float WeaponConfigManager::GetValue(const std::string& name) const {
  auto it = m_values.find(name);
  if (it == m_values.end()) {
    LogNotFound(name);
    return -1.0f;
  }
  return it->second;
}

float WeaponConfigManager::IncValue(const std::string& name, float amount) {
  auto it = m_values.find(name);
  if (it == m_values.end()) {
    LogNotFound(name);
    return -1.0f;
  }
  const float sum = it->second + amount;
  if (!std::isfinite(sum)) {
    ENGINE_LOG(3, "Weapon config %s is not changed: %g + %g leaves the float range", name.c_str(),
               static_cast<double>(it->second), static_cast<double>(amount));
    return -1.0f;
  }
  it->second = sum;
  return sum;
}

std::string weaponConfigGetCurrentFileName() { return g_weaponConfigs.GetCurrentFileName(); }
void weaponConfigSetCurrentFileName(const std::string& name) { g_weaponConfigs.SetCurrentFileName(name); }
uint8_t weaponConfigLoad() { return g_weaponConfigs.Load(); }
uint8_t weaponConfigLoad(const std::string& name) { return g_weaponConfigs.Load(name); }
uint8_t weaponConfigSave() { return g_weaponConfigs.Save(); }
uint8_t weaponConfigSave(const std::string& name) { return g_weaponConfigs.Save(name); }
float weaponConfigIncValue(const std::string& name, float amount) { return g_weaponConfigs.IncValue(name, amount); }
void weaponConfigSetValue(const std::string& name, float value) { g_weaponConfigs.SetValue(name, value); }
float weaponConfigGetValue(const std::string& name) { return g_weaponConfigs.GetValue(name); }
uint8_t weaponConfigRegValue(const std::string& name, float value) { return g_weaponConfigs.RegValue(name, value); }

void RegisterWeaponConfigFunctions(lua_State* L) {
  using Name = const std::string&;
  lb::Def<&weaponConfigGetCurrentFileName>(L, "weaponConfigGetCurrentFileName");
  lb::Def<&weaponConfigSetCurrentFileName>(L, "weaponConfigSetCurrentFileName");
  lb::Def(L, "weaponConfigLoad",
          {lb::Sig<static_cast<uint8_t (*)()>(&weaponConfigLoad)>(),
           lb::Sig<static_cast<uint8_t (*)(Name)>(&weaponConfigLoad)>()});
  lb::Def(L, "weaponConfigSave",
          {lb::Sig<static_cast<uint8_t (*)()>(&weaponConfigSave)>(),
           lb::Sig<static_cast<uint8_t (*)(Name)>(&weaponConfigSave)>()});
  lb::Def<&weaponConfigIncValue>(L, "weaponConfigIncValue");
  lb::Def<&weaponConfigSetValue>(L, "weaponConfigSetValue");
  lb::Def<&weaponConfigGetValue>(L, "weaponConfigGetValue");
  lb::Def<&weaponConfigRegValue>(L, "weaponConfigRegValue");
}
