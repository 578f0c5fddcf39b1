// The in-game interface's step: the counters, the rating rules and their
// sound, the level clock and the automatic level end, the rage bar, the item
// bar with its selection and tooltip, the medal icon, the hint line and the
// HUD buttons.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/StringUtil.h"
#include "base/math/MathUtil.h"
#include "core/Config.h"
#include "core/Input.h"
#include "core/StepTime.h"
#include "core/TextTables.h"
#include "game/PlayerController.h"
#include "game/PlayerOrderHooks.h"
#include "game/interface/GameInterface.h"
#include "game/interface/InterfaceHooks.h"
#include "platform/dinput/dik_codes.h"
#include "scripts/ScriptInterface.h"
#include "scripts/interface/SIStaticImage.h"
#include "sound/AlarmMusic.h"
#include "sound/SoundSources.h"
#include "world/LevelScoring.h"
#include "world/TriggerActions.h"

namespace {

// Process-wide across objects: the rating sound's reference value (taken
// from the first update's shown rating), the rating text's blink timer, the
// item image counter and the tooltip's alpha.
bool g_ratingSoundSet = false;
// Whole rating points at the last sound; UpdateRatingCounter compares the counter on screen with
// it.
int g_lastRatingSoundValue = 0;
float g_ratingBlinkTimer = 0.0f;
// Carries on across objects, so an item image of a later object does not reuse the name of an
// earlier one.
int g_itemImageCounter = 0;
float g_tooltipAlpha = 0.0f;

// While this is null, the hint for a selected item names no entity under the cursor.
int32_t (*g_cursorEntityText)() = nullptr;

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr uint32_t kRageEntity = 9;
constexpr int kVisibleSlots = 8;

// Turns virtual coordinates into pixels: on a screen 1280 wide the factor is 1.25, so x 904 lands
// at 1130.
float Sx() { return ScreenWidth / 1024.0f; }
float Sy() { return ScreenHeight / 768.0f; }

void QueueInRect(int font, float x, float y, const std::u16string& text, uint32_t colour, float w, float h) {
  if (ScripInterfaceManager* m = GetWidgetManager()) m->AddScreenTextInRect(font, x, y, text, colour, w, h, 128);
}

void QueueText(int font, float x, float y, const std::u16string& text, uint32_t colour, float w, float h) {
  if (ScripInterfaceManager* m = GetWidgetManager()) m->AddScreenText(font, x, y, text, colour, w, h, 128);
}

// Without a step time the length is 0, so timers that use it stand still.
float StepLength() {
  const StepTime* t = GetStepTime();
  return t ? t->step : 0.0f;
}

}  // namespace

// The cursor text hook is not reset here; it stays as SetCursorEntityTextHook left it.
void ResetGameInterfaceStatics() {
  g_ratingSoundSet = false;
  g_lastRatingSoundValue = 0;
  g_ratingBlinkTimer = 0.0f;
  g_itemImageCounter = 0;
  g_tooltipAlpha = 0.0f;
}

void SetCursorEntityTextHook(int32_t (*cursorEntityText)()) { g_cursorEntityText = cursorEntityText; }

// --- rating rules ---

// N is the level's action count. A level without actions (N 0 or less) has
// no share to give: the rating stays as it is instead of dividing by zero.
void GameInterface::AddActionRating(bool chained) {
  // With N = 5 an action is worth 10 points and a chained one 5 more. Five actions of which four
  // are chained give 50 + 20 = 70, and the gold time bonus of 30 makes 100.
  const int n = LevelTrapsCount;
  if (n <= 0) return;
  rating += 50.0f / static_cast<float>(n);
  if (!chained) return;
  ++comboCount;
  rating += n - 1 > 0 ? 20.0f / static_cast<float>(n - 1) : 20.0f;
}

void GameInterface::AddTimeBonus() {
  // The count must already include the current action, so callers raise it first. The bonus comes
  // with the action that makes the count equal N.
  if (LevelTrapsCount <= 0 || completedCount != LevelTrapsCount) return;
  if (LevelGoldTime > levelTime)
    rating += 30.0f;
  else if (LevelSilverTime > levelTime)
    rating += 20.0f;
}

void GameInterface::IncComplitedActions() {
  ++completedCount;
  // Counted as chained whatever the rage is, unlike in AddRage.
  AddActionRating(true);
  ratingChangeAge = 0.0f;
  AddTimeBonus();
}

void GameInterface::AddRage(float amount) {
  // Must come before the amount is added: the test asks whether rage was left from an earlier
  // action, and afterwards the first action would look chained too.
  AddActionRating(rage > 0.0f);
  ++completedCount;
  // A NaN or infinite amount is left out of rage, but the action still counts and is still rated.
  if (std::isfinite(amount)) rage += amount;
  ratingChangeAge = 0.0f;
  AddTimeBonus();
  PlayerController::Get().StartReturnTimer();
}

// A level without required actions (N 0 or less) never counts as completed
// or nearly completed: it neither ends by itself nor stops the camera's
// return and the hero's orders, nor changes the alarm music.
bool GameInterface::AllActionsCompleted() const {
  return LevelTrapsCount > 0 && completedCount == LevelTrapsCount;
}

bool GameInterface::ActionsNearlyCompleted() const {
  if (LevelTrapsCount <= 0) return false;
  return completedCount == LevelTrapsCount ||
         (completedCount + 1 == LevelTrapsCount && PlayerController::Get().lookAtPointFlag != 0);
}

// --- the step ---

void GameInterface::Update() {
  const float dt = StepLength();
  // Tested first and left at once, so the HUD counters are not drawn over the statistics screen.
  // The pages further down do get the counters.
  if (statsShown) {
    UpdateStatsPage();
    return;
  }
  DrawCounters(dt);
  if (helpShown) {
    UpdateHelpPage(dt);
    return;
  }
  if (levelCompleteShown) {
    UpdateLevelCompletePage();
    return;
  }
  if (loseShown) {
    UpdateLosePage();
    return;
  }
  if (exitShown) {
    UpdateExitPage();
    return;
  }
  const uint8_t escape = KeyboardState[DIK_ESCAPE];
  // The high bit means the key is down. Comparing with the previous step opens the dialog on the
  // press, not on every step of a held key.
  if ((escape & 0x80) && !escapeWasDown) {
    ShowExitDialog();
    return;
  }
  escapeWasDown = escape != 0;
  // Advances by a fixed amount per update, not by dt: the rating blinks while this is below 10,
  // which is about 1000 updates.
  if (ratingChangeAge < 100.0f) ratingChangeAge += 0.01f;
  UpdateRatingCounter(dt);
  const bool nearly = ActionsNearlyCompleted();
  // The time adds up over all periods in which the condition holds; it is not reset when the
  // condition lapses.
  if (nearly) nearlyDoneTime += dt;
  ::ActionsNearlyCompleted = nearly;
  NearlyCompletedTime = nearlyDoneTime;
  if (completedCount == LevelTrapsCount && LevelTrapsCount > 0 && autoEndLevel) {
    UpdateLevelEnd(dt);
    // StartStatsScreen has just hidden the HUD widgets. Going on would let LayOutItems and
    // UpdateMedalIcon show theirs again.
    if (statsShown) return;
  }
  // The clock stands while hero control is blocked, so the closing sequence, which blocks it, adds
  // nothing to the level time.
  if (HeroControlBlocked.load() == 0) levelTime += dt;
  const InterfaceEntityHooks& hooks = GetInterfaceEntityHooks();
  const std::string rageAnimation = hooks.playingAnimation ? hooks.playingAnimation(kRageEntity) : std::string();
  // Rage drains except while that animation plays. Without the hook the name is empty and rage
  // drains as well.
  if (rageAnimation != "rage_stay") rage -= rageDownSpeed * dt;
  rage = std::min(1.0f, std::max(0.0f, rage));
  // The scroll is settled before the items are placed, and they are placed before UpdateItemClicks
  // and UpdateTooltip test the cursor against their rectangles.
  ClampItemScroll(dt);
  LayOutItems();
  UpdateFuryBar();
  UpdateMedalIcon(dt);
  DrawHintLine();
  UpdateHudButtons(dt);
  UpdateItemClicks();
  UpdateTooltip(dt);
  UpdateHudPress(dt);
  // Runs after DrawHintLine, which empties the hint, so the text set here is drawn in the next
  // step.
  UpdateSelectedHint();
}

void GameInterface::DrawCounters(float dt) {
  const float sx = Sx(), sy = Sy();
  const auto counter = [&](const char* text, float y) {
    QueueInRect(font20, 904 * sx, y * sy, StringToWide(text), kOpaqueWhite, 93 * sx, 1000 * sy);
  };
  // Counts down to the next medal limit, then up. With limits of 120 and 180 s, 100 s shows 0:20,
  // 130 s shows 0:50 and 200 s shows 3:20.
  float left = levelTime;
  if (levelTime < LevelGoldTime)
    left = LevelGoldTime - levelTime;
  else if (levelTime < LevelSilverTime)
    left = LevelSilverTime - levelTime;
  const int t = static_cast<int>(left);
  char text[64];
  std::snprintf(text, sizeof text, "%d:%.2d", t / 60, t % 60);
  counter(text, 645);
  std::snprintf(text, sizeof text, "%d/%d", completedCount, LevelTrapsCount);
  counter(text, 685);
  bool showRating = true;
  if (ratingChangeAge < 10.0f) {
    // One cycle lasts about 0.4 s: hidden for the first half, shown for the second.
    g_ratingBlinkTimer += dt;
    if (g_ratingBlinkTimer > 0.4f) g_ratingBlinkTimer = 0.0f;
    showRating = g_ratingBlinkTimer >= 0.2f;
  }
  if (showRating) {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(shownRating));
    counter(text, 721);
  }
}

void GameInterface::UpdateRatingCounter(float dt) {
  // Starting from the current value keeps the first update silent, even when the counter is
  // already above zero.
  if (!g_ratingSoundSet) {
    g_ratingSoundSet = true;
    g_lastRatingSoundValue = static_cast<int>(shownRating);
  }
  // The counter climbs 8 points a second and stops exactly at the rating, so a gain of 15 takes
  // just under two seconds.
  if (rating > shownRating) shownRating = std::min(rating, shownRating + 8.0f * dt);
  // The difference is cut to a whole number, so a sound needs two full points: from 10, 11.9 stays
  // silent and 12 plays and becomes the new reference.
  if (std::abs(static_cast<int>(static_cast<float>(g_lastRatingSoundValue) - shownRating)) > 1) {
    g_lastRatingSoundValue = static_cast<int>(shownRating);
    if (SoundSource* sound = GetInterfaceSoundSource("sounds/menu/add_rating.wav", true, true, false))
      PlaySoundAtListener(sound, 1000.0f, 4000.0f, 1.0f);
  }
}

void GameInterface::UpdateLevelEnd(float dt) {
  const InterfaceEntityHooks& hooks = GetInterfaceEntityHooks();
  if (AlarmMusicManager::Exists()) AlarmMusicManager::Instance()->StartPerfect();
  // Zero marks the first step of the sequence. The addition at the end of this method moves the
  // time on, so with a running clock this happens once.
  if (levelWinTime == 0.0f) {
    PlayerController::Get().SendQueuedCommand();
    HeroControlBlocked.store(1);
  }
  // Tested before the block that starts the animation, so the hero's behaviour is first looked at
  // in the step after that start.
  if (levelWinStarted && hooks.behaviorType && hooks.behaviorType(uint32_t(PlayerOrderHeroId())) == 1) {
    StartStatsScreen();
    return;
  }
  if (levelWinTime > 2.5f && !levelWinStarted) {
    if (hooks.playAnimation) hooks.playAnimation(uint32_t(PlayerOrderHeroId()), "level_win");
    float at[3] = {0, 0, 0};
    if (hooks.position && hooks.position(uint32_t(PlayerOrderHeroId()), at)) PlayerController::Get().LookAtPoint(D3DXVECTOR3(at[0], at[1], at[2]));
    if (hooks.setDirection) hooks.setDirection(uint32_t(PlayerOrderHeroId()), -1.347f);
    levelWinStarted = true;
  }
  levelWinTime += dt;
}

// The bar's shift stays where the items can be seen: from 0 (the first item
// in the first slot) to 8 - n with fewer than eight items, and from 8 - n to 0
// with more, so that the bar scrolls to the last item instead of flipping.
void GameInterface::ClampItemScroll(float dt) {
  // Three items give 5 and a range of 0 to 5; twelve give -4 and a range of -4 to 0. With exactly
  // eight the bar cannot move.
  const float free = static_cast<float>(kVisibleSlots) - static_cast<float>(items.size());
  itemScrollTarget = std::min(std::max(itemScrollTarget, std::min(0.0f, free)), std::max(0.0f, free));
  // The bar glides to its target at up to ten slots a second instead of jumping.
  itemScroll = MoveTowards(itemScroll, itemScrollTarget, 10.0f * dt);
}

void GameInterface::LayOutItems() {
  // Hidden first, so the frame stays away when nothing is selected or the selected item is
  // scrolled out of view.
  siElementHide(selectionName);
  for (size_t i = 0; i < items.size(); ++i) {
    const float slot = static_cast<float>(i) + itemScroll;
    const HudItem& item = items[i];
    // Items shifted out of the eight slots between the arrows are not drawn.
    if (slot < -0.5f || slot > kVisibleSlots - 0.5f) {
      siElementHide(item.imageName);
      continue;
    }
    // Slots are 60 virtual pixels apart and images 55 wide: slot 2 spans 385 to 440. Truncation
    // keeps a scrolling image on whole virtual pixels.
    const float x = std::trunc(slot * 60.0f);
    const float l = (x + 265.0f) / 1024.0f, t = 698.0f / 768.0f, r = (x + 320.0f) / 1024.0f, b = 753.0f / 768.0f;
    siElementShow(item.imageName);
    siElementSetPosition(item.imageName, l, t, r, b);
    if (item.name == selectedItem.name) {
      siElementSetPosition(selectionName, l, t, r, b);
      siElementShow(selectionName);
    }
  }
}

void GameInterface::UpdateFuryBar() {
  // The sprite's top edge and the widget's top edge move by the same amount, so the bar is
  // cropped, not squashed. At rage 0.5 the sprite starts at 178 and the widget at 683, and both
  // are 79 high.
  if (SISprite* sprite = FindScriptSprite(furyName + "_sprite")) sprite->y1 = static_cast<int32_t>(257.0f - rage * 158.0f);
  siElementSetPosition(furyName, 5.0f / 1024.0f, (std::trunc((1.0f - rage) * 158.0f) + 604.0f) / 768.0f,
                       35.0f / 1024.0f, 762.0f / 768.0f);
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
    // In the last seven seconds of the gold time the icon alternates between the gold and silver
    // sprites.
    if (LevelGoldTime - levelTime < 7.0f) {
      blink(goldBlinkTimer, goldBlinkOn);
      sprite = goldBlinkOn ? 1 : 0;
    }
    imageSetSetCurrent(medalIconName, sprite);
  } else if (levelTime < LevelSilverTime) {
    siElementShow(medalIconName);
    imageSetSetCurrent(medalIconName, 0);
    // In the last seven seconds of the silver time the icon blinks by being hidden, since there is
    // no lower medal to alternate with.
    if (LevelSilverTime - levelTime < 7.0f) {
      blink(silverBlinkTimer, silverBlinkOn);
      if (!silverBlinkOn) siElementHide(medalIconName);
    }
  } else {
    siElementHide(medalIconName);
  }
}

void GameInterface::DrawHintLine() {
  QueueText(0, 260 * Sx(), 664 * Sy(), hintText, kOpaqueWhite, 100000.0f, 100000.0f);
  // A hint lasts for one drawn step, so whoever wants it to stay must set it again each time.
  hintText.clear();
}

void GameInterface::UpdateHudButtons(float dt) {
  imageSetSetCurrent(nextItemName, 0);
  imageSetSetCurrent(prevItemName, 0);
  imageSetSetCurrent(exitButtonName, 0);
  const auto hover = [this](const std::string& name) {
    if (!IsMouseOverElement(name)) return;
    imageSetSetCurrent(name, 1);
    // The click only records the button and starts a 0.1 s timer; UpdateHudPress acts when the
    // timer runs out.
    if (MouseState.b1Click) {
      pressTimer = 0.1f;
      pressedButton = name;
    }
    if (MouseState.b1Down) imageSetSetCurrent(name, 2);
  };
  hover(nextItemName);
  // Below the required count the exit button shows sprite 3 and is never tested for the cursor, so
  // it cannot be pressed.
  if (completedCount >= PassLevelTrapsCount) {
    // Sixteen changes at 0.25 s make about four seconds. The number is even, so the flag ends as
    // it began and the button settles on its idle sprite.
    if (exitBlinkCount < 16) {
      exitBlinkTimer += dt;
      if (exitBlinkTimer > 0.25f) {
        ++exitBlinkCount;
        exitBlinkTimer = 0.0f;
        exitBlinkOn = !exitBlinkOn;
      }
      imageSetSetCurrent(exitButtonName, exitBlinkOn ? 0 : 3);
    }
    hover(exitButtonName);
  } else {
    imageSetSetCurrent(exitButtonName, 3);
  }
  hover(prevItemName);
}

void GameInterface::UpdateItemClicks() {
  if (!MouseState.b1Click) return;
  for (const HudItem& item : items) {
    if (!IsMouseOverElement(item.imageName)) continue;
    // A click on the selected item clears the selection. Otherwise a copy of the item is stored,
    // so it does not depend on the item's place in the list.
    if (item.name == selectedItem.name)
      ClearSelectedItem();
    else
      selectedItem = item;
    return;
  }
}

void GameInterface::UpdateTooltip(float dt) {
  bool over = false;
  for (const HudItem& item : items) {
    if (!IsMouseOverElement(item.imageName)) continue;
    float l = 0, t = 0, r = 0, b = 0;
    siElementGetPosition(item.imageName, l, t, r, b);
    // The alpha goes into the top byte and the colour bytes stay zero, so the text is black. The
    // clamping below keeps the value within 0 to 255 for this conversion.
    const uint32_t colour = static_cast<uint32_t>(g_tooltipAlpha) << 24;
    QueueText(font12, (l - 0.22f) * ScreenWidth, (t - 0.18f) * ScreenHeight, item.descriptionText, colour,
              (l + 0.2f) * ScreenWidth, 0.02f * ScreenHeight);
    siElementShow(itemTextBackName);
    // The panel's size is that of its sprite: 446 / 1024 = 0.435546875 wide and 159 / 768 =
    // 0.20703125 high. Its bottom edge touches the item's top.
    siElementSetPosition(itemTextBackName, l - 0.23f, t - 0.20703125f, l - 0.23f + 0.435546875f, t);
    g_tooltipAlpha += 750.0f * dt;
    over = true;
    break;
  }
  // The panel fades where it last stood. At 750 units a second a full fade takes about a third of
  // a second.
  if (!over) g_tooltipAlpha -= 750.0f * dt;
  if (g_tooltipAlpha < 0.0f) {
    g_tooltipAlpha = 0.0f;
    siElementHide(itemTextBackName);
    return;
  }
  g_tooltipAlpha = std::min(g_tooltipAlpha, 255.0f);
  const float a = std::trunc(g_tooltipAlpha);
  SIColor colour;
  colour.a = colour.r = colour.g = colour.b = a;
  siElementSetColor(itemTextBackName, colour);
  siElementShow(itemTextBackName);
}

void GameInterface::UpdateHudPress(float dt) {
  // A negative timer means that no press is running.
  if (pressTimer < 0.0f) return;
  pressTimer -= dt;
  const bool hudButton = pressedButton == prevItemName || pressedButton == nextItemName ||
                         pressedButton == exitButtonName;
  // UpdateHudButtons has just set the idle sprite, so the pressed one must be set again in each
  // step of the press.
  if (hudButton) imageSetSetCurrent(pressedButton, 2);
  if (pressTimer >= 0.0f) return;
  // Adds a slot without checking the limits; ClampItemScroll brings the target back into range in
  // the next step.
  if (pressedButton == nextItemName)
    itemScrollTarget += 1.0f;
  else if (pressedButton == prevItemName)
    itemScrollTarget -= 1.0f;
  else if (pressedButton == exitButtonName)
    ShowLevelCompleteDialog();
  // DialogPress shares this field and takes a new press only while it is empty.
  pressedButton.clear();
}

void GameInterface::UpdateSelectedHint() {
  if (selectedItem.name.empty()) return;
  std::u16string text = GetTextLineString("txt/dialogs.txt", 2950);
  text += selectedItem.displayText;
  text += GetTextLineString("txt/dialogs.txt", 2951);
  // Without a hook the value is -1 and the sentence ends after entry 2951. Otherwise entity 12,
  // for example, adds entry 1012.
  const int32_t entity = g_cursorEntityText ? g_cursorEntityText() : -1;
  if (entity >= 0) text += GetDialogText(entity + 1000);
  SetHintText(text);
}

// --- items ---

void GameInterface::AddItem(const std::string& name, uint32_t textNumber) {
  HudItem item;
  item.name = name;
  item.textNumber = textNumber;
  item.displayText = GetDialogText(static_cast<int>(textNumber));
  // The description lies 1000 entries after the name: text number 40 takes its name from entry 40
  // and its description from 1040.
  item.descriptionNumber = textNumber + 1000;
  item.descriptionText = GetDialogText(static_cast<int>(item.descriptionNumber));
  // The counter keeps two items of the same name apart, so deleting one image leaves the other
  // alone.
  item.imageName = name + "_image_" + std::to_string(g_itemImageCounter++);
  addScriptSprite(item.imageName + "_sprite", "textures/Interface/items/" + name + ".dds", 0, 0, 64, 64);
  addStaticImage(item.imageName, item.imageName + "_sprite", "");
  siElementSetBlendType(item.imageName, 1);
  // Stays hidden until LayOutItems gives it a slot, since it has no position yet.
  siElementHide(item.imageName);
  siElementSetRenderQueue(item.imageName, 3);
  items.push_back(std::move(item));
}

void GameInterface::DeleteItem(const std::string& name) {
  // Removes the first item of that name; later duplicates stay. An unknown name changes nothing.
  auto it = std::find_if(items.begin(), items.end(), [&](const HudItem& i) { return i.name == name; });
  if (it == items.end()) return;
  // The image must go before the erase, which destroys the entry that holds its name.
  siElementHide(it->imageName);
  siElementDelete(it->imageName);
  items.erase(it);
  if (selectedItem.name == name) ClearSelectedItem();
}

void GameInterface::SetHintLine(int number) {
  // A selected item has priority: its own sentence fills the hint line, so other hints are dropped
  // meanwhile.
  if (selectedItem.name.empty()) hintText = GetDialogText(number);
}

void GameInterface::SetEnemyIcon(const std::string& name) {
  const std::string sprite = name + "_sprite";
  // The icon is loaded and added to the set on first use. Later calls find the sprite by name and
  // just switch to it, so the set does not grow.
  if (!FindScriptSprite(sprite)) {
    addScriptSprite(sprite, "textures/Interface/icons/" + name + ".dds", 0, 0, 128, 128);
    imageSetAddSprite(enemyIconName, sprite);
  }
  imageSetSetCurrentName(enemyIconName, sprite);
}
