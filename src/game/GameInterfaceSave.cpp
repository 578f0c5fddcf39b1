// The in-game interface's record in the hero state file of a saved game
// (".mhsav"): its own binary archive, written and read value by value.
#include <boost/archive/binary_oarchive.hpp>
#include <exception>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "LUA/LogMgr.h"
#include "LUA/ScriptInterface.h"
#include "core/ConsoleVars.h"
#include "game/GameInterface.h"
#include "game/save/CheckedArchive.h"
#include "render/LevelScoring.h"

namespace {

// More items than any level's bar holds: a larger count is damage.
constexpr int32_t kMaxSavedItems = 4096;

// Leaves out the two texts of a HudItem, since both are dialog entries that the two numbers name.
struct SavedItem {
  std::string name, imageName;
  uint32_t textNumber = 0, descriptionNumber = 0;
};

// Holds a complete record apart from the live interface, so a read that fails halfway has changed
// nothing in the object. The field order here is free; the stream order is set by Save and
// ReadRecord.
struct InterfaceRecord {
  int32_t font20 = 0, font12 = 0, font30 = 0;
  float rage = 0, rating = 0, shownRating = 0, ratingChangeAge = 100;
  int32_t comboCount = 0;
  // In stream order: furyName, nextItemName, prevItemName, exitButtonName, enemyIconName. Save
  // writes them and Load assigns them by this order.
  std::string names[5];
  std::string pressedButton;
  float pressTimer = 0;
  std::vector<SavedItem> items;
  float itemScroll = 0, itemScrollTarget = 0;
  int32_t trapsCount = 0, completedCount = 0;
  float levelWinTime = 0;
  SavedItem selected;
  uint8_t slowMotion = 0;
  float nearlyDoneTime = 0;
};

// NaN fails the first test because it differs from itself. Infinity passes that one but fails the
// second, as infinity minus infinity is NaN.
bool Finite(float v) { return v == v && v - v == 0.0f; }

// Reads the record through the checked reader: false, with a log row, for
// a cut or damaged record (the values read so far are dropped).
bool ReadRecord(std::istream& in, InterfaceRecord& r) {
  // Exceptions from the archive and the two checks thrown below end in the same log row and a
  // false result.
  try {
    std::streambuf& buffer = *in.rdbuf();
    ArchiveLimits limits;
    CheckedBinaryIArchive ar(buffer, StreamEnd(buffer), limits);
    ar >> r.font20 >> r.font12 >> r.font30 >> r.rage >> r.comboCount >> r.rating >> r.shownRating >>
        r.ratingChangeAge;
    for (std::string& name : r.names) ar >> name;
    ar >> r.pressedButton >> r.pressTimer;
    int32_t count = 0;
    ar >> count;
    // Must come before the resize: a count of -1 would turn into a huge size_t and ask for that
    // many items.
    if (count < 0 || count > kMaxSavedItems) throw std::runtime_error("item count " + std::to_string(count));
    r.items.resize(size_t(count));
    for (SavedItem& item : r.items) ar >> item.name >> item.imageName >> item.textNumber >> item.descriptionNumber;
    ar >> r.itemScroll >> r.itemScrollTarget >> r.trapsCount >> r.completedCount >> r.levelWinTime;
    ar >> r.selected.name >> r.selected.imageName >> r.selected.textNumber >> r.selected.descriptionNumber;
    ar >> r.slowMotion >> r.nearlyDoneTime;
    // Any bit pattern reads back as some float, so NaN and infinity can only be found by testing
    // the values themselves.
    for (float v : {r.rage, r.rating, r.shownRating, r.ratingChangeAge, r.pressTimer, r.itemScroll,
                     r.itemScrollTarget, r.levelWinTime, r.nearlyDoneTime})
      if (!Finite(v)) throw std::runtime_error("a value that is not a number");
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "In-game interface state in the saved game (hero state file) is damaged: %s", e.what());
    return false;
  }
  return true;
}

}  // namespace

// The archive stores bare values without field names, so types and order here must match
// ReadRecord exactly. A change to one needs the same change in the other.
bool GameInterface::Save(std::ostream& out) const {
  try {
    boost::archive::binary_oarchive ar(out);
    ar << font20 << font12 << font30 << rage << comboCount << rating << shownRating << ratingChangeAge;
    ar << furyName << nextItemName << prevItemName << exitButtonName << enemyIconName;
    ar << pressedButton << pressTimer;
    const int32_t count = int32_t(items.size());
    ar << count;
    for (const HudItem& item : items) ar << item.name << item.imageName << item.textNumber << item.descriptionNumber;
    // The trap count and the slow-motion flag live outside this object, yet travel in its record;
    // Load puts both back.
    const int32_t traps = LevelTrapsCount;
    ar << itemScroll << itemScrollTarget << traps << completedCount << levelWinTime;
    ar << selectedItem.name << selectedItem.imageName << selectedItem.textNumber << selectedItem.descriptionNumber;
    const uint8_t slowMotion = cv::slowmo;
    ar << slowMotion << nearlyDoneTime;
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "In-game interface state could not be written: %s", e.what());
    return false;
  }
  // Catches a stream that went bad without throwing.
  return bool(out);
}

// The object is touched only after the whole record has been read and checked.
bool GameInterface::Load(std::istream& in) {
  InterfaceRecord r;
  if (!ReadRecord(in, r)) return false;
  font20 = r.font20, font12 = r.font12, font30 = r.font30;
  rage = r.rage, comboCount = r.comboCount, rating = r.rating, shownRating = r.shownRating;
  ratingChangeAge = r.ratingChangeAge;
  furyName = r.names[0], nextItemName = r.names[1], prevItemName = r.names[2];
  exitButtonName = r.names[3], enemyIconName = r.names[4];
  pressedButton = r.pressedButton, pressTimer = r.pressTimer;
  // The widgets are found by image name, so they have to be hidden before the list that holds
  // those names is emptied.
  for (const HudItem& item : items) siElementHide(item.imageName);
  items.clear();
  // Only the name and text number go into the rebuilt item; the saved image name is not passed on.
  for (const SavedItem& item : r.items) AddItem(item.name, item.textNumber);
  itemScroll = r.itemScroll, itemScrollTarget = r.itemScrollTarget;
  SetTrapsCount(r.trapsCount);
  completedCount = r.completedCount;
  levelWinTime = r.levelWinTime;
  selectedItem = HudItem();
  selectedItem.name = r.selected.name;
  selectedItem.imageName = r.selected.imageName;
  selectedItem.textNumber = r.selected.textNumber;
  selectedItem.descriptionNumber = r.selected.descriptionNumber;
  // When the bar holds an item of the selected name, the selection becomes a copy of that rebuilt
  // item, with its current image name. The first match wins; without a match the saved values stay
  // and the texts are empty.
  for (const HudItem& item : items)
    if (item.name == r.selected.name) {
      selectedItem = item;
      break;
    }
  cv::slowmo = r.slowMotion;
  nearlyDoneTime = r.nearlyDoneTime;
  return true;
}

bool SaveGameInterfaceState(std::ostream& out) { return GetGameInterface()->Save(out); }

// Without apply the record is read into a local and dropped, so the running interface stays as it
// is, though the stream has moved on.
bool LoadGameInterfaceState(std::istream& in, bool apply) {
  if (!apply) {
    InterfaceRecord r;
    return ReadRecord(in, r);
  }
  // A fresh interface takes the record; a damaged one leaves it fresh.
  DestroyGameInterface();
  return GetGameInterface()->Load(in);
}
