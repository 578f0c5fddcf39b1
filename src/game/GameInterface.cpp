/*
 * Runs the in-level HUD: the item bar, rage bar, counters, medal icon, buttons, rating and the end
 * of the level. The constructor creates the widgets by name, and Update then moves, shows and
 * recolours them by those names once per step. Game events change the rating, rage and items
 * between updates; Update turns that state into what is on screen. Dialog pages belong to the
 * object from GetLevelDialogs, which Update asks first and which can hold back the rest of the
 * HUD. A few counters live at file level and so outlast the interface object.
 */
#include "game/GameInterface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "LUA/LogMgr.h"
#include "LUA/SIManager.h"
#include "LUA/SIStaticImage.h"
#include "LUA/ScriptInterface.h"
#include "core/Config.h"
#include "core/Input.h"
#include "core/StepTime.h"
#include "core/XmlTree.h"
#include "game/PlayerController.h"
#include "game/TextTables.h"
#include "render/CameraState.h"
#include "render/Font.h"
#include "render/FrameClock.h"
#include "render/LevelScoring.h"
#include "sound/AlarmMusic.h"
#include "sound/SoundSources.h"
#include "world/TriggerActions.h"

namespace {

GameInterfaceHooks g_hooks;
std::unique_ptr<GameInterface> g_interface;
// Not reset with the interface, so image names stay distinct across levels as well.
uint32_t g_itemImageCounter = 0;
float g_tooltipAlpha = 0.0f;
bool g_ratingSoundValueSet = false;
int32_t g_lastRatingSoundValue = 0;
float g_ratingBlinkTimer = 0.0f;

float Sx() { return ScreenWidth / 1024.0f; }
float Sy() { return ScreenHeight / 768.0f; }

struct TexRect {
  int l, t, r, b;
};

// An image: a sprite named by the element followed by "_sprite" and a
// static image of the element on it.
void MakeImage(const std::string& name, const std::string& texture, TexRect s) {
  addScriptSprite(name + "_sprite", texture, s.l, s.t, s.r, s.b);
  addStaticImage(name, name + "_sprite", "");
}

// A button: an image set of three (or four) sprites, sprite 0 current. The
// sprites go in only when the set is new, so a later level's interface
// finds the set as the first one made it.
void MakeButton(const std::string& name, const std::string& texture, const std::vector<TexRect>& sprites) {
  ScripInterfaceManager* manager = GetWidgetManager();
  // Asked before addImageSet, since afterwards the set would be found either way.
  const bool existed = manager && manager->Lookup(name, -1);
  addImageSet(name, "");
  int i = 0;
  for (const TexRect& s : sprites) {
    const std::string sprite = name + "sprite_" + std::to_string(i++);
    addScriptSprite(sprite, texture, s.l, s.t, s.r, s.b);
    if (!existed) imageSetAddSprite(name, sprite);
  }
  imageSetSetCurrent(name, 0);
}

void Finish(const std::string& name, bool shown, uint8_t queue) {
  siElementSetBlendType(name, 1);
  siElementSetVisible(name, shown);
  siElementSetRenderQueue(name, queue);
}

std::u16string Widen(const char* text) {
  std::u16string out;
  // Going through unsigned char keeps bytes above 127 from being sign-extended, so 0xE9 becomes
  // 0x00E9 and not 0xFFE9.
  for (const char* p = text; *p; ++p) out.push_back(char16_t(static_cast<unsigned char>(*p)));
  return out;
}

std::u16string TextLine(int32_t n) {
  char16_t buffer[1024];
  GetTextLine("txt/dialogs.txt", n, buffer, sizeof buffer / sizeof buffer[0]);
  return buffer;
}

// Zero without a step clock, which makes the timers fed from it stand still.
float StepLength() {
  const StepTime* t = GetStepTime();
  return t ? t->step : 0.0f;
}

}  // namespace

void SetGameInterfaceHooks(const GameInterfaceHooks& hooks) { g_hooks = hooks; }

// The rating is a sum of float shares, which may land just under 100. With 5 actions, of which 4
// are chained, it is 5 x 10 + 4 x 5 + 30 for gold time = 100.
bool RatingEarnsMedal(float rating) { return rating >= 99.99f; }

// Built on first use. After DestroyGameInterface the next call builds a new object, which sets up
// the elements and reads the settings again, so pointers from before must not be kept.
GameInterface* GetGameInterface() {
  if (!g_interface) g_interface.reset(new GameInterface());
  return g_interface.get();
}

void DestroyGameInterface() { g_interface.reset(); }

// Peeks at the number the next AddItem will use, without taking it.
uint32_t NextHudItemImageNumber() { return g_itemImageCounter; }

GameInterface::GameInterface() {
  font30 = GetFont("font.ttf", 30, true, false, true);
  font20 = GetFont("font.ttf", 20, true, false, true);
  font12 = GetFont("font.ttf", 12, true, false, true);
  CreateElements();
  LoadRageSettings();
  // A new level (or a loaded game) starts with every dialog page closed.
  GetLevelDialogs()->Reset();
}

void GameInterface::CreateElements() {
  if (!GetWidgetManager()) return;
  enum Kind { kImage, kButton, kSet };
  // Rectangles of the 1024 x 768 virtual screen, as fractions.
  const auto v = [](float l, float t, float r, float b) {
    return std::array<float, 4>{l / 1024.0f, t / 768.0f, r / 1024.0f, b / 768.0f};
  };
  const char* hud = "textures/interface/hud.dds";
  const char* help = "textures/interface/help_panel.dds";
  const char* defeat = "textures/interface/defeat.dds";
  const char* player = "textures/interface/player.dds";
  const std::vector<TexRect> ok = {{27, 423, 133, 450}, {27, 453, 133, 480}, {27, 483, 133, 510}};
  const std::vector<TexRect> exit = {{27, 423, 133, 449}, {27, 453, 133, 479}, {27, 483, 133, 509}};
  const std::vector<TexRect> back = {{0, 65, 512, 275}};
  const std::array<float, 4> dialog = v(256, 279, 768, 489);
  const std::array<float, 4> okAt = {0.3452422f, 0.5270730f, 0.4487578f, 0.5609271f};
  const std::array<float, 4> cancelAt = {0.5502422f, 0.5270730f, 0.6537578f, 0.5609271f};
  const std::array<float, 4> none = {0, 0, 0, 0};
  // Sprite rectangles are in texture pixels, positions in fractions of the screen. For the HUD
  // buttons the sprite order matters to UpdateHudButtons: 0 at rest, 1 under the mouse, 2 pressed,
  // and 3 for an exit that is not yet available.
  const struct {
    std::string name;
    Kind kind;
    const char* texture;
    std::vector<TexRect> sprites;
    std::array<float, 4> rect;
    bool shown;
    uint8_t queue;
  } elementTable[] = {
      {"help_back", kImage, help, {{0, 0, 512, 356}}, v(256, 206, 768, 562), false, 1},
      {itemTextBackName, kImage, hud, {{144, 112, 590, 271}}, none, false, 3},
      {"lose_dialog_back", kImage, defeat, back, dialog, false, 1},
      {"lose_dialog_ok", kButton, defeat, ok, {459 / 1024.0f, 0.5274219f, 565 / 1024.0f, 0.5625781f}, false, 2},
      {"stats_back", kImage, "textures/interface/stat_screen.dds", {{0, 0, 1024, 768}}, v(0, 0, 1024, 768), false, 1},
      {"stats_ok", kButton, defeat, ok, {459 / 1024.0f, 0.8194219f, 565 / 1024.0f, 0.8545781f}, false, 2},
      {"help_ok", kButton, help, ok, {459 / 1024.0f, 0.6394219f, 565 / 1024.0f, 0.6745781f}, false, 2},
      {"exit_back", kImage, player, back, dialog, false, 1},
      {"exit_ok", kButton, player, exit, okAt, false, 2},
      {"exit_cancel", kButton, player, exit, cancelAt, false, 2},
      {"levelComplete_back", kImage, player, back, dialog, false, 1},
      {"levelComplete_ok", kButton, player, exit, okAt, false, 2},
      {"levelComplete_cancel", kButton, player, exit, cancelAt, false, 2},
      {hudBackName, kImage, hud, {{0, 820, 1024, 1024}}, v(0, 564, 1024, 768), true, 1},
      {nextItemName, kButton, hud, {{62, 494, 117, 548}, {62, 437, 117, 491}, {62, 380, 117, 434}},
       v(767, 698, 822, 752), true, 2},
      {prevItemName, kButton, hud, {{0, 494, 55, 548}, {0, 437, 55, 491}, {0, 380, 55, 434}}, v(195, 698, 250, 752),
       true, 2},
      {exitButtonName, kButton, hud, {{6, 718, 90, 758}, {6, 674, 90, 714}, {6, 630, 90, 670}, {6, 762, 90, 802}},
       v(929, 584, 1013, 624), true, 2},
      {furyName, kImage, hud, {{5, 99, 35, 257}}, v(5, 604, 35, 762), true, 2},
      {enemyIconName, kSet, nullptr, {}, {33 / 1024.0f, 571 / 768.0f, 0.1587771f, 699 / 768.0f}, true, 2},
      {selectionName, kImage, "textures/interface/items/border.dds", {{0, 0, 64, 64}}, none, false, 3},
      {medalIconName, kButton, hud, {{7, 575, 43, 611}, {50, 575, 86, 611}}, v(858, 642, 894, 678), true, 2},
  };
  for (const auto& e : elementTable) {
    if (e.kind == kImage)
      MakeImage(e.name, e.texture, e.sprites.front());
    else if (e.kind == kButton)
      MakeButton(e.name, e.texture, e.sprites);
    else
      addImageSet(e.name, "");
    // Elements with an empty rectangle are placed while running: the tooltip background by
    // UpdateTooltip and the selection frame by LayOutItems.
    if (e.rect != none) siElementSetPosition(e.name, e.rect[0], e.rect[1], e.rect[2], e.rect[3]);
    Finish(e.name, e.shown, e.queue);
  }
}

void GameInterface::LoadRageSettings() {
  XmlNode* tree = LoadXmlTree("scripts/gameSettings.xml");
  if (!tree) return;
  if (const XmlNode* rageNode = tree->FindChild("rage"))
    if (const XmlAttribute* a = rageNode->FindAttribute("rage_down_speed")) {
      // Text that is no number reads as 0, meaning no decay, while infinities and NaN are refused.
      // Without the file, node or attribute the speed keeps its earlier value.
      const float value = float(std::atof(a->GetValue().c_str()));
      if (std::isfinite(value)) rageDownSpeed = value;
    }
  // Comes after the value has been taken, since the node and attribute pointers lead into this
  // tree.
  tree->Destroy();
  delete tree;
}

// Reads a line from the file on its first request and keeps whatever came back, an empty text
// included, so later edits to the file do not show in this object.
const std::u16string& GameInterface::GetDialogText(int32_t n) {
  auto found = dialogTexts.find(n);
  if (found != dialogTexts.end()) return found->second;
  return dialogTexts.emplace(n, TextLine(n)).first->second;
}

// --- rating rules ---------------------------------------------------------

bool GameInterface::AddActionRating(bool chained) {
  const int32_t n = LevelTrapsCount;
  // A level that needs no actions has nothing to rate (the shares below
  // would divide by zero).
  if (n <= 0) return false;
  rating += 50.0f / float(n);
  if (chained) {
    ++comboCount;
    // Chained actions share 20 points over n - 1, as the first one has nothing to follow. With a
    // single needed action the divisor would be 0, so it gets the whole 20.
    rating += n - 1 > 0 ? 20.0f / float(n - 1) : 20.0f;
  }
  return true;
}

void GameInterface::AddTimeBonus() {
  // Callers must have counted the action already. The exact match gives the bonus on the action
  // that reaches the needed number; later ones pass it by. A time equal to the gold limit no
  // longer earns gold.
  if (completedCount != LevelTrapsCount) return;
  if (LevelGoldTime > levelTime)
    rating += 30.0f;
  else if (LevelSilverTime > levelTime)
    rating += 20.0f;
}

void GameInterface::IncComplitedActions() {
  ++completedCount;
  if (AddActionRating(true)) {
    ratingChangeAge = 0.0f;
    AddTimeBonus();
  }
}

void GameInterface::AddRage(float amount) {
  // Must run before the amount is added: an action is chained when rage from earlier ones is still
  // left, and its own rage would make it count as chained to itself.
  const bool rated = AddActionRating(rage > 0.0f);
  ++completedCount;
  // May push the rage above 1; Update brings it back into 0..1. An amount that is not finite is
  // ignored, though the action still counts.
  if (std::isfinite(amount)) rage += amount;
  if (rated) {
    ratingChangeAge = 0.0f;
    AddTimeBonus();
  }
  PlayerController::Get().StartReturnTimer();
}

// A level that needs no actions is never complete by its actions (it never
// ends by itself either).
bool GameInterface::AllActionsCompleted() const { return LevelTrapsCount > 0 && completedCount == LevelTrapsCount; }

// Also true with one action to go while the player controller's lookAtPointFlag is set. Unlike
// AllActionsCompleted it holds for a level that needs none, where 0 equals 0.
bool GameInterface::ActionsNearlyCompleted() const {
  return completedCount == LevelTrapsCount ||
         (completedCount + 1 == LevelTrapsCount && PlayerController::Get().lookAtPointFlag);
}

bool GameInterface::IsMouseOverElement(const std::string& name) const {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager || !manager->Lookup(name, -1)) return false;
  float l = 0, t = 0, r = 0, b = 0;
  siElementGetPosition(name, l, t, r, b);
  // Element positions are fractions of the screen, so the mouse is divided by the screen size,
  // which must not be zero. The edges count as inside.
  if (ScreenWidth <= 0.0f || ScreenHeight <= 0.0f) return false;
  const float x = MouseState.posX / ScreenWidth, y = MouseState.posY / ScreenHeight;
  return l <= x && x <= r && t <= y && y <= b;
}

// --- items ------------------------------------------------------------------

void GameInterface::AddItem(const std::string& name, uint32_t textNumber) {
  HudItem item;
  item.name = name;
  item.textNumber = textNumber;
  item.displayText = GetDialogText(int32_t(textNumber));
  item.descriptionNumber = textNumber + 1000;
  item.descriptionText = GetDialogText(int32_t(item.descriptionNumber));
  char number[16];
  std::snprintf(number, sizeof number, "%u", g_itemImageCounter++);
  item.imageName = name + "_image_" + number;
  const std::string sprite = item.imageName + "_sprite";
  addScriptSprite(sprite, "textures/Interface/items/" + name + ".dds", 0, 0, 64, 64);
  addStaticImage(item.imageName, sprite, "");
  Finish(item.imageName, false, 3);
  items.push_back(std::move(item));
}

void GameInterface::DeleteItem(const std::string& name) {
  auto it = std::find_if(items.begin(), items.end(), [&](const HudItem& i) { return i.name == name; });
  if (it == items.end()) return;
  // The image goes with the item: names are never reused, so a kept image
  // would only pile up in the widget manager.
  siElementHide(it->imageName);
  if (ScripInterfaceManager* manager = GetWidgetManager())
    if (manager->Lookup(it->imageName, -1)) {
      manager->QueueElementDeletion(it->imageName);
      manager->DeleteSprite(it->imageName + "_sprite");
    }
  items.erase(it);
  if (selectedItem.name == name) ClearSelectedItem();
}

// A selected item owns the hint line, so other hints are dropped while one is selected.
void GameInterface::SetHintLine(int32_t textNumber) {
  if (selectedItem.name.empty()) hintText = GetDialogText(textNumber);
}

void GameInterface::SetEnemyIcon(const std::string& name) {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  const std::string sprite = name + "_sprite";
  // The sprite joins the icon set the first time a name is used; later calls just switch to it.
  if (!manager->FindSprite(sprite)) {
    addScriptSprite(sprite, "textures/Interface/icons/" + name + ".dds", 0, 0, 128, 128);
    imageSetAddSprite(enemyIconName, sprite);
  }
  imageSetSetCurrentName(enemyIconName, sprite);
}

void GameInterface::LayOutItems() {
  // Hidden first and shown again only for a selected item inside the bar, so the frame does not
  // linger after a deselection or a scroll.
  siElementHide(selectionName);
  for (size_t i = 0; i < items.size(); ++i) {
    // Slots are 60 virtual pixels apart, the first starting at 265. With a scroll of -1, item 2
    // gets x = 60 and spans 325 to 380. Rounding down keeps sliding images on whole virtual
    // pixels.
    const float x = std::floor((float(i) + itemScroll) * 60.0f);
    const float l = (x + 265) / 1024.0f, t = 698 / 768.0f, r = (x + 320) / 1024.0f, b = 753 / 768.0f;
    // Only the eight slots between the arrows show an item.
    const bool inBar = x >= 0.0f && x < 8 * 60.0f;
    siElementSetVisible(items[i].imageName, inBar);
    siElementSetPosition(items[i].imageName, l, t, r, b);
    if (inBar && items[i].name == selectedItem.name) {
      siElementSetPosition(selectionName, l, t, r, b);
      siElementShow(selectionName);
    }
  }
}

// A click on the selected item clears the selection; on another it selects that one. The selection
// is a copy of the item, which is why DeleteItem has to clear it separately.
void GameInterface::HandleItemClicks() {
  if (!MouseState.b1Click) return;
  for (const HudItem& item : items) {
    if (!IsMouseOverElement(item.imageName)) continue;
    if (item.name == selectedItem.name)
      ClearSelectedItem();
    else
      selectedItem = item;
    return;
  }
}

// Fades the tooltip in while the mouse is on an item and out afterwards, at 750 alpha units per
// second, about a third of a second for the full 255. The text is put up only while hovering, so
// just the background fades out.
void GameInterface::UpdateTooltip(float dt) {
  bool over = false;
  for (const HudItem& item : items) {
    if (!IsMouseOverElement(item.imageName)) continue;
    float l = 0, t = 0, r = 0, b = 0;
    siElementGetPosition(item.imageName, l, t, r, b);
    // The alpha goes into the colour's top byte and leaves the text black. The shift relies on the
    // 0..255 range that the end of the previous call left behind.
    if (ScripInterfaceManager* manager = GetWidgetManager())
      manager->AddScreenText(font12, (l - 0.22f) * ScreenWidth, (t - 0.18f) * ScreenHeight, item.descriptionText,
                             uint32_t(g_tooltipAlpha) << 24, (l + 0.2f) * ScreenWidth, 0.02f * ScreenHeight, 128);
    siElementShow(itemTextBackName);
    // Matches the sprite's own size on the virtual screen: 0.435546875 x 1024 = 446 wide and
    // 0.20703125 x 768 = 159 high, with the bottom edge on the item's top.
    siElementSetPosition(itemTextBackName, l - 0.23f, t - 0.20703125f, l - 0.23f + 0.435546875f, t);
    g_tooltipAlpha += 750.0f * dt;
    over = true;
    break;
  }
  if (!over) g_tooltipAlpha -= 750.0f * dt;
  if (g_tooltipAlpha < 0.0f) {
    g_tooltipAlpha = 0.0f;
    siElementHide(itemTextBackName);
  } else {
    g_tooltipAlpha = std::min(g_tooltipAlpha, 255.0f);
    const float a = std::floor(g_tooltipAlpha);
    siElementSetColor(itemTextBackName, SIColor{a, a, a, a});
    siElementShow(itemTextBackName);
  }
}

// Builds the hint from two fixed lines around the item's name, plus the text of the entity under
// the cursor if there is one. Update calls it last, so the text is drawn in the next update.
void GameInterface::UpdateSelectedItemHint() {
  if (selectedItem.name.empty()) return;
  std::u16string text = TextLine(2950) + selectedItem.displayText + TextLine(2951);
  const PlayerController& player = PlayerController::Get();
  if (player.entityUnderCursor >= 0) text += GetDialogText(player.entityUnderCursorText + 1000);
  SetHintText(text);
}

// --- pages ------------------------------------------------------------------

void GameInterface::StartHelpDialog(uint32_t textNumber) {
  // Capped before the cast so that a huge unsigned number cannot turn negative.
  GetLevelDialogs()->StartHelpDialog(int32_t(std::min<uint32_t>(textNumber, INT32_MAX)));
}

void GameInterface::ShowLoseDialog() { GetLevelDialogs()->ShowLoseDialog(); }

void GameInterface::ShowExitDialog() { GetLevelDialogs()->ShowExitDialog(); }

void GameInterface::ShowLevelCompleteDialog() { GetLevelDialogs()->ShowLevelCompleteDialog(); }

void GameInterface::StartCredits() { ShowMenuCredits(); }

void GameInterface::StartStatsScreen() {
  GetLevelDialogs()->StartStatsScreen();
  const LevelEndFigures figures = EndFigures();
  ENGINE_LOG(2, "level complete: %d/%d actions, rating %d, time %d s, medal %d", completedCount, LevelTrapsCount,
             int(rating), int(levelTime), LevelDialogs::MedalFor(figures));
}

LevelEndFigures GameInterface::EndFigures() const {
  LevelEndFigures figures;
  figures.rating = rating;
  figures.levelTime = levelTime;
  figures.trapsCount = LevelTrapsCount;
  figures.completedCount = completedCount;
  figures.goldTime = LevelGoldTime;
  figures.silverTime = LevelSilverTime;
  return figures;
}

// --- the update ---------------------------------------------------------------

void GameInterface::DrawCounters(float dt) {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  const float sx = Sx(), sy = Sy();
  const auto put = [&](float y, const char* text) {
    manager->AddScreenTextInRect(font20, 904 * sx, y * sy, Widen(text), 0xFFFFFFFFu, 93 * sx, 1000 * sy, 128);
  };
  // Shows the time left for gold, then for silver, then the time used. With limits of 60 and 90
  // seconds, 50.5 shows 0:09, 70 shows 0:20 and 100 shows 1:40.
  float left = levelTime;
  if (LevelGoldTime > levelTime)
    left = LevelGoldTime - levelTime;
  else if (LevelSilverTime > levelTime)
    left = LevelSilverTime - levelTime;
  const int t = int(left);
  char text[64];
  std::snprintf(text, sizeof text, "%d:%.2d", t / 60, t % 60);
  put(645, text);
  std::snprintf(text, sizeof text, "%d/%d", completedCount, LevelTrapsCount);
  put(685, text);
  bool showRating = true;
  // After a change the number blinks, 0.2 seconds hidden and 0.2 shown, until the age reaches 10.
  if (ratingChangeAge < 10.0f) {
    g_ratingBlinkTimer += dt;
    if (g_ratingBlinkTimer < 0.2f) showRating = false;
    if (g_ratingBlinkTimer > 0.4f) g_ratingBlinkTimer = 0.0f;
  }
  if (showRating) {
    std::snprintf(text, sizeof text, "%d", int(shownRating));
    put(721, text);
  }
}

void GameInterface::UpdateRatingCounter(float dt) {
  // The first call takes the current figure as its base, so the sound does not play for a rating
  // that is already on display.
  if (!g_ratingSoundValueSet) {
    g_lastRatingSoundValue = int32_t(shownRating);
    g_ratingSoundValueSet = true;
  }
  // The shown figure climbs towards the real one at 8 points per second and does not pass it.
  if (rating > shownRating) shownRating = std::min(rating, shownRating + 8.0f * dt);
  // The truncated difference has to reach 2, so the sound repeats about every two points of the
  // climb: from 10 it plays at 12, then at 14.
  if (std::abs(int32_t(float(g_lastRatingSoundValue) - shownRating)) > 1) {
    g_lastRatingSoundValue = int32_t(shownRating);
    if (SoundSource* sound = GetInterfaceSoundSource("sounds/menu/add_rating.wav", true, true, false))
      PlaySoundAtListener(sound, 1000.0f, 4000.0f, 1.0f);
  }
}

// Runs the ending over many updates: block the hero, wait 2.5 seconds, start the win, then open
// the statistics once the hero's behaviour reads 1. It does nothing until the needed actions are
// done and autoEndLevel is set.
void GameInterface::UpdateLevelEnd(float dt) {
  if (!(completedCount == LevelTrapsCount && LevelTrapsCount > 0 && autoEndLevel)) return;
  if (AlarmMusicManager::Exists()) AlarmMusicManager::Instance()->StartPerfect();
  // Zero marks the start of the sequence; the time added at the end of the call moves it on.
  if (levelWinTime == 0.0f) {
    PlayerController::SendQueuedCommand();
    HeroControlBlocked = 1;
  }
  const int32_t behaviour = g_hooks.heroBehaviourType ? g_hooks.heroBehaviourType() : -1;
  // Stands before the start below, so the behaviour is judged from the following update on and not
  // in the one that begins the win.
  if (levelWinStarted && behaviour == 1) {
    StartStatsScreen();
    return;
  }
  if (levelWinTime > 2.5f && !levelWinStarted) {
    float position[3] = {0, 0, 0};
    if (g_hooks.startHeroWin && g_hooks.startHeroWin(-1.347f, position))
      PlayerController::Get().LookAtPoint(D3DXVECTOR3(position[0], position[1], position[2]));
    levelWinStarted = true;
    // Without a hero to play the win there is nothing to wait for.
    if (!g_hooks.startHeroWin) {
      StartStatsScreen();
      return;
    }
  }
  levelWinTime += dt;
}

void GameInterface::UpdateFuryBar() {
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  // Cuts the sprite's top and the bar's top by the same amount, so the picture is cropped and not
  // squeezed. At rage 0.5 the sprite starts at 257 - 79 = 178 and the bar at 604 + 79 = 683; the
  // bottom stays at 762.
  if (SISprite* sprite = manager->FindSprite(furyName + "_sprite")) sprite->y1 = int(257 - rage * 158);
  siElementSetPosition(furyName, 5 / 1024.0f, (float(int((1 - rage) * 158)) + 604) / 768.0f, 35 / 1024.0f,
                       762 / 768.0f);
}

void GameInterface::UpdateMedalIcon(float dt) {
  const auto blink = [dt](float& timer, bool& on) {
    timer += dt;
    if (timer > 0.25f) {
      timer = 0.0f;
      on = !on;
    }
  };
  if (LevelGoldTime > levelTime) {
    siElementShow(medalIconName);
    uint32_t sprite = 1;
    // In the last 7 seconds for gold the icon alternates between its two sprites. In the last 7
    // for silver it blinks out altogether, as there is no lesser medal to show.
    if (LevelGoldTime - levelTime < 7.0f) {
      blink(goldBlinkTimer, goldBlinkOn);
      sprite = goldBlinkOn ? 1 : 0;
    }
    imageSetSetCurrent(medalIconName, sprite);
  } else if (levelTime < LevelSilverTime) {
    siElementShow(medalIconName);
    imageSetSetCurrent(medalIconName, 0);
    if (LevelSilverTime - levelTime < 7.0f) {
      blink(silverBlinkTimer, silverBlinkOn);
      if (!silverBlinkOn) siElementHide(medalIconName);
    }
  } else {
    siElementHide(medalIconName);
  }
}

void GameInterface::UpdateHudButtons(float dt) {
  // Each update starts from the resting sprites, and the code below overrides them; without this a
  // button would stay lit after the mouse had left it.
  imageSetSetCurrent(nextItemName, 0);
  imageSetSetCurrent(prevItemName, 0);
  imageSetSetCurrent(exitButtonName, 0);
  const auto arrow = [this](const std::string& name) {
    if (!IsMouseOverElement(name)) return;
    imageSetSetCurrent(name, 1);
    if (MouseState.b1Click) {
      // The click is just recorded here. Update keeps the button pressed for 0.1 seconds and then
      // carries out its action.
      pressTimer = 0.1f;
      pressedButton = name;
    }
    if (MouseState.b1Down) imageSetSetCurrent(name, 2);
  };
  arrow(nextItemName);
  if (completedCount >= PassLevelTrapsCount) {
    // Once enough actions are done the exit button blinks for 16 changes of 0.25 seconds, about 4
    // seconds, and then rests. It answers clicks from the start of the blinking.
    if (exitBlinkCount < 16) {
      exitBlinkTimer += dt;
      if (exitBlinkTimer > 0.25f) {
        ++exitBlinkCount;
        exitBlinkTimer = 0.0f;
        exitBlinkOn = !exitBlinkOn;
      }
      imageSetSetCurrent(exitButtonName, exitBlinkOn ? 0 : 3);
    }
    arrow(exitButtonName);
  } else {
    imageSetSetCurrent(exitButtonName, 3);
  }
  arrow(prevItemName);
}

void GameInterface::Update() {
  ScripInterfaceManager* manager = GetWidgetManager();
  const float dt = StepLength();
  // The statistics screen replaces the HUD; the other pages keep its
  // counters on screen under them.
  LevelDialogs* dialogs = GetLevelDialogs();
  if (dialogs->statsShown) {
    dialogs->Update(dt, UnscaledFrameTime.load(), EndFigures());
    return;
  }
  DrawCounters(dt);
  // A true result ends the update here, so level time, rage and the item bar stand still.
  if (dialogs->Update(dt, UnscaledFrameTime.load(), EndFigures())) return;
  const bool escapeDown = (KeyboardState[DIK_ESCAPE] & 0x80) != 0;
  if (escapeDown && !escapeWasDown) {
    ShowExitDialog();
    return;
  }
  escapeWasDown = escapeDown;
  // Grows per update and not by dt, so the blinking limit of 10 in DrawCounters is about 1000
  // updates.
  if (ratingChangeAge < 100.0f) ratingChangeAge += 0.01f;
  UpdateRatingCounter(dt);
  if (ActionsNearlyCompleted()) nearlyDoneTime += dt;
  UpdateLevelEnd(dt);
  // UpdateLevelEnd may just have opened the statistics, which replace the rest of the HUD.
  if (dialogs->statsShown) return;
  // Stops while the hero's control is blocked, so the final time holds during the win sequence.
  if (!HeroControlBlocked.load()) levelTime += dt;
  const std::string partner = g_hooks.partnerAnimation ? g_hooks.partnerAnimation() : std::string();
  // Rage drains except during the partner's "rage_stay" animation. Without the hook the name is
  // empty and the rage drains.
  if (partner != "rage_stay") rage -= rageDownSpeed * dt;
  rage = std::min(1.0f, std::max(0.0f, rage));
  // The bar's shift keeps every item in the eight slots while they fit (0
  // to 8 - n); with more items it ranges from 8 - n to 0, so that each item
  // can be brought into the bar.
  const float room = 8.0f - float(items.size());
  // With 3 items the shift may be 0 to 5; with 10 it may be -2 to 0. A click past either end is
  // taken back here on the next update.
  itemScrollTarget = std::max(std::min(0.0f, room), std::min(itemScrollTarget, std::max(0.0f, room)));
  const float step = 10.0f * dt;
  // Slides at 10 slots per second and snaps when within one step, since otherwise it would swing
  // around the target.
  if (std::abs(itemScrollTarget - itemScroll) <= step)
    itemScroll = itemScrollTarget;
  else
    itemScroll += itemScrollTarget > itemScroll ? step : -step;
  // The state above advances even without a widget manager; everything below draws or places
  // widgets.
  if (!manager) return;
  LayOutItems();
  UpdateFuryBar();
  UpdateMedalIcon(dt);
  if (!hintText.empty())
    manager->AddScreenText(0, 260 * Sx(), 664 * Sy(), hintText, 0xFFFFFFFFu, 100000.0f, 100000.0f, 128);
  // A hint lasts for one drawing, so whoever wants it to stay must set it again for each update.
  hintText.clear();
  UpdateHudButtons(dt);
  HandleItemClicks();
  UpdateTooltip(dt);
  // Runs after UpdateHudButtons, which would otherwise reset the pressed sprite. The action
  // happens once, when the timer drops below zero; from then on the block is skipped until the
  // next click.
  if (pressTimer >= 0.0f) {
    pressTimer -= dt;
    if (pressedButton == prevItemName || pressedButton == nextItemName || pressedButton == exitButtonName)
      imageSetSetCurrent(pressedButton, 2);
    if (pressTimer < 0.0f) {
      if (pressedButton == nextItemName)
        itemScrollTarget += 1.0f;
      else if (pressedButton == prevItemName)
        itemScrollTarget -= 1.0f;
      else if (pressedButton == exitButtonName)
        ShowLevelCompleteDialog();
      pressedButton.clear();
    }
  }
  UpdateSelectedItemHint();
}
