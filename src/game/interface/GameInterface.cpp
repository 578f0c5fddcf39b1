// The in-game interface object: its widgets, its lifetime, the dialog text
// cache, the rage setting, the frozen game time and its script functions.
#include "game/interface/GameInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "base/files/XmlTree.h"
#include "core/ConsoleVars.h"
#include "core/Config.h"
#include "core/LuaBind.h"
#include "core/TextTables.h"
#include "device/Font.h"
#include "device/FrameClock.h"
#include "game/Menu.h"
#include "game/interface/InterfaceHooks.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIStaticImage.h"

namespace {

// Null means that no object exists. GetGameInterface fills it, and DestroyGameInterface deletes
// the object and nulls it, so the next request builds a fresh one.
GameInterface* g_interface = nullptr;
InterfaceEntityHooks g_entityHooks;

// A sprite rectangle in texture pixels.
struct Px {
  // The corner differences give the size. The next-item button's {62, 494, 117, 548} is 55 x 54,
  // the same as its screen rectangle 767..822 by 698..752, so at 1024 x 768 it is drawn
  // unstretched.
  int x1, y1, x2, y2;
};

// Blend type, rectangle (1024 x 768 virtual pixels), visibility and queue.
void Place(const std::string& name, float l, float t, float r, float b, bool shown, uint8_t queue,
           bool setRect = true) {
  siElementSetBlendType(name, 1);
  // Positions are fractions of the screen, so 256 of 1024 becomes 0.25 at every resolution. With
  // setRect false the widget keeps its position, because a later step places it when it is shown.
  if (setRect) siElementSetPosition(name, l / 1024.0f, t / 768.0f, r / 1024.0f, b / 768.0f);
  siElementSetVisible(name, shown);
  siElementSetRenderQueue(name, queue);
}

// A static image on its own sprite "<name>_sprite".
void Image(const std::string& name, const std::string& texture, Px s) {
  addScriptSprite(name + "_sprite", texture, s.x1, s.y1, s.x2, s.y2);
  addStaticImage(name, name + "_sprite", "");
}

// Adds the sprite to the image set unless the set holds it already: a new
// object of a later level finds the set of the level before with its
// sprites, and appending them again would only grow the set.
void AddSpriteOnce(const std::string& set, const std::string& sprite) {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  {
    // The lock must cover both the lookup and the scan of the sprite list. The block ends before
    // imageSetAddSprite, so the lock is released by then.
    std::lock_guard<std::recursive_mutex> lock(manager->RegistryLock());
    auto* images = static_cast<SIImageSet*>(manager->Lookup(set, kSIImageSet));
    SISprite* s = manager->FindSprite(sprite);
    // The comparison is by pointer: the set must hold the very object that FindSprite returns for
    // this name.
    if (images && s && std::find(images->sprites.begin(), images->sprites.end(), s) != images->sprites.end())
      return;
  }
  imageSetAddSprite(set, sprite);
}

// An image set whose sprites are "<name>sprite_<k>" in the given order.
void Button(const std::string& name, const std::string& texture, std::initializer_list<Px> sprites) {
  // The order of the rectangles matters, because the update code picks sprites by index: 0 idle, 1
  // under the cursor, 2 pressed.
  addImageSet(name, "");
  int k = 0;
  for (const Px& s : sprites) {
    const std::string sprite = name + "sprite_" + std::to_string(k++);
    addScriptSprite(sprite, texture, s.x1, s.y1, s.x2, s.y2);
    AddSpriteOnce(name, sprite);
  }
  imageSetSetCurrent(name, 0);
}

constexpr const char* kHud = "textures/interface/hud.dds";
constexpr const char* kPlayer = "textures/interface/player.dds";
constexpr const char* kDefeat = "textures/interface/defeat.dds";
constexpr const char* kHelp = "textures/interface/help_panel.dds";

}  // namespace

void SetInterfaceEntityHooks(const InterfaceEntityHooks& hooks) { g_entityHooks = hooks; }
const InterfaceEntityHooks& GetInterfaceEntityHooks() { return g_entityHooks; }

GameInterface::GameInterface() {
  font30 = GetFont("font.ttf", 30, true, false, true);
  font20 = GetFont("font.ttf", 20, true, false, true);
  font12 = GetFont("font.ttf", 12, true, false, true);
  CreateElements();
}

// The item images go with their object (their names are never used again);
// the HUD's own widgets stay for the next object, which finds them by name.
GameInterface::~GameInterface() {
  for (const HudItem& item : items) {
    siElementHide(item.imageName);
    siElementDelete(item.imageName);
  }
}

// Runs for every new object. Place sets the visibility again each time, so dialogs left open by
// the previous object are hidden and HUD widgets hidden by the statistics screen come back.
void GameInterface::CreateElements() {
  // These sprites are 106 x 27 and the exit ones 106 x 26. The rectangles given to Place below
  // have the same sizes, so change both together.
  const Px okSprites[3] = {{27, 423, 133, 450}, {27, 453, 133, 480}, {27, 483, 133, 510}};
  const Px exitSprites[3] = {{27, 423, 133, 449}, {27, 453, 133, 479}, {27, 483, 133, 509}};
  const auto ok = [&](const std::string& name, const char* texture) {
    Button(name, texture, {okSprites[0], okSprites[1], okSprites[2]});
  };
  const auto exitLike = [&](const std::string& name) {
    Button(name, kPlayer, {exitSprites[0], exitSprites[1], exitSprites[2]});
  };
  Image(helpBackName, kHelp, {0, 0, 512, 356});
  Place(helpBackName, 256, 206, 768, 562, false, 1);
  Image(itemTextBackName, kHud, {144, 112, 590, 271});
  // No rectangle is set here: UpdateTooltip places this panel beside the hovered item, as
  // LayOutItems places the selection frame.
  Place(itemTextBackName, 0, 0, 0, 0, false, 3, false);
  Image(loseBackName, kDefeat, {0, 65, 512, 275});
  Place(loseBackName, 256, 279, 768, 489, false, 1);
  ok(loseOkName, kDefeat);
  Place(loseOkName, 459, 405.06f, 565, 432.06f, false, 2);
  Image(statsBackName, "textures/interface/stat_screen.dds", {0, 0, 1024, 768});
  Place(statsBackName, 0, 0, 1024, 768, false, 1);
  ok(statsOkName, kDefeat);
  Place(statsOkName, 459, 629.32f, 565, 656.32f, false, 2);
  ok(helpOkName, kHelp);
  Place(helpOkName, 459, 491.08f, 565, 518.08f, false, 2);
  Image(exitBackName, kPlayer, {0, 65, 512, 275});
  Place(exitBackName, 256, 279, 768, 489, false, 1);
  exitLike(exitOkName);
  Place(exitOkName, 353.53f, 404.79f, 459.53f, 430.79f, false, 2);
  exitLike(exitCancelName);
  Place(exitCancelName, 563.45f, 404.79f, 669.45f, 430.79f, false, 2);
  Image(levelCompleteBackName, kPlayer, {0, 65, 512, 275});
  Place(levelCompleteBackName, 256, 279, 768, 489, false, 1);
  exitLike(levelCompleteOkName);
  Place(levelCompleteOkName, 353.53f, 404.79f, 459.53f, 430.79f, false, 2);
  exitLike(levelCompleteCancelName);
  Place(levelCompleteCancelName, 563.45f, 404.79f, 669.45f, 430.79f, false, 2);
  Image(hudBackName, kHud, {0, 820, 1024, 1024});
  Place(hudBackName, 0, 564, 1024, 768, true, 1);
  Button(nextItemName, kHud, {{62, 494, 117, 548}, {62, 437, 117, 491}, {62, 380, 117, 434}});
  Place(nextItemName, 767, 698, 822, 752, true, 2);
  Button(prevItemName, kHud, {{0, 494, 55, 548}, {0, 437, 55, 491}, {0, 380, 55, 434}});
  Place(prevItemName, 195, 698, 250, 752, true, 2);
  // The fourth sprite, index 3, is shown while too few actions are done to leave the level, and in
  // the blink that follows once enough are.
  Button(exitButtonName, kHud, {{6, 718, 90, 758}, {6, 674, 90, 714}, {6, 630, 90, 670}, {6, 762, 90, 802}});
  Place(exitButtonName, 929, 584, 1013, 624, true, 2);
  // The sprite is 158 pixels high (99 to 257), as is the widget (604 to 762). UpdateFuryBar
  // computes with these numbers, so they must change together.
  Image(furyName, kHud, {5, 99, 35, 257});
  Place(furyName, 5, 604, 35, 762, true, 2);
  // The set starts without sprites; SetEnemyIcon adds each icon when it is first asked for.
  addImageSet(enemyIconName, "");
  Place(enemyIconName, 33, 571, 162.59f, 699, true, 2);
  Image(selectionName, "textures/interface/items/border.dds", {0, 0, 64, 64});
  Place(selectionName, 0, 0, 0, 0, false, 3, false);
  // Sprite 1 stands for the gold time and sprite 0 for the silver time, as UpdateMedalIcon chooses
  // them.
  Button(medalIconName, kHud, {{7, 575, 43, 611}, {50, 575, 86, 611}});
  Place(medalIconName, 858, 642, 894, 678, true, 2);
}

void GameInterface::LoadRageSettings() {
  XmlNode* tree = LoadXmlTree("scripts/gameSettings.xml");
  if (!tree) return;
  if (const XmlNode* node = tree->FindChild("rage"))
    if (const XmlAttribute* a = node->FindAttribute("rage_down_speed")) {
      // atof gives 0 for text that does not start with a number, and rage then stops draining. It
      // also accepts "inf" and "nan", which the check below rejects.
      const float value = static_cast<float>(std::atof(a->GetValue().c_str()));
      // A value that is not a finite number keeps the default.
      if (std::isfinite(value)) rageDownSpeed = value;
    }
  // The tree is released here even when the node or attribute was not found. Only a float was
  // taken from it, so nothing points into it afterwards.
  tree->Destroy();
  delete tree;
}

// The reference stays valid while further entries are added, because a std::map does not move its
// nodes. It ends with the object.
const std::u16string& GameInterface::GetDialogText(int n) {
  auto it = dialogTexts.find(n);
  if (it == dialogTexts.end()) it = dialogTexts.emplace(n, GetTextLineString("txt/dialogs.txt", n)).first;
  return it->second;
}

bool GameInterface::IsMouseOverElement(const std::string& name) const {
  float l = 0, t = 0, r = 0, b = 0;
  // An element whose position cannot be read counts as not hovered, so callers need no check of
  // their own.
  if (siElementGetPosition(name, l, t, r, b) != 1) return false;
  if (ScreenWidth <= 0.0f || ScreenHeight <= 0.0f) return false;
  // The cursor is turned from pixels into the fractions that element positions use: pixel 640 on a
  // screen 1280 wide is 0.5.
  const float x = MouseState.posX / ScreenWidth;
  const float y = MouseState.posY / ScreenHeight;
  return l <= x && x <= r && t <= y && y <= b;
}

GameInterface* GetGameInterface() {
  if (!g_interface) {
    g_interface = new GameInterface();
    g_interface->LoadRageSettings();
  }
  return g_interface;
}

GameInterface* FindGameInterface() { return g_interface; }

void DestroyGameInterface() {
  delete g_interface;
  g_interface = nullptr;
}

// Returns a copy, which may outlive the object, unlike the reference from the method. It creates
// the object if there is none.
std::u16string GetDialogText(int n) { return GetGameInterface()->GetDialogText(n); }

// Both conditions are needed: slow motion with a multiplier above zero is not a freeze. The exact
// comparison works because FreezeGameTime stores a literal zero.
bool GameTimeFrozen() { return ScriptSlowMotion.load() != 0 && cv::slowmomult == 0.0f; }

void FreezeGameTime() {
  ScriptSlowMotion.store(1);
  cv::slowmomult = 0.0f;
}

// Freezes are not counted: one call ends them however many came before. The multiplier goes to 1,
// not to the value it had before the freeze.
void UnfreezeGameTime() {
  ScriptSlowMotion.store(0);
  cv::slowmomult = 1.0f;
}

namespace {

// A script call can therefore be what creates the interface object.
GameInterface& Gi() { return *GetGameInterface(); }

void AddItemEntry(const std::string& name, uint32_t number) { Gi().AddItem(name, number); }
void DeleteItemEntry(const std::string& name) { Gi().DeleteItem(name); }
bool IsItemSelectedEntry(const std::string& name) { return Gi().IsItemSelected(name); }
void SetEnemyIconEntry(const std::string& name) { Gi().SetEnemyIcon(name); }
void AddRageEntry(float amount) { Gi().AddRage(amount); }
// Update keeps rage within 0 to 1, but right after AddRage a script may read more than 1 until the
// next full step.
float GetRageValueEntry() { return Gi().rage; }
void IncComplitedActionsEntry() { Gi().IncComplitedActions(); }
void DisableAutoEndLevelEntry() { Gi().DisableAutoEndLevel(); }
void StartHelpDialogEntry(uint32_t number) {
  // A number too large for an int becomes -1 instead of being converted to some other entry
  // number.
  Gi().StartHelpDialog(number > 0x7FFFFFFFu ? -1 : static_cast<int>(number));
}
bool IsShowHelpDialogEntry() { return Gi().IsHelpDialogShown(); }
void StartLoseDialogEntry() { Gi().ShowLoseDialog(); }
void StartStatsScreenEntry() { Gi().StartStatsScreen(); }
void StartCreditsEntry() { OpenCreditsFromScript(); }

}  // namespace

// Scripts call the functions by these strings, so the spelling is part of the script interface,
// "IncComplitedActions" included.
void RegisterGameInterfaceFunctions(lua_State* L) {
  lb::Def<&AddItemEntry>(L, "AddItem");
  lb::Def<&DeleteItemEntry>(L, "DeleteItem");
  lb::Def<&IsItemSelectedEntry>(L, "IsItemSelected");
  lb::Def<&SetEnemyIconEntry>(L, "SetEnemyIcon");
  lb::Def<&AddRageEntry>(L, "AddRage");
  lb::Def<&GetRageValueEntry>(L, "GetRageValue");
  lb::Def<&IncComplitedActionsEntry>(L, "IncComplitedActions");
  lb::Def<&DisableAutoEndLevelEntry>(L, "DisableAutoEndLevel");
  lb::Def<&StartHelpDialogEntry>(L, "StartHelpDialog");
  lb::Def<&IsShowHelpDialogEntry>(L, "IsShowHelpDialog");
  lb::Def<&StartLoseDialogEntry>(L, "StartLoseDialog");
  lb::Def<&StartStatsScreenEntry>(L, "StartStatsScreen");
  lb::Def<&StartCreditsEntry>(L, "StartCredits");
  lb::Def<&StartEndComics>(L, "StartEndComics");
}
