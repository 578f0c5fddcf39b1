// The sprite menu's options page.
#include "game/menu/OptionsPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "base/log/LogMgr.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/DeviceSetup.h"
#include "core/LoopState.h"
#include "core/TextTables.h"
#include "device/FrameClock.h"
#include "device/GammaRamp.h"
#include "device/RenderDevice.h"
#include "device/ScreenDraw.h"
#include "device/TextureTables.h"
#include "game/Interface.h"
#include "game/screens/LegacyScreens.h"
#include "scene/FixedFrame.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"

// Runs the settings page frame by frame on fixed arrays of controls. InitOptionsPage must come
// first: it saves the sound and gamma values, copies keys and mouse settings, and loads the
// picture. BuildOptionsTab then fills the arrays with pointers to the values they edit, and
// OptionsPageStep draws them and writes clicks through those pointers. Keys and mouse settings are
// edited in copies that reach the game only on OK, while sound and video settings change in place,
// and Back restores just the values held in Saved.
OptionsCheckBox OptionsCheckBoxes[kOptionsCheckBoxCount];
OptionsSlider OptionsSliders[kOptionsSliderCount];
OptionsKeyField OptionsKeyFields[kOptionsKeyFieldCount];
MenuButton OptionsPageButtons[kMenuButtonCount];
// Working copy of the first 128 bytes of ActionKeyTable. Key fields point into it, so leaving the
// page by Back simply abandons the edits.
uint8_t OptionsKeyCopy[128] = {};
int32_t OptionsMouseSpeedCopy = 0;
int32_t OptionsMouseInvertCopy = 0;
int32_t OptionsTab = 0;
int32_t NewGameChoice = 0;
// Derived from ShadowQuality by ApplyVideoOptions; 256 matches quality 2.
int32_t OptionsRenderTargetSize = 256;

namespace options_page {

constexpr const char* kSystemTable = "txt/system.txt";
constexpr const char* kKeyTable = "txt/key_tokens.txt";
constexpr int kPromptEntry = 324;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kLightGrey = 0xFFC0C0C0u;
constexpr int kFrameSprite = 500;
constexpr int kCheckClearSprite = 501;
constexpr int kCheckSetSprite = 502;
constexpr int kSliderSprite = 503;
constexpr int kKnobSprite = 504;
// The page buttons' sprites: normal 540 + k, under the mouse 550 + k, for
// buttons 10 + k.
constexpr int kButtonSprite = 540;
constexpr int kButtonHighSprite = 550;
constexpr int kButtonCount = 8;
// The buttons' column on the 1024 x 768 screen, right of every control.
constexpr float kButtonX = 720.0f;
constexpr float kButtonWidth = 256.0f;
constexpr float kButtonHeight = 40.0f;
constexpr float kButtonY[kButtonCount] = {200.0f, 250.0f, 150.0f, 320.0f, 370.0f, 420.0f, 600.0f, 660.0f};
constexpr int32_t kShadowQualityMax = 3;  // the largest render-target size the settings accept

// The values the back button restores.
struct SavedSettings {
  // InitOptionsPage fills these by position, so a change of order here must be made there too.
  int32_t soundVolume = 0, dynamicMusicVolume = 0, musicVolume = 0, musicOn = 0, gamma = 0;
};
SavedSettings Saved;
// -1 lies outside the 0..75 that SetGammaPercent can produce, so the first call sends a ramp
// whatever the setting is.
int32_t LastAppliedGamma = -1;
int32_t PreviousTab = -1;
int32_t OpenedMouseSpeedCopy = 0;

// Pixels per layout unit: 1.25 on a screen 1280 wide. Controls are stored in pixels, so they are
// multiplied by this when added and divided again for text.
float ScaleX() { return ScreenWidth / 1024.0f; }
float ScaleY() { return ScreenHeight / 768.0f; }

bool Clicked() { return MouseClickFlags.clicked[0] != 0; }

// Labels and key names, read once per page opening (the page draws them
// every frame).
std::map<int, std::u16string> SystemTexts;
std::u16string KeyNames[256];
// Kept apart from the names because an empty name is a valid result; testing the string would read
// such an entry anew on every frame.
bool KeyNameRead[256] = {};

const std::u16string& SystemText(int entry) {
  // The returned reference stays good while other entries are added, since a map does not move its
  // nodes. It ends when InitOptionsPage clears the map.
  auto found = SystemTexts.find(entry);
  if (found == SystemTexts.end()) found = SystemTexts.emplace(entry, GetTextLineString(kSystemTable, entry)).first;
  return found->second;
}

const std::u16string& KeyName(uint8_t code) {
  // An 8-bit code cannot run past the 256 entries, so no range check is needed.
  if (!KeyNameRead[code]) {
    KeyNames[code] = GetTextLineString(kKeyTable, code);
    KeyNameRead[code] = true;
  }
  return KeyNames[code];
}

// Text on the 1024 x 768 screen from a screen-pixel position.
void DrawText(const std::u16string& text, float x, float y, uint32_t colour, float width = 0.0f, int align = 0) {
  DrawLegacyMenuText(text.c_str(), x / ScaleX(), y / ScaleY(), colour, width / ScaleX(), align);
}

void SetPageSprites() {
  const int page = kLegacyPageSlot;
  SetMenuSprite(kFrameSprite, page, 0, 0, 1024, 768);
  SetMenuSprite(kCheckClearSprite, page, 0, 768, 24, 24);
  SetMenuSprite(kCheckSetSprite, page, 32, 768, 24, 24);
  SetMenuSprite(kSliderSprite, page, 64, 768, 224, 24);
  SetMenuSprite(kKnobSprite, page, 296, 768, 12, 24);
  for (int k = 0; k < kButtonCount; ++k) {
    // Four buttons to a row. For k = 5 this is column 1, row 1: the normal picture sits at (256,
    // 840) and the lit one at (256, 920).
    const int column = k % 4, row = k / 4;
    SetMenuSprite(kButtonSprite + k, page, 256 * column, 800 + 40 * row, 256, 40);
    SetMenuSprite(kButtonHighSprite + k, page, 256 * column, 880 + 40 * row, 256, 40);
  }
}

void LayOutButtons() {
  // Resets the whole array first, so buttons the loop below does not lay out keep their default
  // state.
  for (MenuButton& b : OptionsPageButtons) b = MenuButton();
  for (int k = 0; k < kButtonCount; ++k) {
    const float y = kButtonY[k];
    // The rectangle is in 1024 x 768 layout units; no screen scale is applied here, unlike for the
    // controls.
    const int32_t rect[4] = {static_cast<int32_t>(kButtonX), static_cast<int32_t>(y),
                             static_cast<int32_t>(kButtonX + kButtonWidth), static_cast<int32_t>(y + kButtonHeight)};
    MenuButton& b = OptionsPageButtons[kOptionsButtonVideo + k];
    b.Init(rect, 1024.0f, y, 1024.0f, kButtonX, kButtonSprite + k, kButtonHighSprite + k, false);
    b.speed = 50.0f * b.scaleX;
    b.blend = kBlendAlpha;
  }
}

bool ButtonClicked(int index) { return Clicked() && OptionsPageButtons[index].IsMouseOver(); }

void SetGammaRampOf(int32_t percent) {
  BuildGammaRamp(percent, &GammaRamp);
  if (RenderDevice.device) RenderDevice.device->SetGammaRamp(0, 0, &GammaRamp);
  // Noted even when there is no device, so the same percentage is not sent again later by
  // SetGammaPercent.
  LastAppliedGamma = percent;
}

void ApplySound() {
  SetMusicVolume(MusicVolume);
  SetAmbientStreamVolume(MusicVolume);
}

void RunCheckBox(OptionsCheckBox& box) {
  const float cx = MouseCursor[0], cy = MouseCursor[1];
  if (box.enabled && Clicked() && cx >= box.rect[0] && cx <= box.rect[2] && cy >= box.rect[1] &&
      cy <= box.rect[3]) {
    box.checked = box.checked ? 0 : 1;
    PlayMenuSound(box.checked ? 4 : 5);
    // Written only on a click. A setting of 2, say, shows as checked but keeps its 2 until the box
    // is clicked, whereas sliders write back on every frame.
    if (box.setting) *box.setting = box.checked;
    ENGINE_LOG(2, "menu: option %d set to %d", box.label, box.checked);
  }
  const float x = static_cast<float>(box.rect[0]), y = static_cast<float>(box.rect[1]);
  DrawLegacySprite(box.checked ? kCheckSetSprite : kCheckClearSprite, x, y, kBlendAlpha, kWhite, ScaleX(), ScaleY());
  DrawText(SystemText(box.label), x + 32.0f * ScaleX(), y + 4.0f * ScaleY(), kWhite);
}

void RunSlider(OptionsSlider& s) {
  const float cx = MouseCursor[0], cy = MouseCursor[1];
  const bool inRow = cy >= s.y && cy <= s.y + 24.0f;
  const int32_t before = s.value;
  if (s.enabled && inRow) {
    // The two end boxes move the value by one per click; the clamp below catches a step past
    // either end.
    if (Clicked() && cx >= s.x && cx <= s.x + 29.0f) --s.value;
    if (Clicked() && cx >= s.x + 194.0f && cx <= s.x + 224.0f) ++s.value;
    // Held over the bar: the value follows the cursor.
    if (MouseClickFlags.previous[0] && cx >= s.barX && cx <= s.x + 184.0f) {
      // The bar is divided into maximum + 1 parts. With a maximum of 100, 41 pixels along gives
      // 25.25 and so 25, and the capped 163 gives 100. With a maximum of 3 the same 163 rounds to
      // 4, which the clamp brings back to 3.
      const float along = std::min(cx - s.barX, 163.0f);
      s.value = static_cast<int32_t>(std::lround(along * static_cast<float>(s.maximum + 1) / 164.0f));
    }
  }
  // The inner max keeps the upper bound from falling below 0, for which std::clamp is undefined.
  // This runs on every pass, so a setting out of range is corrected as soon as its slider is
  // shown.
  s.value = std::clamp(s.value, 0, std::max(s.maximum, 0));
  if (s.setting) *s.setting = s.value;
  if (s.value != before) ENGINE_LOG(2, "menu: option %d set to %d", s.label, s.value);
  // The slider's boxes and knob travel are screen pixels at any screen
  // size: its pictures are drawn unscaled so that they match.
  DrawLegacySprite(kSliderSprite, s.x, s.y, kBlendAlpha, kWhite, 1.0f, 1.0f);
  // The knob starts 30 pixels in and travels 134: 50 of 100 puts it at s.x + 97. A maximum of 0
  // would divide by zero, so the knob then stays at the start.
  const float knob = s.maximum > 0 ? static_cast<float>(s.value) / static_cast<float>(s.maximum) * 134.0f : 0.0f;
  DrawLegacySprite(kKnobSprite, s.x + 30.0f + knob, s.y, kBlendAlpha, kWhite, 1.0f, 1.0f);
  DrawText(SystemText(s.label), s.x, s.y - 16.0f * ScaleY(), kWhite, 220.0f, 1);
}

// The timer holds the state: 0 is idle, above 1 is the pause after a click, and exactly 1 waits
// for a key. The exact comparisons work because 0 and 1 are assigned as such and never merely
// approached.
void RunKeyField(OptionsKeyField& f) {
  const float cx = MouseCursor[0], cy = MouseCursor[1];
  if (f.timer == 0.0f) {
    const bool over = f.enabled && cx >= f.x1 && cx <= f.x2 && cy >= f.y && cy <= f.y + f.lineHeight;
    f.colour = over ? kGreen : kWhite;
    if (over && Clicked()) {
      // Cancels a field that is already waiting, so one key press cannot be taken by two fields.
      for (OptionsKeyField& other : OptionsKeyFields) other.timer = 0.0f;
      // About one second before a key is taken, so the click itself is not.
      f.timer = std::max(FrameFactor.load() * 30.0f, 1.0f);
      f.colour = kRed;
    }
  } else if (f.timer > 1.0f) {
    // The floor of 1 makes the countdown land exactly on the waiting state instead of passing it
    // and reaching 0, which would mean idle.
    f.timer = std::max(f.timer - FrameFactor.load(), 1.0f);
  } else {
    f.timer = 1.0f;
    // A code of 0 means no key is down; the field goes on waiting.
    if (const uint8_t code = FindPressedKeyCode()) {
      PlayMenuSound(1);
      f.timer = 0.0f;
      f.colour = kWhite;
      // Clears the code from every other action, including those on other tabs, so that it is
      // bound once. This must precede the assignment below, which it would otherwise undo.
      for (uint8_t& k : OptionsKeyCopy)
        if (k == code) k = 0;
      if (f.key) *f.key = code;
    }
  }
  const std::u16string& label = SystemText(f.label);
  if (f.boxed)
    DrawText(label, f.x1, f.y, f.colour, f.x2 - f.x1, 1);
  else
    DrawText(label, f.x1, f.y, f.colour);
  // The prompt appears only once a key can be taken. During the pause the old key name stays
  // visible while the label is red.
  const std::u16string value =
      f.timer != 0.0f && f.timer <= 1.0f ? SystemText(kPromptEntry) : (f.key ? KeyName(*f.key) : std::u16string());
  DrawText(value, f.x1, f.y, kLightGrey, f.x2 - f.x1, 2);
}

void RunControls() {
  for (OptionsCheckBox& box : OptionsCheckBoxes)
    if (box.used) RunCheckBox(box);
  for (OptionsSlider& s : OptionsSliders)
    if (s.used) RunSlider(s);
  for (OptionsKeyField& f : OptionsKeyFields)
    if (f.used) RunKeyField(f);
}

// The slot is an index into OptionsKeyCopy and must stay below 128; the label is an entry of the
// system text table.
struct KeyRow {
  int slot;
  int label;
};

void AddKeyColumn(const KeyRow* rows, size_t count, float top) {
  // Rows are 40 units apart, so 14 rows from 200 put the last at 720. The return value is not
  // looked at, so a tab may have no more rows than kOptionsKeyFieldCount.
  for (size_t i = 0; i < count; ++i)
    AddKeyField(&OptionsKeyCopy[rows[i].slot], 55.0f, top + 40.0f * static_cast<float>(i), 550.0f, rows[i].label);
}

}  // namespace options_page

float MouseSpeedFromSlider(int32_t value) {
  // Maps 0, 50 and 100 to about 0.51, 1.005 and 1.5.
  return 0.51f + static_cast<float>(std::clamp(value, 0, 100)) * 0.0099f;
}

int32_t MouseSliderFromSpeed(float speed) {
  if (!(speed == speed)) return 50;  // not a number
  // Rounds to the nearest step, so the way back is not exact: a speed of 1.0 gives 49, which
  // stands for about 0.995. The OK button therefore writes the speed only if the slider moved.
  return std::clamp(static_cast<int32_t>(std::lround((speed - 0.51f) / 0.0099f)), 0, 100);
}

// Drops the controls and their pointers, not the settings behind them. A key field that was
// waiting for a key is cancelled with them.
void ClearOptionsControls() {
  for (OptionsCheckBox& b : OptionsCheckBoxes) b = OptionsCheckBox();
  for (OptionsSlider& s : OptionsSliders) s = OptionsSlider();
  for (OptionsKeyField& f : OptionsKeyFields) f = OptionsKeyField();
}

// Takes the first free entry and returns its index, or -1 for a null setting or a full array. The
// pointer is kept and written through later, so the setting must outlive the control. Pixel
// positions are fixed here and follow a new screen size only when the tab is rebuilt.
int AddCheckBox(int32_t* setting, float x, float y, float width, float height, int32_t label) {
  if (!setting) return -1;
  for (int i = 0; i < kOptionsCheckBoxCount; ++i) {
    OptionsCheckBox& b = OptionsCheckBoxes[i];
    if (b.used) continue;
    const float sx = options_page::ScaleX(), sy = options_page::ScaleY();
    b = OptionsCheckBox();
    b.used = 1;
    b.enabled = 1;
    b.setting = setting;
    b.checked = *setting != 0 ? 1 : 0;
    b.rect[0] = static_cast<int32_t>(x * sx);
    b.rect[1] = static_cast<int32_t>(y * sy);
    b.rect[2] = static_cast<int32_t>((x + width) * sx);
    b.rect[3] = static_cast<int32_t>((y + height) * sy);
    b.label = label;
    return i;
  }
  return -1;
}

int AddSlider(int32_t* setting, int32_t maximum, float x, float y, int32_t label) {
  if (!setting) return -1;
  for (int i = 0; i < kOptionsSliderCount; ++i) {
    OptionsSlider& s = OptionsSliders[i];
    if (s.used) continue;
    s = OptionsSlider();
    s.used = 1;
    s.enabled = 1;
    s.maximum = maximum;
    s.setting = setting;
    // Taken as it is; a value out of range is clamped, and written back, when RunSlider first
    // runs.
    s.value = *setting;
    s.x = x * options_page::ScaleX();
    s.y = y * options_page::ScaleY();
    // Added after scaling: distances inside a slider are plain pixels, as in RunSlider.
    s.barX = s.x + 20.0f;
    s.label = label;
    return i;
  }
  return -1;
}

int AddKeyField(uint8_t* key, float x1, float y, float x2, int32_t label) {
  if (!key) return -1;
  for (int i = 0; i < kOptionsKeyFieldCount; ++i) {
    OptionsKeyField& f = OptionsKeyFields[i];
    if (f.used) continue;
    f = OptionsKeyField();
    f.used = 1;
    f.enabled = 1;
    f.key = key;
    f.x1 = x1 * options_page::ScaleX();
    f.x2 = x2 * options_page::ScaleX();
    f.y = y * options_page::ScaleY();
    f.lineHeight = 16.0f * options_page::ScaleY();
    f.label = label;
    return i;
  }
  return -1;
}

void BuildOptionsTab(int tab) {
  using namespace options_page;
  // Emptying the arrays first gives the new tab all entries; a tab number without a case leaves
  // the page without controls.
  ClearOptionsControls();
  ENGINE_LOG(2, "menu: options tab %d shown", tab);
  switch (tab) {
    case 0: {
      // Rows appear in the order listed, not by slot number.
      static constexpr KeyRow rows[] = {{0, 101}, {1, 102}, {2, 103}, {3, 104}, {43, 129}, {35, 125}};
      AddKeyColumn(rows, std::size(rows), 150.0f);
      // Mouse speed and inversion edit the copies, unlike the video and sound tabs, whose controls
      // point at the live settings.
      AddSlider(&OptionsMouseSpeedCopy, 100, 155.0f, 620.0f, 114);
      AddCheckBox(&OptionsMouseInvertCopy, 155.0f, 660.0f, 24.0f, 24.0f, 115);
      break;
    }
    case 1: {
      static constexpr KeyRow rows[] = {{6, 107},  {7, 108},  {15, 113}, {16, 130}, {17, 131}, {18, 132},
                                        {19, 133}, {20, 134}, {21, 135}, {22, 136}, {23, 137}, {34, 127}};
      AddKeyColumn(rows, std::size(rows), 170.0f);
      break;
    }
    case 2: {
      static constexpr KeyRow rows[] = {{8, 109},  {12, 122}, {24, 216}, {25, 217}, {26, 116},
                                        {27, 117}, {84, 143}, {87, 144}, {85, 145}, {86, 146},
                                        {44, 142}, {47, 147}, {48, 149}, {50, 141}};
      AddKeyColumn(rows, std::size(rows), 200.0f);
      break;
    }
    case kOptionsTabVideo: {
      struct Row {
        int32_t* setting;
        int label;
        float y;
      };
      const Row before[] = {{&CharacterShadows, 154, 200.0f}, {&ObjectShadows, 159, 240.0f}, {&SoftShadows, 160, 280.0f}};
      for (const Row& r : before) AddCheckBox(r.setting, 155.0f, r.y, 24.0f, 24.0f, r.label);
      // The render-target size: the settings accept shadow qualities 0..3.
      ShadowQuality = std::clamp(ShadowQuality, 0, kShadowQualityMax);
      AddSlider(&ShadowQuality, kShadowQualityMax, 155.0f, 360.0f, 155);
      const Row after[] = {{&DetailTexture, 158, 400.0f},       {&Mirrors, 161, 440.0f},
                           {&SkyProjection, 162, 480.0f},       {&DrawVegetation, 163, 520.0f},
                           {&VegetationAnimation, 164, 560.0f}};
      for (const Row& r : after) AddCheckBox(r.setting, 155.0f, r.y, 24.0f, 24.0f, r.label);
      AddSlider(&Gamma, 100, 155.0f, 640.0f, 157);
      break;
    }
    case kOptionsTabSound:
      AddSlider(&SoundVolume, 100, 155.0f, 280.0f, 150);
      AddSlider(&DynamicMusicVolume, 100, 155.0f, 360.0f, 151);
      AddSlider(&MusicVolume, 100, 155.0f, 440.0f, 152);
      AddCheckBox(&MusicOn, 155.0f, 480.0f, 24.0f, 24.0f, 153);
      break;
    default:
      break;
  }
}

void ApplyVideoOptions() {
  using namespace options_page;
  // 1. The shadow quality selects the square render target's size; a value
  // outside 0..3 is brought back into it.
  ShadowQuality = std::clamp(ShadowQuality, 0, kShadowQualityMax);
  // Gives 64, 128, 256 or 512 for qualities 0 to 3. The clamp must come first, as a negative shift
  // count is undefined.
  OptionsRenderTargetSize = 64 << ShadowQuality;
  const DWORD size = static_cast<DWORD>(OptionsRenderTargetSize);
  ShadowViewport = D3DVIEWPORT9{0, 0, size, size, 0.0f, 1.0f};
  // 2. The settings picture.
  ReleasePageTexture();
  // 3-4. Gamma and music volume.
  SetGammaPercent(Gamma);
  ApplySound();
}

void SetGammaPercent(int32_t percent) {
  // The slider reaches 100 but the ramp stops at 75. With the slider at 90, RunControls writes 90
  // to Gamma on each frame and this puts it back to 75; the ramp is sent only when the clamped
  // value differs from the last one applied.
  const int32_t g = std::clamp(percent, 0, 75);
  Gamma = g;
  if (g != options_page::LastAppliedGamma) options_page::SetGammaRampOf(g);
}

void InitOptionsPage() {
  using namespace options_page;
  // Must be taken before ApplyVideoOptions, which may clamp Gamma.
  Saved = SavedSettings{SoundVolume, DynamicMusicVolume, MusicVolume, MusicOn, Gamma};
  OptionsMouseSpeedCopy = MouseSliderFromSpeed(MouseSpeed);
  OpenedMouseSpeedCopy = OptionsMouseSpeedCopy;
  OptionsMouseInvertCopy = MouseInvert;
  ClearOptionsControls();
  // Has to run before the page picture is loaded below, because it releases the page texture.
  ApplyVideoOptions();
  for (bool& read : KeyNameRead) read = false;
  SystemTexts.clear();
  InterfaceTextureIndices[kLegacyPageSlot] = CreateMdlTexture("textures/Interface/settings.dds");
  if (InterfaceTextureIndices[kLegacyPageSlot] < 0)
    ENGINE_LOG(3, "options page: textures/Interface/settings.dds does not load");
  SetPageSprites();
  LayOutButtons();
  // Copies 128 bytes, the size of the working copy, so ActionKeyTable must be at least that large
  // here and on OK.
  std::memcpy(OptionsKeyCopy, ActionKeyTable, sizeof OptionsKeyCopy);
  // The tab from the last opening is kept, brought into range before it selects a case.
  OptionsTab = std::clamp(OptionsTab, 0, kOptionsTabSound);
  BuildOptionsTab(OptionsTab);
  // Marks the tab as already built, so the first OptionsPageStep does not build it again.
  PreviousTab = OptionsTab;
}

void OptionsPageStep() {
  using namespace options_page;
  // 1. The page frame.
  DrawLegacySprite(kFrameSprite, 0.0f, 0.0f, kBlendOpaque, kWhite, ScaleX(), ScaleY());
  // 2. Tab buttons.
  struct TabButton {
    int button, tab;
  };
  // Two buttons lead to tab 0: the first key button, and the controls button, which stays usable
  // on the video and sound tabs where the key buttons are skipped.
  constexpr TabButton tabs[] = {{kOptionsButtonKeys, 0}, {kOptionsButtonKeys + 1, 1}, {kOptionsButtonKeys + 2, 2},
                                {kOptionsButtonVideo, kOptionsTabVideo}, {kOptionsButtonSound, kOptionsTabSound},
                                {kOptionsButtonControls, 0}};
  for (const TabButton& t : tabs) {
    // The key tabs' buttons are hidden (slid out) away from the key tabs.
    const bool keyTabButton = t.button >= kOptionsButtonKeys && t.button < kOptionsButtonKeys + 3;
    if (keyTabButton && OptionsTab > 2) continue;
    if (ButtonClicked(t.button)) {
      OptionsTab = t.tab;
      PlayMenuSound(6);
    }
  }
  for (int k = 0; k < 3; ++k) OptionsPageButtons[kOptionsButtonKeys + k].slideOut = OptionsTab > 2 ? 1 : 0;
  // 3. The buttons, lit under the mouse.
  for (MenuButton& b : OptionsPageButtons) {
    b.highlighted = b.IsMouseOver() ? 1 : 0;
    b.Update();
  }
  // 4. A new tab.
  if (OptionsTab != PreviousTab) {
    PlayMenuSound(6);
    BuildOptionsTab(OptionsTab);
    PreviousTab = OptionsTab;
  }
  // 5. The controls; the sound tab's take effect at once.
  RunControls();
  if (OptionsTab == kOptionsTabSound) {
    // Repeated on every frame while the sound tab is shown, not only after a change.
    ApplySound();
    if (MusicOn == 0) {
      StopMusic();
      StopAmbientStream();
    } else {
      PlayMusic();
      PlayAmbientStream();
    }
  }
  // 6. Back, OK, or the gamma as the slider has it.
  if (ButtonClicked(kOptionsButtonBack)) {
    PlayMenuSound(0);
    // Restored before ApplyVideoOptions, which then sends the old gamma and music volume. Keys and
    // mouse settings need no restoring, as only their copies were edited.
    SoundVolume = Saved.soundVolume;
    DynamicMusicVolume = Saved.dynamicMusicVolume;
    MusicVolume = Saved.musicVolume;
    MusicOn = Saved.musicOn;
    Gamma = Saved.gamma;
    ApplyVideoOptions();
    // The video settings changed here stay: keep them for the next start.
    SaveConfig(0);
    MenuState = 1;
    ENGINE_LOG(2, "menu: options dropped");
  } else if (ButtonClicked(kOptionsButtonOk)) {
    PlayMenuSound(8);
    // A speed the slider cannot show (set elsewhere) stays unless the slider moved.
    if (OptionsMouseSpeedCopy != OpenedMouseSpeedCopy) MouseSpeed = MouseSpeedFromSlider(OptionsMouseSpeedCopy);
    MouseInvert = OptionsMouseInvertCopy;
    std::memcpy(ActionKeyTable, OptionsKeyCopy, sizeof OptionsKeyCopy);
    // Runs before SaveConfig so that the shadow quality and gamma are written in their clamped
    // form.
    ApplyVideoOptions();
    SaveConfig(0);
    MenuState = 1;
    ENGINE_LOG(2, "menu: options applied, mouse speed %.4f", static_cast<double>(MouseSpeed));
  } else if (Gamma != LastAppliedGamma) {
    SetGammaPercent(Gamma);
  }
}
