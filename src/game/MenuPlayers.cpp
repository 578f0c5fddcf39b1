// The front-end menu's players and levels: the profile list and the current
// player, the level list with its page elements, the level carousel and the
// level results.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "LUA/LogMgr.h"
#include "LUA/SIManager.h"
#include "LUA/ScriptInterface.h"
#include "core/StringUtil.h"
#include "game/Menu.h"
#include "game/PlayerProfiles.h"
#include "game/TextTables.h"
#include "game/save/SaveSlots.h"
#include "core/Config.h"
#include "render/FrameClock.h"
#include "world/LevelLoadEntry.h"

// --- players ---

void MenuManager::ScanProfiles() { ProfileNames = ScanProfileFolders(ProfileRoot()); }

// The match is exact, so names that differ only in case are different players.
bool MenuManager::PlayerExists(const std::u16string& name) const { return ProfileNames.count(name) != 0; }

// Makes the player current and brings everything that depends on it along: list, folder,
// game-ended flag and level page. An empty name stands for "Player". A refused name returns before
// any state changes.
void MenuManager::SetCurrentPlayer(const std::u16string& wideName) {
  if (wideName.empty()) {
    SetCurrentPlayer(u"Player");
    return;
  }
  const std::string name = WideToString(wideName);
  // A name that cannot be a folder of the profile root changes nothing.
  if (!IsValidProfileName(name)) {
    ENGINE_LOG(3, "player name [%s] refused: it cannot name a profile folder", name.c_str());
    return;
  }
  bool listed = PlayerExists(wideName);
  // The set and the list box grow together here. The limit stops new names only; with ten profiles
  // a listed one can still be chosen.
  if (!listed && ProfileNames.size() < kMaxProfiles) {
    ProfileNames.insert(wideName);
    listBoxAddItem(listPrefix + "player", name);
    listed = true;
  }
  // The nested call ends after one step, because its name has just been found in the list.
  if (!listed) {
    // The list is full: the current player stays, if there is one listed.
    if (name != playerName && PlayerExists(StringToWide(playerName))) SetCurrentPlayer(StringToWide(playerName));
    return;
  }
  // A level loaded for another player must not be resumed by Update. The test needs the old
  // playerName, so it comes before the assignment; choosing the same player again keeps the level.
  if (playerName != name) LevelLoaded = 0;
  playerName = name;
  const std::string root = ProfileRoot();
  profileFolder = ProfileFolderIn(root, playerName);
  std::error_code ec;
  // create_directories also returns false when the folder is already there, so only the error code
  // tells a failure. A failure is logged and the player still becomes current.
  if (!profileFolder.empty() && !std::filesystem::create_directories(profileFolder, ec) && ec)
    ENGINE_LOG(3, "player folder %s could not be made (%s): the player's results and saved games are not kept",
               profileFolder.c_str(), ec.message().c_str());
  SetProfileName(playerName);
  // Must be read from the new folder before SaveCurrentPlayer, which writes the marker whenever
  // the flag is set. Otherwise the previous player's finished game would be marked for this one.
  GameEnded = HasGameEndedMarker(profileFolder) ? 1 : 0;
  SaveCurrentPlayer();
  listBoxSelectItem(listPrefix + "player", name);
  staticTextSetTextWide(textEditPrefix + "_editName", wideName);
  // The list is rebuilt first, because the results are stored in its entries.
  BuildLevelPage();
  RefreshLevelResults();
}

// Goes through SetCurrentPlayer, so a name from the file meets the same checks and is listed if it
// was not. An empty name leaves the current player as it is.
void MenuManager::LoadCurrentPlayer() {
  const std::string name = ReadCurrentPlayerFile(ProfileRoot());
  if (name.empty()) return;
  SetCurrentPlayer(StringToWide(name));
}

void MenuManager::SaveCurrentPlayer() {
  WriteCurrentPlayerFile(ProfileRoot(), playerName);
  // The marker is only ever added here; a cleared flag does not remove it.
  if (GameEnded) MarkGameEnded(profileFolder);
}

void MenuManager::DeleteSelectedPlayer() {
  const std::string list = listPrefix + "player";
  // Read before the removal, since the list box selection is asked again afterwards to find the
  // next player.
  const std::u16string wideName = listBoxGetSelectedText(list);
  const std::string name = WideToString(wideName);
  listBoxRemoveItem(list, name);
  ProfileNames.erase(wideName);
  DeleteProfileFolder(ProfileRoot(), name);
  // With no player left none is chosen here; HandleEvent opens the create dialog instead.
  if (ProfileNames.empty()) return;
  std::u16string next = listBoxGetSelectedText(list);
  if (next.empty()) next = u"Player";
  SetCurrentPlayer(next);
}

// --- the level list and its page ---

void MenuManager::BuildLevelPage() {
  const char* const file = "scripts/levels.xml";
  // Replaces the whole list, so results read earlier are gone until RefreshLevelResults runs.
  levels = LoadLevelList(file);
  if (levels.empty()) ENGINE_LOG(3, "%s: no levels; the level page offers none", file);
  for (LevelEntry& e : levels) {
    // The sprite's existence shows that the entry's elements were made by an earlier call. This
    // runs on each player change, and only the settings below the block are applied again.
    if (!FindScriptSprite(e.iconElement + "_sprite")) {
      const std::string folder = "textures/interface/level_thumbnails/";
      addImageSet(e.iconElement, "");
      addScriptSprite(e.iconElement + "_sprite", folder + e.icon, 0, 0, 256, 256);
      // The order counts: UpdateLevelPage picks image 0 for an open level and 1 for a closed one.
      imageSetAddSprite(e.iconElement, e.iconElement + "_sprite");
      addScriptSprite(e.iconElement + "_sprite_unactive", folder + e.iconInactive, 0, 0, 256, 256);
      imageSetAddSprite(e.iconElement, e.iconElement + "_sprite_unactive");
      for (const std::string* text : {&e.ratingElement, &e.timeElement, &e.actionElement})
        addStaticTextFromUniFile(*text, "txt/dialogs.txt", 1);
      addScriptSprite(e.textBackElement + "_sprite", "textures/interface/start_game_back.dds", 227, 814, 338, 892);
      addStaticImage(e.textBackElement, e.textBackElement + "_sprite", "");
      addScriptSprite(e.goldCupElement + "_sprite", "textures/interface/gold_cup.dds", 0, 0, 128, 128);
      addStaticImage(e.goldCupElement, e.goldCupElement + "_sprite", "");
    }
    siElementSetBlendType(e.iconElement, 1);
    siElementSetBlendType(e.goldCupElement, 1);
    siElementSetRenderQueue(e.iconElement, 16);
    siElementSetRenderQueue(e.textBackElement, 17);
    siElementSetRenderQueue(e.goldCupElement, 17);
    siElementHide(e.iconElement);
    siElementHide(e.ratingElement);
    siElementHide(e.textBackElement);
    siElementSetBlendType(e.textBackElement, 1);
    for (const std::string* text : {&e.ratingElement, &e.actionElement, &e.timeElement})
      siElementSetColor(*text, InterfaceTextColor);
  }
  // Puts each icon straight at its target, so that it does not slide in from the corner.
  for (size_t k = 0; k < levels.size(); ++k) ComputeLevelEntryRect(static_cast<int>(k), levels[k].iconRect);
}

// A level is open when it or the one before it is passed. With levels 0 and 1 passed, level 2 is
// open and level 3 is not.
bool MenuManager::IsLevelAvailable(int index) const {
  if (index < 0 || index >= static_cast<int>(levels.size())) return false;
  if (index == 0) return true;
  return levels[index].passed || levels[index - 1].passed;
}

// Clamps the index, or takes -1 for an empty list, and moves the icons at once. NextLevel and
// PrevLevel change only the index and leave the sliding to UpdateLevelPage.
void MenuManager::SelectLevel(int index) {
  const int n = static_cast<int>(levels.size());
  selectedLevel = n == 0 ? -1 : std::min(std::max(index, 0), n - 1);
  for (int k = 0; k < n; ++k) ComputeLevelEntryRect(k, levels[k].iconRect);
}

// Wraps around: with five levels, 4 is followed by 0. Closed levels can be selected too;
// StartSelectedLevel turns them down.
void MenuManager::NextLevel() {
  const int n = static_cast<int>(levels.size());
  selectedLevel = n == 0 ? -1 : (selectedLevel + 1 >= n ? 0 : selectedLevel + 1);
}

void MenuManager::PrevLevel() {
  const int n = static_cast<int>(levels.size());
  selectedLevel = n == 0 ? -1 : (selectedLevel - 1 < 0 ? n - 1 : selectedLevel - 1);
}

// Places an entry by its distance d from the selected one, in pixels of a 1024 by 768 layout that
// are turned into screen fractions at the end. The selected icon is the largest, 249 wide against
// 197 and 196 for its neighbours.
void MenuManager::ComputeLevelEntryRect(int i, float rect[4]) const {
  const int n = static_cast<int>(levels.size());
  const int s = selectedLevel;
  int d = i - s;
  if (i != s) {
    // Closes the list into a ring for entries up to two steps past an end. With six levels and 5
    // selected, entry 0 gets d = 1 instead of -5 and entry 1 gets 2.
    if (s == n - 1 && i == 0) d = 1;
    if (s == n - 1 && i == 1) d = 2;
    if (s == n - 2 && i == 0) d = 2;
    if (s == 0 && i == n - 2) d = -2;
    if (s == 0 && i == n - 1) d = -1;
    if (s == 1 && i == n - 1) d = -2;
  }
  float x1, y1, x2, y2;
  if (d <= -2) {
    // Each further step is 356 pixels. At d = -2 the icon spans -270 to -44, wholly off the left
    // edge.
    x1 = 86.0f - 356.0f * static_cast<float>(-d - 1);
    y1 = 209.0f;
    x2 = 312.0f - 356.0f * static_cast<float>(-d - 1);
    y2 = 412.0f;
  } else if (d == -1) {
    x1 = 113.0f, y1 = 222.0f, x2 = 310.0f, y2 = 420.0f;
  } else if (d == 0) {
    x1 = 389.0f, y1 = 200.0f, x2 = 638.0f, y2 = 444.0f;
  } else if (d == 1) {
    x1 = 715.0f, y1 = 222.0f, x2 = 911.0f, y2 = 420.0f;
  } else {
    // At d = 2 the icon spans 1063 to 1298, past the right edge, so only d from -1 to 1 is on
    // screen.
    x1 = 707.0f + 356.0f * static_cast<float>(d - 1);
    y1 = 209.0f;
    x2 = 942.0f + 356.0f * static_cast<float>(d - 1);
    y2 = 412.0f;
  }
  rect[0] = x1 / 1024.0f;
  rect[1] = y1 / 768.0f;
  rect[2] = x2 / 1024.0f;
  rect[3] = y2 / 768.0f;
}

bool MenuManager::LoadLevelResult(const std::string& levelPath, LevelResult& out) const {
  // The leading :: reaches the free function; the plain name would find this member.
  return ::LoadLevelResult(profileFolder, levelPath, out);
}

void MenuManager::SaveLevelResult(const std::string& levelPath, const LevelResult& result) {
  // Only a result that was written is shown, since the refresh reads it back from the profile
  // folder. The refresh also moves the selection.
  if (::SaveLevelResult(profileFolder, levelPath, result)) RefreshLevelResults();
}

// Selects the level after the last passed one. Of five levels, none passed gives 0, the first
// three give 3, and all five give 4, because the index stops at the last entry.
void MenuManager::RefreshLevelResults() {
  SelectLevel(0);
  for (size_t i = 0; i < levels.size(); ++i) {
    LevelEntry& e = levels[i];
    e.passed = LoadLevelResult(e.levelPath, e.results);
    if (e.passed) selectedLevel = static_cast<int32_t>(std::min(i + 1, levels.size() - 1));
  }
  // Selecting the index again places the icons for the final choice.
  SelectLevel(selectedLevel);
}

int MenuManager::FindLevelIndex(const std::string& name) const {
  for (size_t i = 0; i < levels.size(); ++i)
    if (levels[i].levelPath == "levels/" + name) return static_cast<int>(i);
  return -1;
}

void MenuManager::StartSelectedLevel() {
  // Also stops the -1 of an empty list.
  if (!IsLevelAvailable(selectedLevel)) return;
  // The first level starts through its opening comics.
  if (selectedLevel == 0)
    StartIntroComics();
  else
    LaunchLevel(selectedLevel);
}

void MenuManager::LaunchLevel(int index) {
  if (index < 0 || index >= static_cast<int>(levels.size())) return;
  // A copy, so that cutting the prefix leaves the list entry intact: "levels/demo" is started as
  // "demo".
  std::string level = levels[index].levelPath;
  // The level start takes names below "levels/".
  if (level.compare(0, 7, "levels/") == 0) level.erase(0, 7);
  Close(false);
  StartNewGame(level);
}

namespace {

// Never overshoots: from 0.30 to 0.38 in steps of 0.05 it gives 0.35, then 0.38. The step must not
// be negative.
float MoveTowards(float value, float target, float step) {
  if (value < target) return std::min(value + step, target);
  return std::max(value - step, target);
}

std::u16string Narrow(const char* text) { return StringToWide(text); }

}  // namespace

// Runs each frame: refreshes the captions of each entry, slides its icon towards the place
// ComputeLevelEntryRect gives, and hangs the other elements on the icon's current place.
void MenuManager::UpdateLevelPage(float dt) {
  for (size_t i = 0; i < levels.size(); ++i) {
    LevelEntry& e = levels[i];
    const bool open = IsLevelAvailable(static_cast<int>(i));
    siElementShow(e.iconElement);
    imageSetSetCurrent(e.iconElement, open ? 0 : 1);
    float lower = 0.0f;
    if (e.passed) {
      char text[64];
      siElementShow(e.ratingElement);
      siElementShow(e.timeElement);
      siElementShow(e.actionElement);
      std::snprintf(text, sizeof text, "%i%%", e.results.rating);
      staticTextSetTextWide(e.ratingElement, Narrow(text));
      // A negative time is shown as 0:00; 125 seconds read 2:05.
      const int32_t time = std::max(e.results.time, 0);
      std::snprintf(text, sizeof text, "%i:%.2i", time / 60, time % 60);
      staticTextSetTextWide(e.timeElement, Narrow(text));
      std::snprintf(text, sizeof text, "%i/%i", e.results.actionsDone, e.results.actionsRequired);
      staticTextSetTextWide(e.actionElement, Narrow(text));
      siElementShow(e.textBackElement);
      // The first two levels show no rating, and their other two captions sit slightly lower.
      if (i < 2) {
        siElementHide(e.ratingElement);
        lower = 0.01f;
      }
      siElementSetVisible(e.goldCupElement, e.results.award == 2);
    } else {
      // Needed each frame, as the elements outlive a player change and may still be shown from the
      // previous player's results.
      for (const std::string* name : {&e.ratingElement, &e.timeElement, &e.actionElement, &e.textBackElement,
                                      &e.goldCupElement})
        siElementHide(*name);
    }
    float target[4];
    ComputeLevelEntryRect(static_cast<int>(i), target);
    float* r = e.iconRect;
    const float width = target[2] - target[0];
    // An icon past one edge whose target lies on the other side is moved there unseen, instead of
    // crossing the screen. With six levels, going from 3 to 4 turns entry 0 from d = -3 to 2, so
    // it jumps to 1.1 and slides in from there.
    if (r[2] < 0.0f && target[0] > 0.5f) {
      r[0] = 1.1f;
      r[2] = 1.1f + width;
    } else if (r[0] > 1.0f && target[2] < 0.0f) {
      r[2] = -0.1f;
      r[0] = -0.1f - width;
    }
    // Both edges move on their own, so the icon changes size on the way. Vertical steps are a
    // tenth of the horizontal ones.
    r[0] = MoveTowards(r[0], target[0], dt);
    r[2] = MoveTowards(r[2], target[2], dt);
    r[1] = MoveTowards(r[1], target[1], dt * 0.1f);
    r[3] = MoveTowards(r[3], target[3], dt * 0.1f);
    siElementSetPosition(e.iconElement, r[0], r[1], r[2], r[3]);
    siElementSetPosition(e.goldCupElement, r[0] - 0.06f, r[3] + 0.01f - 1.0f / 6.0f, r[0] + 0.065f, r[3] + 0.01f);
    // The size is that of the cut-out made in BuildLevelPage: 111 / 1024 wide and 78 / 768 high.
    siElementSetPosition(e.textBackElement, r[2] - 0.07f, r[3] - 0.07f, r[2] - 0.07f + 0.10839844f,
                         r[3] - 0.07f + 0.1015625f);
    // The plate's right edge: -0.07 + 0.10839844.
    const float right = r[2] + 0.03839844f;
    siElementSetPosition(e.ratingElement, r[2] - 0.02f, r[3] - 0.01f + lower, right, 1.0f);
    siElementSetPosition(e.actionElement, r[2] - 0.02f, r[3] - 0.03f + lower, right, 1.0f);
    siElementSetPosition(e.timeElement, r[2] - 0.02f, r[3] - 0.05f + lower, right, 1.0f);
    // Keeps the captions one queue above the plate. The limit of 255 matters because 256 would
    // become 0 in the cast.
    const int plate = siElementGetRenderQueue(e.textBackElement);
    if (plate >= 0)
      for (const std::string* name : {&e.ratingElement, &e.actionElement, &e.timeElement})
        siElementSetRenderQueue(*name, static_cast<uint8_t>(std::min(plate + 1, 255)));
  }
  if (selectedLevel < 0 || selectedLevel >= static_cast<int>(levels.size())) return;
  const LevelEntry& chosen = levels[selectedLevel];
  // Scales the same 1024 by 768 layout to the screen: at a width of 1280, x = 45 becomes 56.25.
  const float sx = ScreenWidth / 1024.0f, sy = ScreenHeight / 768.0f;
  if (ScripInterfaceManager* m = GetWidgetManager()) {
    const uint32_t colour = InterfaceTextColor.Packed();
    m->AddScreenText(0, 45.0f * sx, 35.0f * sy, chosen.upText, colour, 975.0f * sx, 25.0f * sy, 128);
    m->AddScreenText(0, 45.0f * sx, 660.0f * sy, chosen.downText, colour, 975.0f * sx, 25.0f * sy, 128);
  }
}
