/*
 * Turns the saved game's header into bytes and back, and moves its values between the engine's
 * globals and CurrentSlotHeader. A save takes the values in with CaptureSlotHeader and packs them
 * with WriteSlotHeader; a load reads and applies the first part, then reads and applies the rest.
 * Nothing in the bytes marks where a field starts, so the two readers together must take the
 * fields in the same order and widths as the writer puts them. The readers fill the header passed
 * to them, while capture and apply work on the shared CurrentSlotHeader.
 */
#include "game/save/SlotHeader.h"

#include <algorithm>
#include <cstring>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/LevelRequest.h"
#include "core/ActionKeys.h"
#include "game/save/SaveBytes.h"
#include "persons/PersonControl.h"
#include "device/FrameClock.h"
#include "sound/EaxZones.h"
#include "sound/SoundStreams.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

SlotHeader CurrentSlotHeader;

namespace {

// The element count comes from the array's type, so resizing a float array in SlotHeader also
// changes the file layout, with no other edit here to show it.
template <size_t N>
void F32s(SaveWriter& w, const float (&v)[N]) {
  for (float f : v) w.F32(f);
}
template <size_t N>
void F32s(SaveReader& r, float (&v)[N]) {
  for (float& f : v) r.F32(f);
}

// A list of fixed-size records preceded by its stored record size.
void ReadRecords(SaveReader& r, uint8_t* base, size_t count, size_t entry) {
  // The stored size lets records of another length be read without losing the position. With
  // 40-byte entries, a stored size of 48 reads 40 bytes and skips 8 per record; a stored size of
  // 32 reads 32 and leaves the last 8 bytes of the entry as they were.
  uint32_t stored = 0;
  if (!r.U32(stored)) return;
  for (size_t i = 0; i < count; ++i) {
    const size_t take = std::min<size_t>(stored, entry);
    if (!r.Raw(base + i * entry, take)) return;
    if (!r.Skip(stored - take)) return;
  }
}

}  // namespace

// Fields are written one by one rather than as a block of memory, which keeps the struct's padding
// out of the file. A field added, dropped or widened here shifts the offsets of those behind it,
// so both readers and the size constants must change with it.
std::vector<uint8_t> WriteSlotHeader(const SlotHeader& h) {
  SaveWriter w;
  w.Raw(h.name, 32);
  w.Raw(h.levelPath, kHeaderLevelPathSize);
  w.I32(h.titleLine);
  w.F32(h.gameTime);
  w.F32(h.realTimeMs);
  F32s(w, h.calendar);
  w.I32(h.globalVariable0);
  w.I32(h.reserved576);
  w.I32(h.difficulty);
  F32s(w, h.heroCounters);
  F32s(w, h.reserved600);
  w.F32(h.lookYaw);
  w.F32(h.lookPitch);
  F32s(w, h.cameraPosition);
  F32s(w, h.cameraDirection);
  F32s(w, h.knockVelocity);
  w.U8(h.reserved660);
  w.I32(h.heroIndex);
  w.U8(h.crouching);
  w.U8(h.savingForbidden);
  w.I32(h.itemModeType);
  w.U8(h.itemModeActive);
  w.I32(h.activeToolSlot);
  // The record size that ReadRecords expects ahead of the list; it must equal the second dimension
  // of activeTools. The list then takes 4 + 100 * 40 = 4004 bytes.
  w.U32(40);
  w.Raw(h.activeTools, sizeof h.activeTools);
  w.I32(h.cameraPathPlaying);
  w.I32(h.sceneMode);
  w.I32(h.heroControlDisabled);
  w.U8(h.menuEscapeDisabled);
  w.I32(h.pauseWord);
  // The same byte goes out a second time because the layout has two places for it; leaving one out
  // would move the later fields by one byte.
  w.U8(h.menuEscapeDisabled);
  w.F32(h.viewScale);
  w.U8(h.slowMotion);
  w.U8(h.projectileSlowMotion);
  w.F32(h.slowMotionFactor);
  w.F32(h.projectileTimeScale);
  w.F32(h.freeCameraSpeed);
  w.I32(h.cameraPathIndex);
  for (int32_t v : h.cameraPathStates) w.I32(v);
  w.U8(h.groupMode);
  w.Raw(h.groupModeBytes, 4);
  w.I32(h.groupModeWord);
  w.U8(h.groupModeFlag);
  w.I32(h.action99Value);
  w.I32(h.action99Reference);
  w.U8(h.quakeOn);
  w.F32(h.quakeStart);
  F32s(w, h.quakeParams);
  // The record size of the notes, matching their 12-byte entries: 4 + 256 * 12 = 3076 bytes with
  // the list.
  w.U32(12);
  w.Raw(h.notes, sizeof h.notes);
  F32s(w, h.cameraEye);
  F32s(w, h.cameraLookAt);
  w.I32(h.noteCount);
  w.U8(h.skipArmed);
  w.I32(h.skipSlot);
  w.I32(h.skipTrigger);
  w.I32(h.skipArmedBy);
  w.U8(h.itemView);
  w.I32(h.itemViewModel);
  w.I32(h.itemViewVolume);
  w.I32(h.reserved7941);
  w.F32(h.action120Value);
  w.U8(h.underWater);
  w.U8(h.fogOn);
  w.U32(h.fogColour);
  w.F32(h.fogStart);
  w.F32(h.fogEnd);
  w.U32(h.fogFourth);
  w.U8(h.motionBlur);
  w.U32(h.motionBlurFactor);
  w.U8(h.reserved7972);
  w.I32(h.musicPosition);
  w.I32(h.ambientPosition);
  w.F32(h.fieldOfView);
  w.U32(h.ambientColour);
  w.U8(h.heightFog);
  return w.bytes;
}

// Both checks come before the first read, so a refused header leaves h untouched. The size check
// also keeps the search for the terminator, bytes 32 to 539, inside the data.
bool ReadSlotHeaderFirst(const std::vector<uint8_t>& data, SlotHeader& h) {
  if (data.size() < kSlotHeaderFirstPart) return false;
  if (!std::memchr(data.data() + 32, 0, kHeaderLevelPathSize)) return false;
  SaveReader r(data);
  r.Raw(h.name, 32);
  r.Raw(h.levelPath, kHeaderLevelPathSize);
  r.I32(h.titleLine);
  r.F32(h.gameTime);
  r.F32(h.realTimeMs);
  F32s(r, h.calendar);
  r.I32(h.globalVariable0);
  r.I32(h.reserved576);
  return true;
}

bool ReadSlotHeaderRest(const std::vector<uint8_t>& data, SlotHeader& h) {
  SaveReader r(data);
  // Skips the 580 bytes that ReadSlotHeaderFirst took: 32 + 508 for the two texts, then ten 4-byte
  // values.
  r.Seek(kSlotHeaderFirstPart);
  r.I32(h.difficulty);
  F32s(r, h.heroCounters);
  F32s(r, h.reserved600);
  r.F32(h.lookYaw);
  r.F32(h.lookPitch);
  F32s(r, h.cameraPosition);
  F32s(r, h.cameraDirection);
  F32s(r, h.knockVelocity);
  r.U8(h.reserved660);
  r.I32(h.heroIndex);
  r.U8(h.crouching);
  // Cleared ahead of the read so that data ending before these fields gives zeros instead of
  // values left in h from earlier.
  h.savingForbidden = 0;
  r.U8(h.savingForbidden);
  h.itemModeType = 0;
  h.itemModeActive = 0;
  h.activeToolSlot = 0;
  r.I32(h.itemModeType);
  r.U8(h.itemModeActive);
  r.I32(h.activeToolSlot);
  ReadRecords(r, &h.activeTools[0][0], 100, 40);
  r.I32(h.cameraPathPlaying);
  r.I32(h.sceneMode);
  r.I32(h.heroControlDisabled);
  r.U8(h.menuEscapeDisabled);
  r.I32(h.pauseWord);
  r.U8(h.menuEscapeDisabled);  // the second copy is the one kept
  r.F32(h.viewScale);
  r.U8(h.slowMotion);
  r.U8(h.projectileSlowMotion);
  r.F32(h.slowMotionFactor);
  r.F32(h.projectileTimeScale);
  r.F32(h.freeCameraSpeed);
  r.I32(h.cameraPathIndex);
  for (int32_t& v : h.cameraPathStates) r.I32(v);
  r.U8(h.groupMode);
  r.Raw(h.groupModeBytes, 4);
  r.I32(h.groupModeWord);
  r.U8(h.groupModeFlag);
  r.I32(h.action99Value);
  r.I32(h.action99Reference);
  r.U8(h.quakeOn);
  r.F32(h.quakeStart);
  F32s(r, h.quakeParams);
  ReadRecords(r, &h.notes[0][0], 256, 12);
  F32s(r, h.cameraEye);
  F32s(r, h.cameraLookAt);
  r.I32(h.noteCount);
  r.U8(h.skipArmed);
  r.I32(h.skipSlot);
  r.I32(h.skipTrigger);
  r.I32(h.skipArmedBy);
  r.U8(h.itemView);
  r.I32(h.itemViewModel);
  r.I32(h.itemViewVolume);
  r.I32(h.reserved7941);
  r.F32(h.action120Value);
  r.U8(h.underWater);
  r.U8(h.fogOn);
  r.U32(h.fogColour);
  r.F32(h.fogStart);
  r.F32(h.fogEnd);
  r.U32(h.fogFourth);
  r.U8(h.motionBlur);
  r.U32(h.motionBlurFactor);
  r.U8(h.reserved7972);
  r.I32(h.musicPosition);
  r.I32(h.ambientPosition);
  r.F32(h.fieldOfView);
  r.U32(h.ambientColour);
  r.U8(h.heightFog);
  // The count comes from the file and the list holds 256 notes, so a count outside 0 to 256
  // becomes 0 before ApplySlotHeaderRest hands it to NoteList.
  if (h.noteCount < 0 || h.noteCount > 256) h.noteCount = 0;
  return !r.Short();
}

void CaptureSlotHeader() {
  SlotHeader& h = CurrentSlotHeader;
  static_assert(sizeof h.name == sizeof ProfileBlock, "the header keeps the settings' 32 bytes");
  std::memcpy(h.name, ProfileBlock, sizeof h.name);
  std::memset(h.levelPath, 0, sizeof h.levelPath);
  const size_t len = strnlen(CurrentLevelName, sizeof CurrentLevelName);
  // At most 507 characters are copied over the zeroed buffer, so a terminator remains;
  // ReadSlotHeaderFirst refuses a path without one.
  std::memcpy(h.levelPath, CurrentLevelName, std::min(len, kHeaderLevelPathSize - 1));
  h.gameTime = static_cast<float>(SceneClock.load());
  h.realTimeMs = static_cast<float>(MillisecondClock.load());
  h.calendar[0] = GameClock.year;
  h.calendar[1] = GameClock.month;
  h.calendar[2] = GameClock.day;
  h.calendar[3] = GameClock.hour;
  h.calendar[4] = GameClock.minute;
  h.globalVariable0 = GlobalFlags[0].load();
  h.difficulty = cv::Difficult;
  h.heroControlDisabled = HeroControlBlocked.load();
  h.slowMotion = ScriptSlowMotion.load();
  h.musicPosition = SavedMusicPosition;
  h.ambientPosition = SavedAmbientPosition;
  // Copied here by the header's size and in ApplySlotHeaderRest by the size of NoteList.notes, so
  // the two arrays must stay equally large.
  std::memcpy(h.notes, NoteList.notes, sizeof h.notes);
  h.noteCount = NoteList.count;
  h.underWater = UnderwaterFlag;
  static_assert(sizeof h.activeTools == sizeof ActiveToolList, "the header keeps the whole active tool list");
  std::memcpy(h.activeTools, ActiveToolList, sizeof h.activeTools);
}

void ApplySlotHeaderFirst() {
  const SlotHeader& h = CurrentSlotHeader;
  std::memcpy(ProfileBlock, h.name, sizeof ProfileBlock);
  SceneClock.store(h.gameTime);
  // Both clocks get the same time, so the difference between them is zero right after the load
  // instead of the jump from the old game's time.
  PreviousSceneClock.store(h.gameTime);
  MillisecondClock.store(static_cast<int64_t>(h.realTimeMs));
  GameClock.year = h.calendar[0];
  GameClock.month = h.calendar[1];
  GameClock.day = h.calendar[2];
  GameClock.hour = h.calendar[3];
  GameClock.minute = h.calendar[4];
  GlobalFlags[0].store(h.globalVariable0);
}

void ApplySlotHeaderRest() {
  const SlotHeader& h = CurrentSlotHeader;
  // Only 0, 1 and 2 are accepted; with another stored value the difficulty now set stays.
  if (h.difficulty >= 0 && h.difficulty <= 2) cv::Difficult = h.difficulty;
  HeroControlBlocked.store(h.heroControlDisabled);
  ScriptSlowMotion.store(h.slowMotion);
  SavedMusicPosition = h.musicPosition;
  SavedAmbientPosition = h.ambientPosition;
  std::memcpy(NoteList.notes, h.notes, sizeof NoteList.notes);
  NoteList.count = h.noteCount;
  std::memcpy(ActiveToolList, h.activeTools, sizeof ActiveToolList);
  // The hero is out of the water after a load (the flag was read, then cleared).
  CurrentSlotHeader.underWater = 0;
  UnderwaterFlag = 0;
}
