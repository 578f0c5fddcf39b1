/*
 * Keeps saved games as numbered slot folders of the current profile, and runs saving, loading, the
 * autosave and the quick load on them. A new save or a slot copy is built in a ".new" folder and
 * swapped in by renames; RecoverSaveSlots tidies up what an interrupted swap left. Loads go
 * through the working slot, which receives a copy of the chosen slot. The header is taken in two
 * steps: LoadGameHeader checks it and requests the level, and LoadGameHeaderRest later applies the
 * remainder from the bytes kept in between.
 */
#include "game/save/SaveSlots.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/log/LogMgr.h"
#include "scripts/ScriptInterface.h"
#include "base/files/ConfigFileWrite.h"
#include "core/DeviceSetup.h"
#include "base/files/FileSystem.h"
#include "core/LevelRequest.h"
#include "base/log/StartupLog.h"
#include "game/Interface.h"
#include "base/files/UserDataFolder.h"
#include "game/save/LevelDump.h"
#include "game/save/SlotHeader.h"
#include "platform/d3dx/d3dx_tex.h"
#include "device/FrameClock.h"
#include "sound/SoundStreams.h"
#include "core/LoopState.h"
#include "core/ActionKeys.h"
#include "game/Menu.h"
#include "core/TextTables.h"
#include "game/Weapons.h"
#include "device/RenderDevice.h"
#include "device/surfaces/RenderSurfaces.h"
#include "device/video/Video.h"
#include "world/TriggerActions.h"

namespace fs = std::filesystem;

namespace {

// Guards g_profileName only; the pending header below is used without it.
std::mutex g_profileLock;
std::string g_profileName = "player";
// Header bytes kept from LoadGameHeader for LoadGameHeaderRest; they count only while
// g_headerPending is set.
std::vector<uint8_t> g_pendingHeader;
bool g_headerPending = false;
// The slot whose copy the working slot holds (-1: none); read on the load thread.
std::atomic<int32_t> g_workingCopyOf{-1};

// The slot folder without its final '/', so that ".new" or ".old" can be appended to name a folder
// beside it. Empty when the slot has no folder.
std::string SlotDir(int32_t slot) {
  std::string folder = SaveSlotFolder(slot);
  if (!folder.empty()) folder.pop_back();
  return folder;
}

// Copies every file under `from` to the same relative place under `to`.
bool CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec) return false;
  // The iterator gives a folder before its contents, so each target folder exists by the time its
  // files are copied.
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path rel = fs::relative(it->path(), from, ec);
    if (ec) return false;
    if (it->is_directory(ec)) {
      fs::create_directories(to / rel, ec);
    } else if (it->is_regular_file(ec)) {
      fs::copy_file(it->path(), to / rel, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) return false;
  }
  return !ec;
}

// Puts `staging` in the place of slot `slot`: the old folder is renamed
// aside, the new one renamed in, the old one removed.
bool SwapInSlot(int32_t slot, const fs::path& staging) {
  const fs::path final = SlotDir(slot);
  const fs::path old = final.string() + ".old";
  std::error_code ec;
  // A leftover ".old" folder with files in it would make the rename below fail.
  fs::remove_all(old, ec);
  if (fs::exists(final, ec)) {
    fs::rename(final, old, ec);
    if (ec) return false;
  }
  fs::rename(staging, final, ec);
  // Puts the previous save back. If the slot had none, this rename fails too, and its error is
  // ignored on purpose by using a separate code.
  if (ec) {
    std::error_code back;
    fs::rename(old, final, back);
    return false;
  }
  fs::remove_all(old, ec);
  return true;
}

// Reads at most kSlotHeaderSize bytes. A missing file gives an empty vector and a short one a
// shorter vector, so the caller must check the length.
std::vector<uint8_t> ReadHeaderFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  bytes.resize(kSlotHeaderSize);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

}  // namespace

std::string ProfileFolder() {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(g_profileLock);
    name = g_profileName;
  }
  const std::string& user = GetUserDataFolder();
  if (user.empty()) return user;  // no user folder: no profile, no saves
  // Not made here: a folder appears when something is saved into it, so the
  // default profile of a game that saved nothing is no player of the menu.
  return user + "Profile/" + name + "/";
}

// Refusing separators, colons, "." and ".." keeps the name a single folder directly under
// "Profile/". A refused name leaves the current profile as it was.
bool SetProfileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  std::lock_guard<std::mutex> lock(g_profileLock);
  g_profileName = name;
  return true;
}

// Slot 7 gives "save007/". The limit of 999 keeps the number at three digits, which the name test
// in RecoverSaveSlots relies on.
std::string SaveSlotFolder(int32_t slot) {
  if (slot < 0 || slot > 999) return {};
  const std::string profile = ProfileFolder();
  if (profile.empty()) return profile;
  char name[16];
  std::snprintf(name, sizeof name, "save%3.3d/", static_cast<int>(slot));
  return profile + name;
}

std::string SaveSlotHeaderPath(int32_t slot) {
  const std::string folder = SaveSlotFolder(slot);
  return folder.empty() ? folder : folder + "last.sav";
}

// Recovers first, so a save whose swap stopped between the two renames is back in its place before
// the look.
bool SaveSlotHasHeader(int32_t slot) {
  RecoverSaveSlots();
  const std::string path = SaveSlotHeaderPath(slot);
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

int32_t CurrentSaveSlotNumber() { return CurrentSaveSlot; }

// Names a file for log lines. A path inside the working slot is shown under the slot it was copied
// from, because that is the save the player knows; other paths come back unchanged.
std::string SavedFileName(const std::string& path) {
  const int32_t copyOf = g_workingCopyOf.load();
  if (copyOf < 0 || copyOf == kWorkingSlot) return path;
  const std::string working = SaveSlotFolder(kWorkingSlot);
  if (working.empty() || path.compare(0, working.size(), working) != 0) return path;
  char workingName[16];
  std::snprintf(workingName, sizeof workingName, "save%3.3d", static_cast<int>(kWorkingSlot));
  return SaveSlotFolder(copyOf) + path.substr(working.size()) + " (read from its working copy in " + workingName + ")";
}

// Must not run while a ".new" folder is being filled, since it deletes such folders. CopySaveSlot
// and SaveNewGame therefore call it before they start staging.
void RecoverSaveSlots() {
  std::error_code ec;
  const fs::path profile = ProfileFolder();
  std::vector<fs::path> entries;
  // The entries are listed first because the loop below removes and renames folders in the one
  // being walked.
  for (fs::directory_iterator it(profile, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  for (const fs::path& p : entries) {
    const std::string name = p.filename().string();
    // "save007.new" has 11 characters: 4 for "save", 3 digits and 4 for the ending. Such a folder
    // never reached its place, so it may be incomplete and is dropped.
    if (name.size() == 11 && name.compare(0, 4, "save") == 0 && name.compare(7, 4, ".new") == 0) {
      fs::remove_all(p, ec);
    } else if (name.size() == 11 && name.compare(0, 4, "save") == 0 && name.compare(7, 4, ".old") == 0) {
      // When the slot folder exists, the swap got through and the old save is surplus. Otherwise
      // it stopped halfway and the old save is the only one, so it goes back.
      const fs::path final = profile / name.substr(0, 7);
      if (fs::exists(final, ec))
        fs::remove_all(p, ec);
      else
        fs::rename(p, final, ec);
    }
  }
}

// Removes the files of the slot in CurrentSaveSlot, so callers set that first. The folders stay,
// and a missing folder counts as success.
bool DeleteSavedGame() {
  const std::string folder = SlotDir(CurrentSaveSlot);
  if (folder.empty()) return false;
  if (CurrentSaveSlot == kWorkingSlot) g_workingCopyOf = -1;
  std::error_code ec;
  std::vector<fs::path> files;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  bool ok = true;
  // The removal stands on the right of &=, so it runs for the remaining files even after one has
  // failed.
  for (const fs::path& f : files) ok &= fs::remove(f, ec) && !ec;
  return ok;
}

// Replaces the target slot as a whole: files that only the target had are gone afterwards. On
// failure the staging folder is removed.
bool CopySaveSlot(int32_t to, int32_t from) {
  RecoverSaveSlots();
  const std::string source = SlotDir(from), target = SlotDir(to);
  if (source.empty() || target.empty() || to == from) return false;
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return false;
  const fs::path staging = target + ".new";
  fs::remove_all(staging, ec);
  if (!CopyTree(source, staging) || !SwapInSlot(to, staging)) {
    fs::remove_all(staging, ec);
    ENGINE_LOG(4, "save slot %d not copied to slot %d", static_cast<int>(from), static_cast<int>(to));
    return false;
  }
  // Set only after the swap, so that SavedFileName does not name a source whose files never
  // arrived.
  if (to == kWorkingSlot) g_workingCopyOf = from;
  return true;
}

// Builds the save from the files of slot `from` overlaid with the running level. The copy carries
// along the dumps of other levels that the slot holds.
bool SaveNewGame(int32_t slot, int32_t from) {
  RecoverSaveSlots();
  const std::string target = SlotDir(slot), source = SlotDir(from);
  if (target.empty() || source.empty() || slot == from) return false;
  std::error_code ec;
  const fs::path staging = target + ".new";
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  bool ok = !ec;
  // A source slot without a folder is no error; the save then starts from an empty folder.
  if (ok && fs::is_directory(source, ec)) ok = CopyTree(source, staging);
  // The running level's dump and files replace the copied ones.
  if (ok) {
    WriteStartupLog("SaveGame Start");
    ok = SaveGame(staging.string() + "/");
    WriteStartupLog(ok ? "SaveGame Ok" : "SaveGame failed");
  }
  if (ok) {
    CaptureSlotHeader();
    const std::vector<uint8_t> header = WriteSlotHeader(CurrentSlotHeader);
    ok = WriteFileReplacing((staging / "last.sav").string(), header.data(), header.size(), nullptr);
  }
  // The screenshot surface holds the picture taken when the menu opened or
  // by the autosave's frame.
  if (ok && MenuBackgroundSurface) {
    const std::string shot = (staging / "scr.dds").string();
    if (FAILED(D3DXSaveSurfaceToFileA(shot.c_str(), D3DXIFF_DDS, MenuBackgroundSurface, nullptr, nullptr)))
      ENGINE_LOG(3, "save screenshot [%s] not written", shot.c_str());
  }
  // The swap comes last, so the slot changes only once the dump and the header are written. A
  // failed screenshot is logged but does not stop it.
  if (ok) ok = SwapInSlot(slot, staging);
  if (!ok) {
    fs::remove_all(staging, ec);
    ENGINE_LOG(4, "game not saved into slot %d; the slot keeps its previous save", static_cast<int>(slot));
  }
  return ok;
}

bool LoadGameHeader(int32_t slot) {
  // The fire key stays blocked while the load runs (the click that chose the
  // load must not fire in the loaded level); LoadGameHeaderRest frees it.
  blockFireKey(true);
  StopMusicAndAmbientStream();
  // Cleared before any check, so a refused load cannot leave an earlier header waiting for
  // LoadGameHeaderRest.
  g_headerPending = false;
  LevelLoadControl.savedGamePending = 0;
  RecoverSaveSlots();
  const std::string path = SaveSlotHeaderPath(slot);
  if (path.empty()) {
    blockFireKey(false);
    return false;
  }
  std::vector<uint8_t> bytes = ReadHeaderFile(path);
  if (bytes.empty()) {
    blockFireKey(false);
    return false;
  }
  // Parsed into a copy, so a refused header leaves CurrentSlotHeader untouched.
  SlotHeader header = CurrentSlotHeader;
  if (!ReadSlotHeaderFirst(bytes, header)) {
    ENGINE_LOG(4, "saved game header [%s] refused: short or level path not terminated",
               SavedFileName(path).c_str());
    blockFireKey(false);
    return false;
  }
  char normal[512] = {};
  if (!header.levelPath[0] || !NormalizeConfinedPath(header.levelPath, normal, sizeof normal) ||
      !FileExists((std::string("levels/") + normal).c_str())) {
    ENGINE_LOG(4, "saved game header [%s] refused: level path outside the levels folder or missing",
               SavedFileName(path).c_str());
    blockFireKey(false);
    return false;
  }
  // Set before the request, so the flag is already up when the level load begins; a refused
  // request takes it down again.
  SavedGameLoading = 1;
  CurrentSlotHeader = header;
  ApplySlotHeaderFirst();
  if (!RequestLevelLoad(normal, 0)) {
    SavedGameLoading = 0;
    blockFireKey(false);
    return false;
  }
  g_pendingHeader = std::move(bytes);
  g_headerPending = true;
  LevelLoadControl.savedGamePending = 1;
  return true;
}

bool GameHeaderRestPending() { return g_headerPending; }

// The second half of LoadGameHeader; false when none is pending or the rest did not read whole.
// What was read is applied in both cases.
bool LoadGameHeaderRest() {
  if (!g_headerPending) return false;
  g_headerPending = false;
  const bool whole = ReadSlotHeaderRest(g_pendingHeader, CurrentSlotHeader);
  g_pendingHeader.clear();
  ApplySlotHeaderRest();
  AutosaveTime = 0.0;
  blockFireKey(false);
  return whole;
}

void MakeAutoSave() {
  const double now = SceneClock.load();
  // An AutosaveTime of 0.0 means that no autosave is waiting, so a request at clock 0 is stored as
  // a tiny positive time.
  AutosaveTime = now > 0.0 ? now : 1e-6;
}

namespace {

void ShowSystemText(int entry) {
  char16_t text[256] = {};
  GetTextLine("txt/system.txt", entry, text, 256);
  ShowHudMessage(text);
}

}  // namespace

// True when a save was tried, even if it failed; the time is cleared beforehand, so a failed save
// is not repeated each frame.
bool CheckAutosave() {
  const bool heldOff = PlayerStateFlags[0] || PlayerStateFlags[1] || MenuState.load() != 0 ||
                       HeroControlBlocked.load() != 0;
  const double now = SceneClock.load();
  if (heldOff) {
    // Each held-off look moves a waiting autosave on: at clock 10.0 it becomes 12.0, so it runs no
    // sooner than 2.0 after the last such look.
    if (AutosaveTime != 0.0) AutosaveTime = now + 2.0;
    return false;
  }
  // These cases leave AutosaveTime alone, so a waiting autosave runs once they have passed.
  if (VideoPlaying.load() || AutosaveTime <= 0.0 || now < AutosaveTime || FrameCounter.load() < 3) return false;
  AutosaveTime = 0.0;
  CurrentSaveSlot = 13;
  // The slot's screenshot "scr.dds" is the screenshot surface, filled with
  // this frame's picture.
  CopyFrameToMenuBackground();
  // The slot is not cleared first: the new save is made beside it and swapped
  // in whole, so a failed or interrupted save leaves the previous autosave.
  WriteStartupLog("SaveNewGame Start");
  SaveMusicPosition();
  SaveAmbientStreamPosition();
  const bool saved = SaveNewGame(kAutoSaveSlot, kWorkingSlot);
  WriteStartupLog(saved ? "SaveNewGame Ok" : "SaveNewGame failed");
  CurrentSaveSlot = kWorkingSlot;
  if (saved) ShowSystemText(15);
  return true;
}

void RunPendingMenuLoad() {
  // The frame does not make the menu (it needs the widget layer first).
  if (!MenuManagerExists()) return;
  MenuManager* menu = GetMenuManager();
  if (!menu->loadRequested) return;
  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  // The copy is made only after the header is accepted. If the copy fails, the requested level
  // still loads, without its saved state.
  if (LoadGameHeader(menu->loadSlot) && !CopySaveSlot(kWorkingSlot, menu->loadSlot))
    WriteStartupLog("CopySaveSlot failed: the level loads without its saved state");
  menu->loadRequested = false;
}

void QuickLoadStep() {
  // Main thread only: whether the key was down at the last look.
  static bool keyWasDown = false;
  const bool down = IsActionKeyDown(25);
  const bool pressed = down && !keyWasDown;
  // Updated before the early returns, so a key pressed during a video and still held does not load
  // when the video ends.
  keyWasDown = down;
  if (VideoPlaying.load() || BenchmarkState.load() != 0 || !pressed) return;
  // Checked before the working slot is emptied, so the key does nothing when there is no quick
  // save.
  if (!SaveSlotHasHeader(kQuickSaveSlot)) return;
  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();
  if (!CopySaveSlot(kWorkingSlot, kQuickSaveSlot) || !LoadGameHeader(kWorkingSlot)) return;
  MenuState = 0;
  AutosaveTime = 0.0;
  ShowSystemText(13);
}
