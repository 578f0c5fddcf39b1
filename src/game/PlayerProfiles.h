// Player profiles on disk: the "Profile" folder of the user data folder holds
// "curUser.info" (the current player's name) and one folder per player with
// the player's level results, the "GameEnded" marker and the saved games.
// Every function here works on absolute paths below one profile root and
// refuses names that would lead out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

// The most characters a typed player name may have.
constexpr size_t kMaxProfileNameLength = 10;
// The most profiles the menu adds by itself.
constexpr size_t kMaxProfiles = 10;

// A player name that can be a folder of the profile root: not empty, at most
// 64 bytes, not "." or "..", no separator, drive colon or control character
// (line ends included).
bool IsValidProfileName(const std::string& name);
// The profile root: the user data folder's "Profile/" (empty without one).
std::string ProfileRoot();
// root + name + "/", empty when the name is not valid or root is empty.
std::string ProfileFolderIn(const std::string& root, const std::string& name);

// The player folders of the root, sorted by their UTF-16 units. Only plain,
// writable folders with a valid name count; a missing or unreadable root
// gives an empty set (nothing outside the root is listed).
std::set<std::u16string> ScanProfileFolders(const std::string& root);
// Deletes the folder of the player and everything in it. Refuses (false,
// with a log row) names that are not valid and anything whose real path is
// not a folder directly inside the root; a missing folder deletes nothing.
bool DeleteProfileFolder(const std::string& root, const std::string& name);

// "curUser.info" of the root: the name on its first line without the line
// end; empty when the file is missing, or when the name is not valid (a log
// row names the file then).
std::string ReadCurrentPlayerFile(const std::string& root);
// The name in the file's text (first line, line end dropped, at most 1023
// bytes); empty when it is not a valid name.
std::string CurrentPlayerFromText(const std::string& text);
// Writes the name (no line end) into "curUser.info"; false when it cannot.
bool WriteCurrentPlayerFile(const std::string& root, const std::string& name);
// Whether the "GameEnded" marker lies in the player folder; Mark creates it.
bool HasGameEndedMarker(const std::string& profileFolder);
bool MarkGameEnded(const std::string& profileFolder);

// A level's stored result: five little-endian int32 in this order, 20 bytes.
struct LevelResult {
  int32_t time = -1;             // seconds
  int32_t rating = -1;           // percent
  int32_t actionsRequired = -1;
  int32_t actionsDone = -1;
  int32_t award = 0;             // 2 gold, 1 silver, 0 none
};
constexpr size_t kLevelResultSize = 20;

// The result file's name for a level path: the path below "levels/" with
// '%' and '/' escaped ("levels/a/b.txt" gives "a%2Fb.txt"), so that levels of
// the same file name in different folders keep their own results. Empty for
// an empty path, an absolute one or one with a ".." part.
std::string LevelResultFileName(const std::string& levelPath);
// The result from a file's bytes; false (and `out` at its defaults) unless it
// holds exactly 20 bytes.
bool ParseLevelResult(const uint8_t* data, size_t size, LevelResult& out);
// Reads the level's result from the player folder; false when the file is
// missing; a file of the wrong size gets a log row naming it and counts as
// missing.
bool LoadLevelResult(const std::string& profileFolder, const std::string& levelPath, LevelResult& out);
// Stores the result when its rating beats the stored one (a missing result
// counts as -1). Written to a temporary file and renamed over the old one,
// so that a full or read-only folder keeps the old result. True when the
// new result was written.
bool SaveLevelResult(const std::string& profileFolder, const std::string& levelPath, const LevelResult& result);
