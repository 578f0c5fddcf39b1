/*
 * Keeps the players' folders and the small files in and beside them, without any state of its own.
 * Root and folder strings end in a slash, since file names are simply appended to them. An empty
 * string stands for "no such path": it passes from ProfileRoot through ProfileFolderIn to the load
 * and save functions, which then return false. Names are checked by IsValidProfileName before they
 * become part of a path, and level paths are turned into flat file names by LevelResultFileName.
 */
#include "game/PlayerProfiles.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "LUA/LogMgr.h"
#include "core/StringUtil.h"
#include "game/UserDataFolder.h"

namespace fs = std::filesystem;

bool IsValidProfileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  // The bytes are read as unsigned so that those from 0x80 up, as in UTF-8 letters, pass; as
  // negative chars they would count as below 0x20 and be refused.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  return true;
}

std::string ProfileRoot() {
  const std::string& user = GetUserDataFolder();
  return user.empty() ? user : user + "Profile/";
}

std::string ProfileFolderIn(const std::string& root, const std::string& name) {
  if (root.empty() || !IsValidProfileName(name)) return {};
  return root + name + "/";
}

std::set<std::u16string> ScanProfileFolders(const std::string& root) {
  std::set<std::u16string> names;
  if (root.empty()) return names;
  std::error_code ec;
  // The error_code forms do not throw. An error while stepping ends the loop, and the names found
  // so far are still returned.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code statError;
    // A link is not a player folder: it could lead anywhere.
    if (!fs::is_directory(it->symlink_status(statError))) continue;
    const std::string name = it->path().filename().string();
    if (!IsValidProfileName(name) || name[0] == '.') continue;
    if (::access(it->path().c_str(), W_OK) != 0) continue;  // read-only folders are not listed
    names.insert(StringToWide(name));
  }
  return names;
}

bool DeleteProfileFolder(const std::string& root, const std::string& name) {
  if (root.empty()) return false;
  if (!IsValidProfileName(name)) {
    ENGINE_LOG(3, "profile [%s] not deleted: not a player name", name.c_str());
    return false;
  }
  std::error_code ec;
  // The root's own links are resolved first, so that the parent comparison below works on the real
  // path. A root that does not exist fails here.
  const fs::path realRoot = fs::canonical(root, ec);
  if (ec) return false;
  const fs::path folder = realRoot / name;
  // symlink_status looks at the entry itself, so a link with a player's name is refused below
  // instead of being followed. A missing folder ends here without a log row.
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (ec || !fs::exists(status)) return false;
  if (!fs::is_directory(status) || folder.parent_path() != realRoot) {
    ENGINE_LOG(3, "profile [%s] not deleted: %s is not a folder of %s", name.c_str(), folder.c_str(), root.c_str());
    return false;
  }
  // This is not all or nothing: after an error part of the contents may already be gone, and the
  // result is false.
  fs::remove_all(folder, ec);
  if (ec) ENGINE_LOG(3, "profile folder %s: %s", folder.c_str(), ec.message().c_str());
  return !ec;
}

std::string CurrentPlayerFromText(const std::string& text) {
  // The cut comes before the search for the line end. "Ann\r\nBob" gives "Ann"; a first line of
  // more than 64 bytes fails the name check.
  std::string line = text.substr(0, std::min<size_t>(text.size(), 1023));
  const size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.resize(end);
  return IsValidProfileName(line) ? line : std::string();
}

std::string ReadCurrentPlayerFile(const std::string& root) {
  if (root.empty()) return {};
  const std::string path = root + "curUser.info";
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(1024, '\0');
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer sets the stream's fail state, yet gcount still tells how many
  // bytes arrived.
  text.resize(static_cast<size_t>(in.gcount()));
  const std::string name = CurrentPlayerFromText(text);
  if (name.empty() && !text.empty()) ENGINE_LOG(3, "%s: no player name on its first line; ignored", path.c_str());
  return name;
}

namespace {

// Writes the bytes to path through a temporary file beside it.
bool ReplaceFile(const std::string& path, const void* data, size_t size) {
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  // Buffered bytes may reach the disk only on closing, so a full disk can show up here. The file
  // is closed even after a failed write, and renamed only when both steps succeeded.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool WriteCurrentPlayerFile(const std::string& root, const std::string& name) {
  if (root.empty() || !IsValidProfileName(name)) return false;
  const std::string path = root + "curUser.info";
  if (ReplaceFile(path, name.data(), name.size())) return true;
  ENGINE_LOG(3, "%s could not be written: the current player is not remembered", path.c_str());
  return false;
}

bool HasGameEndedMarker(const std::string& profileFolder) {
  std::error_code ec;
  return !profileFolder.empty() && fs::is_regular_file(profileFolder + "GameEnded", ec);
}

bool MarkGameEnded(const std::string& profileFolder) {
  if (profileFolder.empty()) return false;
  // The file stays empty, because HasGameEndedMarker asks only whether it exists. Marking twice
  // does no harm.
  FILE* f = std::fopen((profileFolder + "GameEnded").c_str(), "wb");
  if (!f) return false;
  return std::fclose(f) == 0;
}

std::string LevelResultFileName(const std::string& levelPath) {
  std::string path = levelPath;
  // Backslashes are unified first, so that the prefix and ".." checks below see one kind of
  // separator: "levels\a\b.txt" ends up as "a%2Fb.txt".
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || path[0] == '/' || path.find(':') != std::string::npos) return {};
  if (path.compare(0, 7, "levels/") == 0) path.erase(0, 7);
  std::string name;
  size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash find gives npos, which min turns into the path's length, so the last
    // part is checked too. Whole parts are compared: "a..b" is allowed, "a/../b" is not.
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") return {};
    start = end + 1;
  }
  for (char c : path) {
    // The percent sign must be escaped as well, or a file really named "a%2Fb" would share its
    // result with "a/b".
    if (c == '%')
      name += "%25";
    else if (c == '/')
      name += "%2F";
    else if (static_cast<unsigned char>(c) < 0x20)
      return {};
    else
      name += c;
  }
  return name == "." ? std::string() : name;
}

bool ParseLevelResult(const uint8_t* data, size_t size, LevelResult& out) {
  out = LevelResult{};
  if (!data || size != kLevelResultSize) return false;
  int32_t values[5];
  for (int i = 0; i < 5; ++i) {
    const uint8_t* p = data + 4 * i;
    // Joining the bytes as unsigned values gives the same number on any byte order: 2C 01 00 00
    // becomes 300, and FF FF FF FF becomes -1.
    values[i] = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                     static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
  }
  out = LevelResult{values[0], values[1], values[2], values[3], values[4]};
  return true;
}

bool LoadLevelResult(const std::string& profileFolder, const std::string& levelPath, LevelResult& out) {
  out = LevelResult{};
  const std::string file = LevelResultFileName(levelPath);
  if (profileFolder.empty() || file.empty()) return false;
  const std::string path = profileFolder + file;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // The spare byte reveals files that are too long: one of 25 bytes yields 21 here, which
  // ParseLevelResult refuses.
  uint8_t bytes[kLevelResultSize + 1];
  const size_t got = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  if (ParseLevelResult(bytes, got, out)) return true;
  ENGINE_LOG(3, "%s: a level result holds %zu bytes, not %zu; the level counts as not passed", path.c_str(), got,
             kLevelResultSize);
  return false;
}

bool SaveLevelResult(const std::string& profileFolder, const std::string& levelPath, const LevelResult& result) {
  const std::string file = LevelResultFileName(levelPath);
  if (profileFolder.empty() || file.empty()) return false;
  LevelResult stored;
  // The return value is not needed: on failure the stored rating stays -1, so even a first result
  // of 0 percent is written. An equal rating keeps the old file, and the caller gets false as it
  // does for a failed write.
  LoadLevelResult(profileFolder, levelPath, stored);
  if (!(result.rating > stored.rating)) return false;
  const int32_t values[5] = {result.time, result.rating, result.actionsRequired, result.actionsDone, result.award};
  uint8_t bytes[kLevelResultSize];
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<uint8_t>(static_cast<uint32_t>(values[i]) >> (8 * b));
  const std::string path = profileFolder + file;
  if (ReplaceFile(path, bytes, sizeof bytes)) return true;
  ENGINE_LOG(3, "%s could not be written: the level's result is not kept", path.c_str());
  return false;
}
