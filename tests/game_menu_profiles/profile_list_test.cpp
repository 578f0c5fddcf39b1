// The profile list: scanning the profile folders, choosing, creating and
// deleting players, reading "curUser.info" at start-up, the deletion of a
// profile folder, and the names that must never reach a path.
#include <unistd.h>

#include "ProfilesFixture.h"
#include "game/save/SaveSlots.h"

namespace mptest {
namespace {

using Profiles = ProfilesTest;

// Left out are a folder without write permission, an eleven-character name (ten is the limit), a
// plain file and a link to a folder. The order follows the character codes, so capitals precede
// small letters: B, Z, then a.
TEST_F(Profiles, ScanListsWritableFoldersSortedByCharacterCode) {
  for (const char* name : {"Beta", "alpha", "Zeta", "Locked", "Elevenchars"}) MakeProfileFolder(name);
  ASSERT_TRUE(testfiles::WriteFile(root + "notes.txt", "x"));
  ASSERT_EQ(symlink((root + "Beta").c_str(), (root + "Link").c_str()), 0);
  fs::permissions(root + "Locked", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  menu->ScanProfiles();
  EXPECT_EQ(std::vector<std::u16string>(ProfileNames.begin(), ProfileNames.end()),
            (std::vector<std::u16string>{u"Beta", u"Zeta", u"alpha"}));
  EXPECT_TRUE(menu->PlayerExists(u"Zeta"));
  // Names are compared with their case, so "zeta" is not "Zeta".
  EXPECT_FALSE(menu->PlayerExists(u"zeta"));
}

TEST_F(Profiles, ChoosingAPlayerMakesItsFolderAndTellsTheSavedGames) {
  // Stands for a level that is already loaded, so that a reset by the change of player shows.
  LevelLoaded = 1;
  menu->SetCurrentPlayer(u"Ann");
  EXPECT_EQ(menu->playerName, "Ann");
  EXPECT_EQ(menu->profileFolder, root + "Ann/");
  EXPECT_TRUE(fs::is_directory(root + "Ann"));
  // The saved-game code has its own idea of the profile folder; it must follow the menu's, or
  // saves would land with the previous player.
  EXPECT_EQ(ProfileFolder(), root + "Ann/");
  EXPECT_EQ(LevelLoaded.load(), 0);  // a game of another player cannot be resumed
  EXPECT_EQ(ListRows(), std::vector<std::u16string>{u"Ann"});
  EXPECT_EQ(TextOf("MenuTextEdit__editName"), u"Ann");
  // Choosing the player who is already current must keep the loaded level resumable.
  LevelLoaded = 1;
  menu->SetCurrentPlayer(u"Ann");
  EXPECT_EQ(LevelLoaded.load(), 1);
  // An empty name is the default player.
  menu->SetCurrentPlayer(u"");
  EXPECT_EQ(menu->playerName, "Player");
  EXPECT_TRUE(fs::is_directory(root + "Player"));
}

TEST_F(Profiles, TheTenthPlayerIsAddedAndTheEleventhIsRefused) {
  // Nine folders on disk leave one free place below the limit of ten: P10 still fits, P11 does
  // not.
  for (int i = 1; i <= 9; ++i) MakeProfileFolder("P" + std::to_string(i));
  menu->ScanProfiles();
  menu->SetCurrentPlayer(u"P10");
  EXPECT_EQ(menu->playerName, "P10");
  EXPECT_TRUE(fs::is_directory(root + "P10"));
  EXPECT_EQ(ProfileNames.size(), 10u);
  menu->SetCurrentPlayer(u"P11");
  EXPECT_EQ(menu->playerName, "P10");
  // The limit is applied before anything is made on disk; a refused name leaves no folder, no list
  // row and no change in "curUser.info".
  EXPECT_FALSE(Exists(root + "P11"));
  EXPECT_EQ(ProfileNames.size(), 10u);
  // The scan fills ProfileNames but not the list box, so the box holds just the one player chosen
  // here.
  EXPECT_EQ(ListRows(), std::vector<std::u16string>{u"P10"});
  EXPECT_EQ(testfiles::ReadFile(root + "curUser.info"), "P10");
}

TEST_F(Profiles, AFullListWithoutTheCurrentPlayerChangesNothing) {
  for (int i = 1; i <= 10; ++i) MakeProfileFolder("P" + std::to_string(i));
  menu->ScanProfiles();
  // The remembered name has no folder, and with ten players present none can be made for it. The
  // file is written before the tree is recorded, so it belongs to the expected state.
  ASSERT_TRUE(testfiles::WriteFile(root + "curUser.info", "Ghost"));
  const auto before = TreeOf(root);
  menu->LoadCurrentPlayer();  // returns: no endless retry
  EXPECT_TRUE(menu->playerName.empty());
  EXPECT_TRUE(menu->profileFolder.empty());
  EXPECT_EQ(ProfileNames.size(), 10u);
  EXPECT_EQ(TreeOf(root), before);
  // A current player whose folder went away meanwhile: the same.
  menu->playerName = "Gone";
  menu->profileFolder = root + "Gone/";
  // The refused choice also leaves the stale name and folder as they were; it does not fall back
  // to one of the ten existing players.
  menu->SetCurrentPlayer(u"Other");
  EXPECT_EQ(menu->playerName, "Gone");
  EXPECT_EQ(menu->profileFolder, root + "Gone/");
  EXPECT_EQ(TreeOf(root), before);
}

TEST_F(Profiles, TheRememberedPlayerIsChosenAtStartUp) {
  // The line end must not become part of the name. The file is written anew on choosing, which is
  // why it reads "Ghost" without it at the end.
  ASSERT_TRUE(testfiles::WriteFile(root + "curUser.info", "Ghost\r\n"));
  menu->ScanProfiles();
  // Differs from SetCurrentPlayer, which resets this flag when it sets the first player. At
  // start-up the flag may belong to a level that is already running.
  LevelLoaded = 1;
  menu->LoadCurrentPlayer();
  EXPECT_EQ(menu->playerName, "Ghost");
  EXPECT_TRUE(fs::is_directory(root + "Ghost"));  // its folder was missing
  EXPECT_EQ(LevelLoaded.load(), 1);               // a level started before the menu stays resumable
  EXPECT_EQ(testfiles::ReadFile(root + "curUser.info"), "Ghost");
}

// An empty file counts as bad here, whereas an empty name given to SetCurrentPlayer means the
// default player.
TEST_F(Profiles, ABadCurrentPlayerFileLeavesNoPlayer) {
  for (const std::string bytes : {std::string(".."), std::string("../.."), std::string(""), std::string("a/b")}) {
    ASSERT_TRUE(testfiles::WriteFile(root + "curUser.info", bytes));
    // The whole user data folder is recorded and not just the profile folder, because a name such
    // as ".." would act one level higher.
    const auto before = TreeOf(GetUserDataFolder());
    LogRows().clear();
    menu->LoadCurrentPlayer();
    EXPECT_TRUE(menu->playerName.empty()) << bytes;
    EXPECT_TRUE(menu->profileFolder.empty()) << bytes;
    EXPECT_EQ(TreeOf(GetUserDataFolder()), before) << bytes;
    EXPECT_TRUE(LoggedAbout(root + "curUser.info")) << bytes;
  }
}

TEST_F(Profiles, DeletingSelectsTheRowThatTookItsPlace) {
  // Each call adds a row and makes its player current, so Cid is current when Bob's row is
  // selected below. Deletion goes by the selected row, not by the current player.
  for (const char16_t* name : {u"Ann", u"Bob", u"Cid"}) menu->SetCurrentPlayer(name);
  // A file in a subfolder, so that removing Bob takes more than deleting one empty folder.
  ASSERT_TRUE(testfiles::WriteFile(root + "Bob/save001/last.sav", "x"));
  ASSERT_EQ(manager->SelectListBoxRow("MenuList_player", u"Bob"), 1);
  menu->DeleteSelectedPlayer();
  EXPECT_FALSE(Exists(root + "Bob"));
  EXPECT_EQ(ListRows(), (std::vector<std::u16string>{u"Ann", u"Cid"}));
  // Bob was row 1; after the removal Cid stands there and is selected, which makes the next
  // deletion hit Cid.
  EXPECT_EQ(menu->playerName, "Cid");
  EXPECT_FALSE(menu->PlayerExists(u"Bob"));
  // The last row: the first row becomes selected and current.
  menu->DeleteSelectedPlayer();
  EXPECT_FALSE(Exists(root + "Cid"));
  EXPECT_EQ(menu->playerName, "Ann");
  EXPECT_EQ(testfiles::ReadFile(root + "curUser.info"), "Ann");
  // The only player: list and set empty, the name stays until a new player.
  menu->DeleteSelectedPlayer();
  EXPECT_FALSE(Exists(root + "Ann"));
  EXPECT_TRUE(ListRows().empty());
  EXPECT_TRUE(ProfileNames.empty());
  EXPECT_EQ(menu->playerName, "Ann");
  // Nothing selected: nothing happens.
  menu->DeleteSelectedPlayer();
  // The profile folder plus an empty name would be the profile folder itself, so it is checked
  // that the folder still stands.
  EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(Profiles, DeleteFolderTreeRemovesNestedFoldersOnlyInsideTheProfileFolder) {
  ASSERT_TRUE(testfiles::WriteFile(root + "Deep/a/b/c/file.bin", "x"));
  ASSERT_TRUE(testfiles::WriteFile(root + "Deep/a/top.txt", "x"));
  // Lies beside the profile folder and is the target of both links, one inside the tree to be
  // deleted and one directly in the profile folder.
  const std::string outside = GetUserDataFolder() + "Outside/";
  ASSERT_TRUE(testfiles::WriteFile(outside + "keep.txt", "x"));
  ASSERT_EQ(symlink(outside.c_str(), (root + "Deep/a/link").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (root + "Escape").c_str()), 0);
  EXPECT_TRUE(DeleteFolderTree(root + "Deep/"));
  EXPECT_FALSE(Exists(root + "Deep"));
  EXPECT_TRUE(Exists(outside + "keep.txt"));  // the link went, not what it named
  // Refused are the profile folder itself in several spellings, its parents, a folder beside it, a
  // link in it that leads out, a missing folder and an empty path. Accepting the link would empty
  // the folder it names.
  const std::string refused[] = {root, root + ".", root + "../", outside, root + "Escape/", root + "Missing/",
                                 GetUserDataFolder(), "/", ""};
  for (const std::string& folder : refused) EXPECT_FALSE(DeleteFolderTree(folder)) << folder;
  EXPECT_TRUE(Exists(outside + "keep.txt"));
  EXPECT_TRUE(Exists(root + "Escape"));
  // Made outside the profile folder, so emptying that folder in TearDown does not remove it.
  fs::remove_all(outside);
}

// The label is there for failure messages, where names with line ends or no narrow form would be
// hard to read.
struct BadName {
  std::u16string name;
  const char* label;
};

TEST_F(Profiles, BadNamesNeverCreateOrDeleteOutsideTheProfileFolder) {
  // Grouped by what goes wrong: names that change the path, characters barred from names, blanks
  // at either end, more than ten characters, and letters that the narrow encoding of
  // "curUser.info" cannot hold.
  const BadName bad[] = {
      {u"..", "dot dot"},       {u".", "dot"},        {u"/", "slash"},
      {u"a/b", "nested"},       {u"..\\x", "back"},   {u"x\n", "line end"},
      {u"/abs", "absolute"},    {u"", "empty"},       {u"Elevenchars", "eleven"},
      {u"a:b", "colon"},        {u" lead", "leading"}, {u"trail ", "trailing"},
      {u"t\tab", "tab"},        {u"\u00E9t\u00E9", "no narrow form"},
  };
  for (const BadName& b : bad) EXPECT_FALSE(IsValidPlayerName(b.name)) << b.label;
  // The near misses that must pass: dots are refused only as the full names "." and "..", a blank
  // is allowed inside, and "Tenchars10" has exactly the ten characters permitted.
  for (const char16_t* good : {u"Ann", u"a b", u"50%", u"\u0418\u0432\u0430\u043D", u"..a", u"Tenchars10"})
    EXPECT_TRUE(IsValidPlayerName(good));

  menu->SetCurrentPlayer(u"Safe");
  // A file beside the profile folder, where a path built from ".." would arrive.
  ASSERT_TRUE(testfiles::WriteFile(GetUserDataFolder() + "config.cfg", "cfg"));
  const auto before = TreeOf(GetUserDataFolder());
  for (const BadName& b : bad) {
    if (b.name.empty()) continue;  // the empty name is the default player
    // A refused name must leave the current player and the folder as they were, and nothing may
    // appear on disk.
    menu->SetCurrentPlayer(b.name);
    EXPECT_EQ(menu->playerName, "Safe") << b.label;
    EXPECT_EQ(menu->profileFolder, root + "Safe/") << b.label;
    EXPECT_EQ(TreeOf(GetUserDataFolder()), before) << b.label;
  }
  // A bad name in the list (never added by the menu itself) is not deleted.
  for (const BadName& b : bad) {
    if (b.name.empty()) continue;
    // AddRow goes straight to the list box and skips the menu's name check, so
    // DeleteSelectedPlayer has to check the name itself before it builds a path.
    List()->AddRow(b.name);
    ASSERT_EQ(manager->SelectListBoxRow("MenuList_player", b.name), 1) << b.label;
    menu->DeleteSelectedPlayer();
    EXPECT_EQ(TreeOf(GetUserDataFolder()), before) << b.label;
    // Takes the row out again whatever the deletion did with it, so that the next round starts
    // from the same list.
    List()->RemoveRowByText(b.name);
  }
  // The tree comparison sees names only; this covers the file's content.
  EXPECT_EQ(testfiles::ReadFile(GetUserDataFolder() + "config.cfg"), "cfg");
}

TEST_F(Profiles, DialogTextsAreMadeOnceAndKeptInQueue14) {
  for (const char* name : {"text_create_profile", "text_delete_profile", "text_select_profile", "text_player_exist"})
    ASSERT_TRUE(game.Write(std::string("scripts/interface/") + name + ".xml",
                           "<text text_file=\"txt/dialogs.txt\" text_line_num=\"12\" position=\"0 0 100 20\"/>"));
  menu->CreateDialogTexts();
  const size_t elements = manager->Elements().size();
  // The second call must find the elements by name; it may add neither elements nor further names
  // to dialogTextNames, which is compared below.
  menu->CreateDialogTexts();
  EXPECT_EQ(manager->Elements().size(), elements);
  EXPECT_EQ(menu->dialogTextNames, (std::vector<std::string>{"text_create_profile", "text_delete_profile",
                                                             "text_select_profile", "text_player_exist"}));
  for (const std::string& name : menu->dialogTextNames) {
    EXPECT_EQ(siElementGetRenderQueue(name), 14) << name;
    EXPECT_EQ(siElementGetColor(name).Packed(), InterfaceTextColor.Packed()) << name;
    EXPECT_EQ(TextOf(name), u"Up twelve");
  }
}

}  // namespace
}  // namespace mptest
