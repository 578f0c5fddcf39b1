// The older sprite-based screens' routines and the sprite menu's new game.
#include "game/screens/LegacyScreens.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "base/files/FileSystem.h"
#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/Console.h"
#include "core/LevelRequest.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/ScreenDraw.h"
#include "device/TextureTables.h"
#include "game/Interface.h"
#include "game/PlayerController.h"
#include "game/hud/HudMessages.h"
#include "game/menu/OptionsPage.h"
#include "game/menu/SpriteMenu.h"
#include "game/save/SaveSlots.h"
#include "persons/PersonControl.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_tex.h"
#include "platform/win32/process.h"
#include "scene/visibility/ZonePortals.h"
#include "sound/SoundStreams.h"
#include "world/LevelTrigger.h"
#include "world/TriggerActions.h"

int32_t LegacySaveSlot = 0;

namespace legacy_screens {

// Holds one reference, counted in LiveTextureCount while it is not null. Setting and releasing it
// must keep the count in step.
IDirect3DTexture9* Screenshot = nullptr;
// A screenshot file larger than this is refused (a 512 x 512 DXT1 picture
// with its mip chain is well under 1 MB).
constexpr std::streamoff kScreenshotFileLimit = 16 << 20;

void ReleaseScreenshot() {
  if (!Screenshot) return;
  Screenshot->Release();
  Screenshot = nullptr;
  --LiveTextureCount;
}

// Opening at the end makes tellg give the file size, which is checked before memory is reserved
// for it. An empty file, a failed size query (-1) and a file above the limit are all refused.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(ResolveDiskPath(path), std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff size = in.tellg();
  if (size <= 0 || size > kScreenshotFileLimit) {
    ENGINE_LOG(3, "save screenshot %s refused: %lld bytes", path.c_str(), static_cast<long long>(size));
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  // The stream still stands at the end after the size query, so it must go back before reading.
  in.seekg(0);
  return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// One row for the sprite table. The page is an interface texture slot, and the rest is the
// rectangle inside that slot's texture, as position and size.
struct SpriteValues {
  int id, page, x, y, width, height;
};

// For example, sprite 406 is the 180 x 63 area whose top left corner is at (454, 624) in the
// texture of slot 2.
constexpr SpriteValues kMenuSprites[] = {
    {200, 2, 0, 0, 1024, 768},    {201, 2, 0, 788, 1024, 48},  {202, 2, 0, 840, 1024, 48},
    {203, 2, 0, 892, 192, 31},    {204, 2, 0, 928, 192, 31},   {205, 2, 0, 964, 192, 31},
    {402, 3, 0, 0, 512, 384},     {403, 2, 0, 961, 346, 63},   {404, 3, 878, 962, 146, 62},
    {405, 3, 0, 960, 24, 24},     {406, 2, 454, 624, 180, 63}, {407, 2, 634, 624, 168, 63},
};

// These sprites take their picture from slot 14, the one ReleasePageTexture empties.
constexpr SpriteValues kNewGameSprites[] = {
    {500, 14, 0, 0, 512, 316}, {501, 14, 6, 358, 26, 36},   {502, 14, 4, 317, 200, 37},
    {503, 14, 0, 972, 227, 16}, {504, 14, 40, 1008, 13, 16},
};

template <size_t N>
void SetSprites(const SpriteValues (&table)[N]) {
  for (const SpriteValues& s : table) SetMenuSprite(s.id, s.page, s.x, s.y, s.width, s.height);
}

}  // namespace legacy_screens

namespace {
LegacySprite g_legacySprites[kLegacySpriteCount];
LegacyGlyphRect g_legacyGlyphRects[kLegacyGlyphRectCount];
}  // namespace

// Replaces the entry at once, so a later draw of that id uses the new rectangle. Ids outside the
// table are ignored.
void SetMenuSprite(int slot, int page, int left, int top, int width, int height) {
  if (slot < 0 || slot >= kLegacySpriteCount) return;
  g_legacySprites[slot] = LegacySprite{page, left, top, width, height};
}

// The pointer leads into the table itself: a later SetMenuSprite for the same id changes what it
// shows. An id inside the range gives a pointer even if no sprite was set there.
const LegacySprite* GetLegacySprite(int id) {
  if (id < 0 || id >= kLegacySpriteCount) return nullptr;
  return &g_legacySprites[id];
}

// Glyph rectangles keep their right and bottom edges, unlike the sprites, which keep width and
// height.
void SetGlyphRect(int slot, int left, int top, int right, int bottom) {
  if (slot < 0 || slot >= kLegacyGlyphRectCount) return;
  g_legacyGlyphRects[slot] = LegacyGlyphRect{left, top, right, bottom};
}

const LegacyGlyphRect* GetGlyphRect(int id) {
  if (id < 0 || id >= kLegacyGlyphRectCount) return nullptr;
  return &g_legacyGlyphRects[id];
}

void ReleaseLegacySlot(int slot) {
  if (slot < 0 || slot >= kInterfaceTextureCount) return;
  // A negative index marks an empty slot. Storing -1 afterwards keeps a second call from releasing
  // the same texture index again.
  if (InterfaceTextureIndices[slot] >= 0) ReleaseModelTexture(InterfaceTextureIndices[slot]);
  InterfaceTextureIndices[slot] = -1;
}

// Goes from slot to texture index to table entry, checking the range at both steps. The
// placeholder pointer counts as no texture, so callers need only test for null.
IDirect3DTexture9* LegacySlotTexture(int slot) {
  if (slot < 0 || slot >= kInterfaceTextureCount) return nullptr;
  const int32_t index = InterfaceTextureIndices[slot];
  if (index < 0 || index >= kModelTextureTableSize) return nullptr;
  IDirect3DTexture9* texture = ModelTextureTable[index].texture;
  return texture == kTexturePlaceholder ? nullptr : texture;
}

// Position and scale are passed on as given; fitting them to the screen size is the caller's work,
// as DrawBitmapText does.
bool DrawLegacySprite(int id, float x, float y, uint8_t blendKind, uint32_t colour, float scaleX, float scaleY) {
  const LegacySprite* sprite = GetLegacySprite(id);
  if (!sprite) return false;
  IDirect3DTexture9* texture = LegacySlotTexture(sprite->page);
  if (!texture || !RenderDevice.device) return false;
  const int rect[4] = {sprite->x, sprite->y, sprite->width, sprite->height};
  DrawScreenImage(texture, x, y, rect, blendKind, 0, colour, scaleX, scaleY, 0.0f, 0.0f, 0, 0.0f);
  return true;
}

void DrawBitmapText(const char* text, float x, float y, float scaleX, float scaleY, uint32_t colour) {
  if (!text) return;
  const float w = ScreenWidth / 1024.0f;
  // The factor is 1/768. On a 1920 x 1080 screen w is 1.875 and h is 1.40625, so text at (100,
  // 100) starts at pixel (187, 140) after rounding down.
  const float h = ScreenHeight * 0.0013020834f;
  float penX = std::floor(w * x);
  const float penY = std::floor(h * y);
  // Read as unsigned bytes, since characters above 127 could otherwise be negative and end the
  // text. The terminating zero is below 32 and stops the loop, as a line break does.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c >= 32; ++c) {
    // The letter A (65) gives sprite 47; characters 32 to 255 give sprites 14 to 237.
    const int id = (static_cast<int>(*c) - 18) & 0xFF;
    const LegacySprite* sprite = GetLegacySprite(id);
    DrawLegacySprite(id, penX, penY, kBlendAlpha, colour, w * scaleX, h * scaleY);
    // The pen moves by the sprite's table width even when nothing was drawn, so a missing texture
    // leaves the spacing unchanged.
    if (sprite) penX += static_cast<float>(sprite->width) * w * scaleX;
  }
}

int32_t DrawTextureQuad(int slot, float x1, float y1, float x2, float y2) {
  IDirect3DTexture9* texture = LegacySlotTexture(slot);
  IDirect3DDevice9* d = RenderDevice.device;
  if (!texture || !d) return -1;
  D3DSURFACE_DESC desc{};
  if (FAILED(texture->GetLevelDesc(0, &desc))) return -1;
  // A 512 x 512 texture is shown whole, while a 1024 x 512 one is shown down to v = 0.5, half its
  // height.
  const float vMax = desc.Width == desc.Height ? 1.0f : 0.5f;
  const ScreenVertex quad[4] = {
      {x1, y1, 0.0f, 1.0f, 0.0f, 0.0f},
      {x2, y1, 0.0f, 1.0f, 1.0f, 0.0f},
      {x2, y2, 0.0f, 1.0f, 1.0f, vMax},
      {x1, y2, 0.0f, 1.0f, 0.0f, vMax},
  };
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  // Without a pixel shader the texture stage states below decide the colour: the texture's own,
  // with no vertex colour mixed in. The states set here are not put back, so later drawing must
  // set those it depends on.
  d->SetPixelShader(nullptr);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  for (DWORD stage = 1; stage <= 4; ++stage) d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTexture(0, texture);
  // The vertices are already in screen pixels, so no transform applies. The format must match
  // ScreenVertex: four position floats followed by one pair of texture coordinates.
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
  return d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
}

// Lends the pointer without adding a reference; it must not be used after the next
// LoadSaveScreenshot or ReleaseLegacyMenuTextures.
IDirect3DTexture9* SaveScreenshotTexture() { return legacy_screens::Screenshot; }

int32_t LoadSaveScreenshot(int32_t slot) {
  // The old picture goes first, so each early return below leaves no screenshot rather than that
  // of another slot.
  legacy_screens::ReleaseScreenshot();
  LegacySaveSlot = slot;
  // This 0 equals the success code of a load, so a caller that needs the picture should test
  // SaveScreenshotTexture.
  if (!SaveSlotHasHeader(slot)) return 0;
  const std::string path = SaveSlotFolder(slot) + "scr.dds";
  std::vector<uint8_t> bytes;
  if (!legacy_screens::ReadWholeFile(path, bytes)) {
    ENGINE_LOG(3, "save screenshot %s is missing or unreadable", path.c_str());
    return D3DERR_INVALIDCALL;
  }
  if (!RenderDevice.device) return D3DERR_INVALIDCALL;
  IDirect3DTexture9* texture = nullptr;
  // The picture is scaled to 512 x 512 with a single mip level, whatever the file holds. The
  // managed pool lets it survive a device reset.
  const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
      RenderDevice.device, bytes.data(), static_cast<UINT>(bytes.size()), 512, 512, 1, 0, D3DFMT_DXT1,
      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &texture);
  if (FAILED(hr) || !texture) {
    ENGINE_LOG(3, "save screenshot %s does not load (error 0x%08x)", path.c_str(), static_cast<unsigned>(hr));
    // A success code without a texture is turned into an error, so the caller does not take it for
    // a load.
    return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
  }
  legacy_screens::Screenshot = texture;
  ++LiveTextureCount;
  return hr;
}

void ReleasePageTexture() { ReleaseLegacySlot(kLegacyPageSlot); }

void ReleaseLegacyMenuTextures() {
  ReleaseLegacySlot(kLegacyOptionsSlot);
  ReleaseLegacySlot(kLegacyMenuSlot);
  legacy_screens::ReleaseScreenshot();
}

void InitLegacyMenuSprites() {
  ReleaseLegacyMenuTextures();
  InitMainMenuButtons();
  legacy_screens::SetSprites(legacy_screens::kMenuSprites);
}

void PrepareNewGamePage() {
  ReleasePageTexture();
  legacy_screens::SetSprites(legacy_screens::kNewGameSprites);
  // Three check boxes sharing one choice, none ticked.
  ClearOptionsControls();
  NewGameChoice = 0;
  // The boxes stand 33 units apart, at y = 382, 415 and 448, and all point at the same
  // NewGameChoice.
  for (int i = 0; i < 3; ++i)
    AddCheckBox(&NewGameChoice, 420.0f, 382.0f + 33.0f * static_cast<float>(i), 28.0f, 31.0f, 50 + i);
}

void StartNewGame() {
  StopMusic();
  StopAmbientStream();

  ClearLocalFlags();
  ClearGlobalFlags();
  CameraViewShown = 0;
  HeroControlBlocked = 0;
  ClearActiveToolList();

  // Must come before DeleteSavedGame, which empties whichever slot is current; otherwise the files
  // of a slot the player saved could be deleted.
  CurrentSaveSlot = kWorkingSlot;
  DeleteSavedGame();

  GameClock.year = 2002.0f;
  GameClock.month = 9.0f;
  GameClock.day = 29.0f;
  GameClock.hour = 10.0f;
  GameClock.minute = 0.0f;

  MenuState = 0;
  MusicFade.StartFade(1, 0.1f);
  DialogLine.active = 0;
  HudMessageLine.active = 0;
  CurrentLevelName[0] = '\0';

  // The command line switch takes precedence over StartLevelName. With the switch off and no name
  // set, no level is requested, and the rest of the reset still runs.
  if (LoadLevelFromCommandLine)
    RequestLevelLoad(kCommandLineStartLevel, 0);
  else if (!StartLevelName.empty())
    RequestLevelLoad(StartLevelName.c_str(), 0);

  PortalCursor = 0;
  JumpToNextPortal();

  // Milliseconds to minutes: a timer value of 90000 gives 1.5.
  LevelStartMinutes = static_cast<float>(timeGetTime()) / 60000.0f;
  SceneClock = 0.0;
}
