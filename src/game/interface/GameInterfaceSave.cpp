// The in-game interface's record inside the hero-state file: its own binary
// archive with the fonts, rage, rating and counters, HUD element names, the
// pending press, the items and selection, the completed actions, the player
// controller's slow-motion latch and the nearly-done time.
#include <cmath>
#include <istream>
#include <ostream>

#include "base/files/CheckedArchive.h"
#include "base/log/LogMgr.h"
#include "game/PlayerController.h"
#include "game/interface/GameInterface.h"
#include "scripts/ScriptInterface.h"
#include "world/LevelScoring.h"

// Streams the interface's state out in one fixed field order and reads it back in that same order,
// because nothing in the record names its fields. Save writes straight from the live members,
// while Load gathers the whole record in a GameInterfaceRecord, checks it there and only then lets
// TakeRecord change the interface. A refused record leads to ClearToFresh instead. The two free
// functions at the end connect this to the hero state: they save the current interface, check a
// record without applying it, or load it after the old interface has been destroyed.
struct SavedItem {
  std::string name, imageName;
  uint32_t textNumber = 0, descriptionNumber = 0;
};

// Member types here decide how many bytes each value takes in the file, so a changed type or order
// must be matched in Save. It stays outside the unnamed namespace because TakeRecord, a member of
// GameInterface, has it in its signature.
struct GameInterfaceRecord {
  int32_t font20 = 0, font12 = 0, font30 = 0;
  float rage = 0;
  int32_t comboCount = 0;
  float rating = 0, shownRating = 0, ratingChangeAge = 0;
  std::string furyName, nextItemName, prevItemName, exitButtonName, enemyIconName, pressedButton;
  float pressTimer = 0;
  std::vector<SavedItem> items;
  float itemScroll = 0, itemScrollTarget = 0;
  int32_t trapsCount = 0, completedCount = 0;
  float levelWinTime = 0;
  SavedItem selected;
  uint8_t slowMotionLatch = 0;
  float nearlyDoneTime = 0;
};

namespace {

// The smallest item in the file: two empty strings (their 8-byte lengths)
// and two 4-byte numbers.
constexpr std::size_t kMinItemBytes = 24;
constexpr std::size_t kMaxName = 4096;

// A binary read accepts NaN and infinity like other bit patterns, so they have to be refused here
// before they reach timers and scroll positions.
void Finite(float value, const char* what) {
  if (!std::isfinite(value)) throw SaveFileError(std::string(what) + " is not a finite number");
}

GameInterfaceRecord ReadRecord(std::istream& in) {
  std::streambuf& buffer = *in.rdbuf();
  // The text limit must be set before the archive is built, as the limits are handed to its
  // constructor.
  ArchiveLimits limits;
  limits.maxText = kMaxName;
  CheckedBinaryIArchive ar(buffer, StreamEnd(buffer), limits);
  GameInterfaceRecord r;
  ar >> r.font20 >> r.font12 >> r.font30 >> r.rage >> r.comboCount >> r.rating >> r.shownRating >>
      r.ratingChangeAge;
  ar >> r.furyName >> r.nextItemName >> r.prevItemName >> r.exitButtonName >> r.enemyIconName >> r.pressedButton;
  ar >> r.pressTimer;
  int32_t count = 0;
  ar >> count;
  // The count is tested before the resize, so a damaged number cannot ask for a huge allocation.
  // With 100 bytes remaining, 100 / 24 allows at most 4 items and a count of 5 is refused.
  if (count < 0 || static_cast<std::size_t>(count) > ar.Remaining() / kMinItemBytes)
    throw SaveFileError("item count " + std::to_string(count) + " does not fit the record");
  r.items.resize(static_cast<std::size_t>(count));
  for (SavedItem& item : r.items) ar >> item.name >> item.imageName >> item.textNumber >> item.descriptionNumber;
  ar >> r.itemScroll >> r.itemScrollTarget >> r.trapsCount >> r.completedCount >> r.levelWinTime;
  ar >> r.selected.name >> r.selected.imageName >> r.selected.textNumber >> r.selected.descriptionNumber;
  ar >> r.slowMotionLatch >> r.nearlyDoneTime;
  // Covers the record's nine floats; a float added to the record needs an entry here too.
  for (auto [value, what] : {std::pair<float, const char*>{r.rage, "rage"},
                             {r.rating, "rating"},
                             {r.shownRating, "shown rating"},
                             {r.ratingChangeAge, "rating change age"},
                             {r.pressTimer, "press timer"},
                             {r.itemScroll, "item bar shift"},
                             {r.itemScrollTarget, "item bar target"},
                             {r.levelWinTime, "level win time"},
                             {r.nearlyDoneTime, "nearly-done time"}})
    Finite(value, what);
  return r;
}

}  // namespace

bool GameInterface::Save(std::ostream& out) const {
  try {
    boost::archive::binary_oarchive ar(out);
    // These copies fix the widths ReadRecord expects. Writing items.size() directly would put out
    // a size_t and shift the fields after it.
    const int32_t count = static_cast<int32_t>(items.size());
    const int32_t traps = LevelTrapsCount;
    const uint8_t latch = PlayerController::Get().slowMotionLatch;
    ar << font20 << font12 << font30 << rage << comboCount << rating << shownRating << ratingChangeAge;
    ar << furyName << nextItemName << prevItemName << exitButtonName << enemyIconName << pressedButton;
    ar << pressTimer << count;
    for (const HudItem& item : items) ar << item.name << item.imageName << item.textNumber << item.descriptionNumber;
    ar << itemScroll << itemScrollTarget << traps << completedCount << levelWinTime;
    ar << selectedItem.name << selectedItem.imageName << selectedItem.textNumber << selectedItem.descriptionNumber;
    ar << latch << nearlyDoneTime;
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "In-game interface record not written: %s", e.what());
    return false;
  }
  // A stream in a failed state counts as not saved even when nothing was thrown.
  return bool(out);
}

void GameInterface::TakeRecord(const GameInterfaceRecord& r) {
  font20 = r.font20;
  font12 = r.font12;
  font30 = r.font30;
  rage = r.rage;
  comboCount = r.comboCount;
  rating = r.rating;
  shownRating = r.shownRating;
  ratingChangeAge = r.ratingChangeAge;
  furyName = r.furyName;
  nextItemName = r.nextItemName;
  prevItemName = r.prevItemName;
  exitButtonName = r.exitButtonName;
  enemyIconName = r.enemyIconName;
  pressedButton = r.pressedButton;
  pressTimer = r.pressTimer;
  // Must run before the clear, which discards the only names by which the old images can be
  // hidden.
  for (const HudItem& item : items) siElementHide(item.imageName);
  items.clear();
  // Items are rebuilt: new image names, texts read again.
  for (const SavedItem& item : r.items) AddItem(item.name, item.textNumber);
  itemScroll = r.itemScroll;
  itemScrollTarget = r.itemScrollTarget;
  SetTrapsCount(r.trapsCount);
  completedCount = r.completedCount;
  levelWinTime = r.levelWinTime;
  // Starts from an empty item so that fields the record does not hold cannot linger from the
  // previous selection.
  selectedItem = HudItem();
  selectedItem.name = r.selected.name;
  selectedItem.imageName = r.selected.imageName;
  selectedItem.textNumber = r.selected.textNumber;
  selectedItem.descriptionNumber = r.selected.descriptionNumber;
  // The saved image name may no longer match the rebuilt list, so the first item of the same name
  // replaces the whole selection. Without a match the saved names and numbers stay.
  for (const HudItem& item : items)
    if (item.name == selectedItem.name) {
      selectedItem = item;
      break;
    }
  PlayerController::Get().slowMotionLatch = r.slowMotionLatch;
  nearlyDoneTime = r.nearlyDoneTime;
}

// Leaves the fonts, HUD element names, traps count and slow-motion latch as they are.
void GameInterface::ClearToFresh() {
  for (const HudItem& item : items) siElementHide(item.imageName);
  items.clear();
  selectedItem = HudItem();
  nearlyDoneTime = levelTime = 0.0f;
  rage = rating = shownRating = 0.0f;
  comboCount = completedCount = 0;
  ratingChangeAge = 100.0f;
  pressedButton.clear();
  pressTimer = itemScroll = itemScrollTarget = levelWinTime = 0.0f;
  levelWinStarted = false;
  hintText.clear();
  helpShown = levelCompleteShown = loseShown = statsShown = exitShown = statsActed = false;
}

bool GameInterface::Load(std::istream& in, const char* source) {
  try {
    // ReadRecord finishes before TakeRecord starts, so a record refused while reading has changed
    // nothing by the time ClearToFresh runs.
    TakeRecord(ReadRecord(in));
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "In-game interface record of [%s] refused: %s", source ? source : "", e.what());
    ClearToFresh();
    return false;
  }
  return true;
}

bool SaveGameInterfaceState(std::ostream& out) { return GetGameInterface()->Save(out); }

bool LoadGameInterfaceState(std::istream& in, bool apply) {
  // Check only: the record is parsed and dropped, and the live interface stays untouched.
  if (!apply) {
    try {
      ReadRecord(in);
    } catch (const std::exception& e) {
      ENGINE_LOG(3, "In-game interface record of [hero state] refused: %s", e.what());
      return false;
    }
    return true;
  }
  // The old interface is gone even if the record is then refused, so a caller who wants to keep it
  // should check with apply false first.
  DestroyGameInterface();
  return GetGameInterface()->Load(in, "hero state");
}
