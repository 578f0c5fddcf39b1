#include "game/Interface.h"

#include <string>

#include "scripts/interface/SIManager.h"
#include "base/files/CheckedArchive.h"
#include "game/Menu.h"
#include "base/files/UserDataFolder.h"
#include "device/FrameClock.h"

uint8_t MapScreenState = 0;
float MenuCursorOffset[2] = {0.0f, 0.0f};

void DrawMapScreen() {}
void DrawHitDirectionMarkers() {}

// The in-game interface has no dialogs yet.
void GameInterface::Update() {}
std::string GameInterface::GetSelectedItemName() const { return std::string(); }
void GameInterface::ClearSelectedItem() {}
void GameInterface::SetHintLine(int) {}
// Until the interface exists no actions are required.
bool GameInterface::AllActionsCompleted() const { return false; }

GameInterface* GetGameInterface() {
  static GameInterface gameInterface;
  return &gameInterface;
}

// The interface keeps no saved state yet: its archive holds only the header.
bool SaveGameInterfaceState(std::ostream& out) {
  boost::archive::binary_oarchive ar(out);
  return bool(out);
}

bool LoadGameInterfaceState(std::istream& in, bool) {
  std::streambuf& buffer = *in.rdbuf();
  CheckedBinaryIArchive ar(buffer, StreamEnd(buffer), ArchiveLimits());
  return true;
}

namespace {
LegacySprite g_sprites[kLegacySpriteCount];
}  // namespace

void SetMenuSprite(int slot, int page, int left, int top, int width, int height) {
  if (slot < 0 || slot >= kLegacySpriteCount) return;
  g_sprites[slot] = LegacySprite{page, left, top, width, height};
}

const LegacySprite* GetLegacySprite(int id) {
  if (id < 0 || id >= kLegacySpriteCount) return nullptr;
  return &g_sprites[id];
}

void SetGlyphRect(int, int, int, int, int) {}
void SetGameCursor(int, int) {}
void IgnoreFirstInterfaceClick() {}
void DrawMouseCursor(int, int) {}

void MenuStateMachine() {
  if (ScripInterfaceManager* manager = GetWidgetManager()) manager->Update(FrameTime.load());
  GetMenuManager()->Update();
}

void ResetMenu() {}

const char* MenuSaveFolderText() {
  static const std::string folder = GetUserDataFolder().empty() ? std::string() : GetUserDataFolder() + "Profile/";
  return folder.c_str();
}

float MenuScreenOffsetX = 0.0f;
float MenuScreenOffsetY = 0.0f;

void UpdatePageScreen() {}
int32_t PageMenuState = 0;
void LoadKeyTokens(const char*) {}
