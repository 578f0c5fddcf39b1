// The menu object on a widget manager of its own (null device), a temporary
// game folder with a level list, thumbnails and a captions table, and an
// emptied profile folder below the suite's user data folder. The profile
// list "MenuList_player" and a stand-in for the name edit exist from the
// start; every log row written during a case is kept.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "GameDir.h"
#include "NullTestDevice.h"
#include "TestFiles.h"
#include "TextureFiles.h"
#include "ProfileRoot.h"
#include "base/files/UserDataFolder.h"
#include "base/log/LogMgr.h"
#include "base/log/StartupLog.h"
#include "core/Config.h"
#include "core/LevelRequest.h"
#include "device/RenderDevice.h"
#include "game/Menu.h"
#include "game/menu/MenuProfileFiles.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticText.h"
#include "world/LevelLoadEntry.h"

namespace mptest {

namespace fs = std::filesystem;

// The list is a static inside an inline function, so the test files that include this header share
// one vector. It outlives the single test, which is why SetUp empties it.
inline std::vector<std::string>& LogRows() {
  static std::vector<std::string> rows;
  return rows;
}
// A plain function, because its address goes to SetLogRowObserver. It has no test object to write
// to, so the rows go to the shared list.
inline void KeepLogRow(const std::string& row) { LogRows().push_back(row); }

using testfiles::EmptyProfileRoot;

// Every path below `folder` (relative), links not followed.
inline std::set<std::string> TreeOf(const std::string& folder) {
  // Holds paths and not contents: a file rewritten in place leaves the set equal. Being sorted,
  // two sets compare equal whatever order the directory listing had.
  std::set<std::string> paths;
  std::error_code ec;
  // The error_code forms do not throw. A missing folder sets ec at once and gives an empty set; an
  // error on the way ends the walk with what was found so far.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    paths.insert(fs::relative(it->path(), folder, ec).string());
  return paths;
}

// Shared base of the level and profile tests. The state under test is partly global (ProfileNames,
// GameEnded, LevelLoaded, LevelStartPending, the render device), so SetUp and TearDown both reset
// it and no test sees what another left behind.
class ProfilesTest : public ::testing::Test {
 protected:
  // The order counts: profile folder emptied, game files written, device, manager, the two
  // elements, and the menu last. A failed ASSERT here skips the test body, but TearDown still
  // runs.
  void SetUp() override {
    CreateStartupLog();
    // A log is made here only when none exists yet; its file lies in the temporary game folder.
    if (!g_LogMgr) ownLog = std::make_unique<LogMgr>(game / "log.html");
    LogRows().clear();
    SetLogRowObserver(&KeepLogRow);
    EmptyProfileRoot();
    root = ProfileRootFolder();
    // One grey 4x4 picture serves for all textures, as the tests ask which picture is current and
    // not how it looks.
    const std::string tex = texfiles::SolidArgbDds(4, 4, 0xFF808080u);
    for (const char* name : {"a.dds", "a_off.dds", "b.dds", "b_off.dds", "c.dds", "c_off.dds"})
      ASSERT_TRUE(game.Write(std::string("textures/interface/level_thumbnails/") + name, tex));
    ASSERT_TRUE(game.Write("textures/interface/start_game_back.dds", tex));
    ASSERT_TRUE(game.Write("textures/interface/gold_cup.dds", tex));
    // The number that starts a line is the entry's key, not its position: upText "20" of the level
    // list finds "Second up", the fourth line.
    ASSERT_TRUE(game.Write("txt/dialogs.txt", testfiles::Utf16(u"1 -\n12 Up twelve\n13 Down thirteen\n"
                                                              u"20 Second up\n30 Third up\n31 Third down\n")));
    ScreenWidth = 1024;
    ScreenHeight = 768;
    null.Open(NullTestDevice::Params(1024, 768));
    RenderDevice.device = null.device;
    manager = new ScripInterfaceManager();
    ASSERT_EQ(addListBox("MenuList_player", ""), 1);
    ASSERT_EQ(addStaticTextFromUniFile("MenuTextEdit__editName", "txt/dialogs.txt", 1), 1);
    ProfileNames.clear();
    GameEnded = 0;
    LevelLoaded = 0;
    LevelStartPending = 0;
    menu = GetMenuManager();
    // A fresh state whatever the object's own build found.
    ProfileNames.clear();
    menu->playerName.clear();
    menu->profileFolder.clear();
    menu->levels.clear();
    menu->selectedLevel = 0;
    menu->menuActive = true;
    ClearList();
  }
  // Takes things down in reverse: the menu before the manager, the manager before the device
  // pointer is cleared. If SetUp stopped early, manager is still null and the delete does nothing.
  void TearDown() override {
    DestroyMenuManagerForTests();
    delete manager;
    RenderDevice.device = nullptr;
    ProfileNames.clear();
    GameEnded = 0;
    LevelLoaded = 0;
    LevelStartPending = 0;
    SetLogRowObserver(nullptr);
    EmptyProfileRoot();
  }

  // The three-level list: a.txt, episod_1/b.txt, c.txt.
  void WriteThreeLevels() {
    // The three entries differ on purpose: the first has letters after its number, the second
    // lacks downText, the third has another tag. This writes the file only; the list is read by
    // BuildLevelPage or on choosing a player.
    ASSERT_TRUE(game.Write("scripts/levels.xml",
                           "<levels>\n"
                           " <level level=\"levels/a.txt\" upText=\"12abc\" downText=\"13\" icon=\"a.dds\" "
                           "iconUnactive=\"a_off.dds\"/>\n"
                           " <level level=\"levels/episod_1/b.txt\" upText=\"20\" icon=\"b.dds\" "
                           "iconUnactive=\"b_off.dds\"/>\n"
                           " <other level=\"levels/c.txt\" upText=\"30\" downText=\"31\" icon=\"c.dds\" "
                           "iconUnactive=\"c_off.dds\"/>\n"
                           "</levels>\n"));
  }
  // A list of n levels l0.txt .. l<n-1>.txt without elements of their own.
  void SetLevelCount(int n) {
    // Element names and icons stay empty, so these entries suit tests of places and selection, not
    // of what is shown.
    menu->levels.clear();
    for (int i = 0; i < n; ++i) {
      LevelEntry e;
      e.levelPath = "levels/l" + std::to_string(i) + ".txt";
      menu->levels.push_back(e);
    }
  }

  SIListBox* List() { return static_cast<SIListBox*>(manager->FindElementOfType("MenuList_player", kSIListBox)); }
  std::vector<std::u16string> ListRows() {
    std::vector<std::u16string> rows;
    SIListBox* list = List();
    // A missing list box gives no rows, the same answer as an empty one.
    for (size_t i = 0; list && i < list->rows.size(); ++i) rows.push_back(list->GetRowText(static_cast<int>(i)));
    return rows;
  }
  void ClearList() {
    SIListBox* list = List();
    while (list && !list->rows.empty()) list->RemoveRow(0);
  }
  std::u16string TextOf(const std::string& name) {
    auto* t = static_cast<SIStaticText*>(FindInterfaceElement(name));
    // The marker text keeps a missing element apart from one with an empty text. The cast above is
    // unchecked, so the name must be that of a static text.
    return t ? t->GetText() : std::u16string(u"<missing>");
  }
  bool Visible(const std::string& name) { return siElementIsVisible(name) == 1; }
  // Searches the rows since the last LogRows().clear(). Tests clear first so that an earlier row
  // cannot satisfy the check.
  bool LoggedAbout(const std::string& what) {
    for (const std::string& row : LogRows())
      if (row.find(what) != std::string::npos) return true;
    return false;
  }
  void MakeProfileFolder(const std::string& name) {
    std::error_code ec;
    fs::create_directories(root + name, ec);
    ASSERT_FALSE(ec) << name;
  }
  bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    return fs::exists(fs::symlink_status(path, ec));
  }

  testfiles::GameDir game;
  NullTestDevice null;
  ScripInterfaceManager* manager = nullptr;
  MenuManager* menu = nullptr;
  // Ends with a slash, so names are appended directly: root + "Ann/".
  std::string root;
  // Declared after game and therefore destroyed before it, so the log goes before the folder its
  // file lies in.
  std::unique_ptr<LogMgr> ownLog;
};

}  // namespace mptest
