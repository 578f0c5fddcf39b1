// Player profiles: one folder per player under the user data folder's
// "Profile/", the current player remembered in "curUser.info", the level
// results kept per player, and the four texts of the profile dialogs.
//
// Player names become folder names, so every name is checked before it is
// joined to a path, folders are listed and deleted by absolute path (the
// current directory is never changed), and a deletion never leaves the
// profile folder.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/StringUtil.h"
#include "base/files/ConfigFileWrite.h"
#include "base/files/FileSystem.h"
#include "base/files/UserDataFolder.h"
#include "base/log/LogMgr.h"
#include "game/Menu.h"
#include "game/menu/MenuProfileFiles.h"
#include "game/save/SaveSlots.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIManager.h"
#include "world/LevelLoadEntry.h"

// Turns a chosen player name into the current player and keeps that player's files. A UTF-16 name
// is checked, narrowed to one byte per character and used as the folder name; SetCurrentPlayer is
// the hub that LoadCurrentPlayer and DeleteSelectedPlayer both lead to. It sets playerName,
// profileFolder and GameEnded, which saving the current player and reading or writing level
// results then rely on. ScanProfiles should fill ProfileNames first, since a name missing from the
// set is treated as a new player.
std::set<std::u16string> ProfileNames;
// Belongs to the current player: SetCurrentPlayer reads it from the marker file in the player's
// folder, and SaveCurrentPlayer writes that marker when it is set.
std::atomic<uint8_t> GameEnded{0};

namespace menuprof {

namespace fs = std::filesystem;

constexpr const char* kCurrentPlayerFile = "curUser.info";
constexpr const char* kGameEndedFile = "GameEnded";
constexpr const char* kDefaultPlayer = "Player";
constexpr const char* kProfileList = "MenuList_player";
constexpr const char* kNameEdit = "MenuTextEdit__editName";
constexpr const char* kDialogTexts[] = {"text_create_profile", "text_delete_profile", "text_select_profile",
                                        "text_player_exist"};

// The value goes through uint32_t so that shifting a negative number is plain bit work. 300
// (0x12C) is appended as 2C 01 00 00, and -1 as four FF bytes.
void PutLittleEndian(std::string& out, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((v >> shift) & 0xFFu));
}

// A folder listed as a profile: a real folder (no link) the user may write.
bool IsListedProfileFolder(const fs::directory_entry& entry) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to a folder has the type of a link and
  // fails the folder test.
  const fs::file_status st = entry.symlink_status(ec);
  if (ec || !fs::is_directory(st)) return false;
  // A folder without write permission for its owner is read-only.
  return (st.permissions() & fs::perms::owner_write) != fs::perms::none;
}

// True when `inner` lies strictly inside `outer` (both canonical).
bool IsStrictlyInside(const fs::path& inner, const fs::path& outer) {
  // Paths are compared component by component, not as text: "/u/Profile2" does not count as inside
  // "/u/Profile", although the string begins the same.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the trailing separator of a folder path
    if (i == inner.end() || *i != *o) return false;
  }
  // The outer path is used up here. "/u/Profile/Bob" still has "Bob" left and is inside;
  // "/u/Profile" itself has nothing left, so the profile root is refused.
  for (; i != inner.end(); ++i)
    if (!i->empty()) return true;
  return false;
}

void AddListRow(const std::u16string& name) {
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return;
  // Held over both the look-up and AddRow, so the element is used under the same lock it was found
  // under. The type test must come before the cast.
  std::lock_guard<std::recursive_mutex> lock(m->RegistryLock());
  SIInterfaceElement* e = FindInterfaceElement(kProfileList);
  if (e && e->type == kSIListBox) static_cast<SIListBox*>(e)->AddRow(name);
}

}  // namespace menuprof

// ---------------------------------------------------------------------------
// Names and file readers
// ---------------------------------------------------------------------------

std::string PlayerNameToNarrow(const std::u16string& name) {
  // Gives exactly one byte per UTF-16 unit. A character without a code page 1251 form does not
  // survive the way back, which IsValidPlayerName uses as its last test.
  std::string out;
  out.reserve(name.size());
  for (char16_t c : name) out.push_back(Utf16ToCp1251(c));
  return out;
}

std::u16string PlayerNameFromNarrow(const std::string& name) {
  std::u16string out;
  out.reserve(name.size());
  // The cast matters for bytes from 0x80 up, which are negative where char is signed and would
  // widen to the wrong code.
  for (char c : name) out.push_back(Cp1251ToUtf16(static_cast<unsigned char>(c)));
  return out;
}

bool IsValidPlayerName(const std::u16string& name) {
  // The length counts UTF-16 units, so ten is also the longest folder name in bytes. "." and ".."
  // would name the profile root and its parent.
  if (name.empty() || name.size() > 10 || name == u"." || name == u"..") return false;
  if (name.front() == u' ' || name.back() == u' ') return false;
  for (char16_t c : name) {
    // Control characters and line separators are refused; a line break would also cut the name
    // short when "curUser.info" is read back, as only its first line counts.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return false;
    // A separator would turn one name into a nested path, and a colon can name a drive or stream
    // on Windows.
    if (c == u'/' || c == u'\\' || c == u':') return false;
  }
  // The folder name must give the same name back: two names that share a
  // narrow form would share one folder.
  return PlayerNameFromNarrow(PlayerNameToNarrow(name)) == name;
}

std::string ProfileRootFolder() {
  const std::string& user = GetUserDataFolder();
  // "Profile/" is appended directly, so the user data folder must already end in a separator. An
  // empty result means there is no such folder, and callers test for it before joining a path.
  return user.empty() ? std::string() : user + "Profile/";
}

bool ParseLevelResult(const void* data, size_t size, int32_t values[5]) {
  if (!data || size < kLevelResultSize) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int i = 0; i < 5; ++i) {
    const uint8_t* p = bytes + 4 * i;
    // Each byte is widened before its shift, so the top byte can reach bit 31 without signed
    // overflow, and the result depends on neither the machine's byte order nor the alignment of
    // the data.
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    values[i] = static_cast<int32_t>(v);
  }
  return true;
}

std::string EncodeLevelResult(const int32_t values[5]) {
  std::string out;
  out.reserve(kLevelResultSize);
  for (int i = 0; i < 5; ++i) menuprof::PutLittleEndian(out, values[i]);
  return out;
}

std::string LevelResultFileName(const std::string& levelPath) {
  char normal[kMaxFileNameLength + 1] = {};
  if (levelPath.empty() || !NormalizeConfinedPath(levelPath.c_str(), normal, sizeof normal)) return std::string();
  std::string name = normal;
  // Seven is the length of "levels/". The prefix has to go before the separators are replaced,
  // because afterwards it would read "levels_" and no longer match.
  if (name.compare(0, 7, "levels/") == 0) name.erase(0, 7);
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

bool ParseCurrentPlayerFile(const std::string& bytes, std::u16string& name) {
  std::string line = bytes.substr(0, kMaxCurrentPlayerBytes);
  // Either character ends the line, so "Anna\r\nBob" and "Anna\nBob" both give "Anna"; a file
  // without a line end is taken whole.
  const size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.erase(end);
  // The output is overwritten even when the check fails, so callers must go by the return value.
  name = PlayerNameFromNarrow(line);
  return IsValidPlayerName(name);
}

bool DeleteFolderTree(const std::string& folder) {
  const std::string root = ProfileRootFolder();
  if (root.empty() || folder.empty()) return false;
  std::error_code ec;
  std::filesystem::path target(folder);
  // "Profile/Bob/" has no file name part; taking the parent path drops the trailing separator.
  // With it, a link could be followed by the status query below instead of being seen as a link.
  if (!target.has_filename()) target = target.parent_path();
  const std::filesystem::file_status st = std::filesystem::symlink_status(target, ec);
  if (ec || !std::filesystem::is_directory(st)) return false;  // missing, a link or no folder: nothing to delete
  // Both paths are resolved before they are compared, so ".." parts or links higher up cannot make
  // an outside folder look like an inside one.
  const std::filesystem::path canonicalRoot = std::filesystem::canonical(root, ec);
  if (ec) return false;
  const std::filesystem::path canonicalTarget = std::filesystem::canonical(target, ec);
  if (ec || !menuprof::IsStrictlyInside(canonicalTarget, canonicalRoot)) {
    ENGINE_LOG(3, "folder %s is not inside the profile folder %s: not deleted", folder.c_str(), root.c_str());
    return false;
  }
  // remove_all removes links found inside, never what they point to.
  std::filesystem::remove_all(canonicalTarget, ec);
  // An error can come after part of the tree is already gone, so false does not mean that the
  // folder is untouched.
  if (ec) {
    ENGINE_LOG(3, "profile folder %s could not be deleted whole: %s", folder.c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Storage of the current player and the level results
// ---------------------------------------------------------------------------

void MenuManager::SaveCurrentPlayer() {
  const std::string root = ProfileRootFolder();
  if (root.empty()) return;
  const std::string path = root + menuprof::kCurrentPlayerFile;
  // The bare narrow name is written without a line end, a form ParseCurrentPlayerFile accepts.
  if (!WriteFileReplacing(path, playerName.data(), playerName.size(), nullptr))
    ENGINE_LOG(3, "current player file %s could not be written", path.c_str());
  // The marker is an empty file whose existence alone counts. A cleared flag does not remove a
  // marker that is already there.
  if (GameEnded.load() && !profileFolder.empty()) {
    const std::string marker = profileFolder + menuprof::kGameEndedFile;
    FILE* f = std::fopen(marker.c_str(), "wb");
    if (!f || std::fclose(f) != 0) ENGINE_LOG(3, "game end marker %s could not be written", marker.c_str());
  }
}

bool MenuManager::LoadLevelResult(const std::string& levelPath, int32_t& time, int32_t& rating,
                                  int32_t& actionsRequired, int32_t& actionsDone, int32_t& award) {
  // Set before the first return, so each failure leaves -1 in the first four values and 0 in
  // award. SaveLevelResult depends on the rating of -1.
  time = rating = actionsRequired = actionsDone = -1;
  award = 0;
  if (profileFolder.empty()) return false;
  const std::string key = LevelResultFileName(levelPath);
  if (key.empty()) {
    ENGINE_LOG(3, "level %s names no level file: no result", levelPath.c_str());
    return false;
  }
  const std::string path = profileFolder + key;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;  // the level is not passed yet
  uint8_t bytes[kLevelResultSize];
  const size_t got = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  int32_t values[5];
  if (!ParseLevelResult(bytes, got, values)) {
    ENGINE_LOG(3, "level result file %s holds %zu bytes, not %zu: counted as no result", path.c_str(), got,
               kLevelResultSize);
    return false;
  }
  time = values[0];
  rating = values[1];
  actionsRequired = values[2];
  actionsDone = values[3];
  award = values[4];
  return true;
}

void MenuManager::SaveLevelResult(const std::string& levelPath, int32_t time, int32_t rating,
                                  int32_t actionsRequired, int32_t actionsDone, int32_t award) {
  if (profileFolder.empty()) {
    ENGINE_LOG(3, "no current player: the result of level %s is not kept", levelPath.c_str());
    return;
  }
  const std::string key = LevelResultFileName(levelPath);
  if (key.empty()) {
    ENGINE_LOG(3, "level %s names no level file: its result is not kept", levelPath.c_str());
    return;
  }
  int32_t stored[5];
  // The return value can be ignored: without a readable result stored[1] is -1, so a first rating
  // of 0 is kept. With a stored 3, a new 3 changes nothing and a 4 replaces all five values.
  LoadLevelResult(levelPath, stored[0], stored[1], stored[2], stored[3], stored[4]);
  // Only a better rating replaces the stored result.
  if (rating <= stored[1]) return;
  const int32_t values[5] = {time, rating, actionsRequired, actionsDone, award};
  const std::string path = profileFolder + key;
  const std::string encoded = EncodeLevelResult(values);
  if (!WriteFileReplacing(path, encoded.data(), encoded.size(), nullptr)) {
    ENGINE_LOG(3, "level result file %s could not be written; the stored result stays", path.c_str());
    return;
  }
  RefreshLevelResults();
}

// ---------------------------------------------------------------------------
// The profile list and the current player
// ---------------------------------------------------------------------------

void MenuManager::ScanProfiles() {
  ProfileNames.clear();
  const std::string root = ProfileRootFolder();
  if (root.empty()) return;
  std::error_code ec;
  // The error_code form reports a missing or unreadable root through ec instead of throwing; the
  // set then stays empty.
  std::filesystem::directory_iterator it(root, ec);
  if (ec) {
    ENGINE_LOG(3, "profile folder %s cannot be listed: %s", root.c_str(), ec.message().c_str());
    return;
  }
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (!menuprof::IsListedProfileFolder(*it)) continue;
    const std::string folder = it->path().filename().string();
    const std::u16string name = PlayerNameFromNarrow(folder);
    if (!IsValidPlayerName(name)) {
      ENGINE_LOG(3, "profile folder %s%s is no valid player name: not listed", root.c_str(), folder.c_str());
      continue;
    }
    // kMaxProfiles is not applied here: folders already on disk are listed whatever their number,
    // and the limit only stops SetCurrentPlayer from adding new names.
    ProfileNames.insert(name);
  }
}

void MenuManager::SetCurrentPlayer(const std::u16string& requested) {
  const std::u16string name = requested.empty() ? PlayerNameFromNarrow(menuprof::kDefaultPlayer) : requested;
  if (!IsValidPlayerName(name)) {
    ENGINE_LOG(3, "player name \"%s\" refused: the current player stays", PlayerNameToNarrow(name).c_str());
    return;
  }
  bool listed = ProfileNames.count(name) != 0;
  if (!listed && ProfileNames.size() < kMaxProfiles) {
    // The set and the list box gain the name together, so the new player can be selected in the
    // list further down.
    ProfileNames.insert(name);
    menuprof::AddListRow(name);
    listed = true;
  }
  if (!listed) {
    // The set is full: the current player stays current, when there is one.
    const std::u16string current = PlayerNameFromNarrow(playerName);
    // The repeated call finds the current name in the set and so goes only one level deep.
    // Comparing with the refused name keeps it from being called again for that same name.
    if (current != name && ProfileNames.count(current) != 0) {
      SetCurrentPlayer(current);
    } else {
      ENGINE_LOG(3, "player \"%s\" not added: there are %zu players already", PlayerNameToNarrow(name).c_str(),
                 ProfileNames.size());
    }
    return;
  }
  const std::string narrow = PlayerNameToNarrow(name);
  // Must be compared before playerName is overwritten. Choosing the same player again leaves
  // LevelLoaded alone.
  if (playerName != narrow) LevelLoaded = 0;
  playerName = narrow;
  const std::string root = ProfileRootFolder();
  profileFolder = root.empty() ? std::string() : root + playerName + "/";
  if (!profileFolder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(profileFolder, ec);
    if (ec) ENGINE_LOG(3, "profile folder %s could not be made: %s", profileFolder.c_str(), ec.message().c_str());
    // Has to be settled before SaveCurrentPlayer runs below, or the previous player's flag could
    // write a marker into the new player's folder.
    GameEnded = std::filesystem::exists(profileFolder + menuprof::kGameEndedFile, ec) ? 1 : 0;
  } else {
    GameEnded = 0;
  }
  SetProfileName(playerName);
  SaveCurrentPlayer();
  if (ScripInterfaceManager* m = GetWidgetManager()) m->SelectListBoxRow(menuprof::kProfileList, name);
  staticTextSetTextWide(menuprof::kNameEdit, name);
  BuildLevelPage();
  RefreshLevelResults();
}

void MenuManager::LoadCurrentPlayer() {
  const std::string root = ProfileRootFolder();
  if (root.empty()) return;
  const std::string path = root + menuprof::kCurrentPlayerFile;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;  // no player chosen yet
  std::string bytes(kMaxCurrentPlayerBytes, '\0');
  // Cut to the bytes really read; a failed read leaves an empty string, which is then refused as a
  // name.
  bytes.resize(std::fread(&bytes[0], 1, bytes.size(), f));
  std::fclose(f);
  std::u16string name;
  if (!ParseCurrentPlayerFile(bytes, name)) {
    ENGINE_LOG(3, "current player file %s holds no valid player name: no current player", path.c_str());
    return;
  }
  // The remembered player counts as current already, so that choosing it
  // does not drop a running game; when it cannot be chosen (the list is
  // full and it has no folder), nothing changes.
  const std::string previous = playerName;
  const std::string narrow = PlayerNameToNarrow(name);
  playerName = narrow;
  // Because playerName already holds this name, a refusal for a full list ends in the log there
  // rather than in a repeated call for the same player.
  SetCurrentPlayer(name);
  // A chosen player has its folder; a refused one left the folder as it was.
  if (profileFolder != root + narrow + "/") playerName = previous;
}

void MenuManager::DeleteSelectedPlayer() {
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return;
  const std::u16string name = m->GetListBoxSelectedText(menuprof::kProfileList);
  // Checked again although it comes from the list, because the name is about to be joined to a
  // path that gets deleted.
  if (!IsValidPlayerName(name)) {
    if (!name.empty())
      ENGINE_LOG(3, "player \"%s\" is no valid name: not deleted", PlayerNameToNarrow(name).c_str());
    return;
  }
  m->RemoveListBoxRow(menuprof::kProfileList, name);
  ProfileNames.erase(name);
  const std::string root = ProfileRootFolder();
  // The result is not used: a folder that could not be removed leaves the list now, but a later
  // ScanProfiles can find it again.
  if (!root.empty()) DeleteFolderTree(root + PlayerNameToNarrow(name) + "/");
  if (ProfileNames.empty()) return;
  // Read after the row is gone, so it cannot be the deleted name. With nothing selected the
  // default player is chosen, and created if it is not listed.
  const std::u16string next = m->GetListBoxSelectedText(menuprof::kProfileList);
  SetCurrentPlayer(next.empty() ? PlayerNameFromNarrow(menuprof::kDefaultPlayer) : next);
}

bool MenuManager::PlayerExists(const std::u16string& name) const { return ProfileNames.count(name) != 0; }

void MenuManager::CreateDialogTexts() {
  for (const char* text : menuprof::kDialogTexts) {
    // Each rebuild creates the texts again; the name list keeps each once.
    bool known = false;
    for (const std::string& n : dialogTextNames) known = known || n == text;
    if (!known) dialogTextNames.push_back(text);
    addStaticText(text, std::string("scripts/interface/") + text + ".xml");
  }
  for (const char* text : menuprof::kDialogTexts) siElementSetColor(text, InterfaceTextColor);
  // Goes over all of dialogTextNames, not just the four texts above, so other names kept in that
  // list get the same queue.
  for (const std::string& n : dialogTextNames) siElementSetRenderQueue(n, 14);
}
