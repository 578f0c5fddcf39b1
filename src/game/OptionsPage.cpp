/*
 * Runs the options page one frame at a time: OptionsPageStep draws the picture, reads the buttons,
 * rebuilds the controls when the tab changed and steps each used control. InitOptionsPage comes
 * first, as it takes the working copies, saves what Back restores and registers the sprites. A
 * control holds a pointer to the value it edits: video and sound controls point at the live
 * settings, key and mouse controls at copies in g_page that OptionsOk writes back. Both exits call
 * ApplyVideoOptions and then save.
 */
#include "game/OptionsPage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "LUA/LogMgr.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "game/Interface.h"
#include "game/LegacyScreens.h"
#include "game/SpriteMenu.h"
#include "game/TextTables.h"
#include "render/FixedFrame.h"
#include "render/FrameClock.h"
#include "render/PostProcess.h"
#include "render/RenderDevice.h"
#include "render/TextureTables.h"
#include "sound/SoundSets.h"
#include "sound/SoundStreams.h"

namespace {

OptionsPageState g_page;
int32_t g_shadowTargetSize = 256;
// Starts outside the 0..75 range of SetGammaPercent, so the first call finds a difference and sets
// the ramp whatever the percent.
int32_t g_appliedGamma = -1;
// The page's buttons: 10 video tab, 11 sound tab, 12 controls, 13-15 the
// key tabs, 16 OK, 17 back.
MenuButton g_buttons[64];
bool g_buttonsLaidOut = false;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kLightGrey = 0xFFC0C0C0u;
constexpr int kPromptEntry = 324;

float ScaleX() { return ScreenWidth / 1024.0f; }
float ScaleY() { return ScreenHeight * 0.0013020834f; }

bool LeftClicked() { return MouseClickFlags.clicked[0] != 0; }
bool LeftHeld() { return MouseClickFlags.previous[0] != 0; }

std::string Label(int entry) { return BitmapFontText(GetTextLineString("txt/system.txt", entry)); }

// Labels are given in screen pixels; the bitmap font takes the virtual screen.
void DrawLabel(const std::string& text, float x, float y, uint32_t colour) {
  DrawBitmapText(text.c_str(), x / ScaleX(), y / ScaleY(), 1.0f, 1.0f, colour);
}

// The video settings on tab 3 whose change makes the quality level custom.
bool IsVideoSetting(const int32_t* setting) {
  // Addresses are compared, not values. Gamma is not in the list, so moving its slider leaves
  // GraphicsQuality as it was.
  for (const int32_t* s : {&CharacterShadows, &ObjectShadows, &SoftShadows, &ShadowQuality, &DetailTexture, &Mirrors,
                           &SkyProjection, &DrawVegetation, &VegetationAnimation})
    if (s == setting) return true;
  return false;
}

void StepCheckBox(OptionCheckBox& c) {
  const float mx = MouseCursor[0], my = MouseCursor[1];
  if (c.enabled && LeftClicked() && mx >= c.rect[0] && mx <= c.rect[2] && my >= c.rect[1] && my <= c.rect[3]) {
    c.checked = !c.checked;
    PlayMenuSound(c.checked ? 4 : 5);
    if (c.setting) {
      *c.setting = c.checked ? 1 : 0;
      if (IsVideoSetting(c.setting)) MarkVideoOptionChanged();
    }
  }
  DrawLegacySprite(c.checked ? 502 : 501, float(c.rect[0]), float(c.rect[1]), 1, kWhite, ScaleX(), ScaleY());
  DrawLabel(Label(c.label), c.rect[0] + 32.0f * ScaleX(), c.rect[1] + 4.0f * ScaleY(), kWhite);
}

void StepSlider(OptionSlider& s) {
  const float mx = MouseCursor[0], my = MouseCursor[1];
  const bool inRow = my >= s.y && my <= s.y + 24.0f;
  int32_t value = s.value;
  if (s.enabled && inRow && LeftClicked()) {
    if (mx >= s.x && mx <= s.x + 29.0f) --value;
    if (mx >= s.x + 194.0f && mx <= s.x + 224.0f) ++value;
  }
  if (s.enabled && inRow && LeftHeld() && mx >= s.x + 20.0f && mx <= s.x + 184.0f)
    value = SliderValueAt(mx, s.barX, s.maximum);
  // Undoes a step past an end: --value at 0 gives -1, which becomes 0 again and so counts as no
  // change below.
  value = std::clamp(value, 0, std::max(s.maximum, 0));
  // The setting is written only when the slider moves, so a stored value outside 0..maximum, which
  // AddSlider clamps for display, survives until the player changes it.
  if (value != s.value) {
    s.value = value;
    if (s.setting) {
      *s.setting = value;
      if (IsVideoSetting(s.setting)) MarkVideoOptionChanged();
    }
  }
  DrawLegacySprite(503, s.x, s.y, 1, kWhite, ScaleX(), ScaleY());
  // The knob travels 134 pixels: 50 of 100 puts it 67 along. The test avoids dividing by a maximum
  // of 0.
  const float knob = s.maximum > 0 ? float(s.value) / float(s.maximum) * 134.0f : 0.0f;
  DrawLegacySprite(504, s.x + 30.0f + knob, s.y, 1, kWhite, ScaleX(), ScaleY());
  const std::string label = Label(s.label);
  const float width = BitmapTextWidth(label.c_str()) * ScaleX();
  DrawLabel(label, s.x + std::max(0.0f, (220.0f - width) * 0.5f), s.y - 16.0f * ScaleY(), kWhite);
}

// One step of a key field, driven by its timer: 0 is idle, above 1 counts down after the click,
// exactly 1 listens for a key. While it is not 0 the prompt replaces the key's name.
void StepKeyField(OptionKeyField& k) {
  const float mx = MouseCursor[0], my = MouseCursor[1];
  const float factor = FrameFactor.load();
  if (k.timer == 0.0f) {
    const bool over = mx >= k.x1 && mx <= k.x2 && my >= k.y && my <= k.y + k.lineHeight;
    if (over && k.enabled && LeftClicked()) {
      // Only one field may wait at a time, or a single key press would be taken by several.
      for (OptionKeyField& other : g_page.keyFields) {
        other.timer = 0.0f;
        other.colour = kWhite;
      }
      // About a second passes before a key is taken, so the click that
      // chose the field is not taken as its key.
      k.timer = std::max(factor * 30.0f, 1.0f);
      k.colour = kRed;
    } else {
      k.colour = over ? kGreen : kWhite;
    }
  } else if (k.timer > 1.0f) {
    // The floor is 1, not 0, because 0 would mean idle and drop the request. With a factor of 1
    // the timer starts at 30 and reaches 1 after 29 frames; the next frame looks for a key.
    k.timer = std::max(k.timer - factor, 1.0f);
  } else {
    k.timer = 1.0f;
    if (const uint8_t code = FindPressedKeyCode()) {
      PlayMenuSound(1);
      k.timer = 0.0f;
      k.colour = kWhite;
      // A key serves one action. The code is cleared from the whole working copy, slots of other
      // tabs included, before it is stored: if slot 0 held 30 and slot 6 now takes 30, slot 0 ends
      // as 0. Clearing after the store would wipe the new binding too.
      for (uint8_t& slot : g_page.keys)
        if (slot == code) slot = 0;
      if (k.key) *k.key = code;
    }
  }
  const std::string label = Label(k.label);
  float labelX = k.x1;
  if (k.boxed) labelX = k.x1 + std::max(0.0f, (k.x2 - k.x1 - BitmapTextWidth(label.c_str()) * ScaleX()) * 0.5f);
  DrawLabel(label, labelX, k.y, k.colour);
  const std::string value = k.timer != 0.0f
                                ? Label(kPromptEntry)
                                : BitmapFontText(KeyTokenName(k.key ? *k.key : 0));
  const float width = BitmapTextWidth(value.c_str()) * ScaleX();
  DrawLabel(value, std::max(k.x1, k.x2 - width), k.y, kLightGrey);
}

void LayOutButtons() {
  // Tab buttons along the top, OK and Back at the bottom right.
  struct Place {
    int index;
    float y;
    int sprite;
  };
  const Place places[] = {{12, 40.0f, 505}, {10, 80.0f, 506}, {11, 120.0f, 507}, {13, 170.0f, 508},
                          {14, 210.0f, 509}, {15, 250.0f, 510}, {16, 640.0f, 511}, {17, 690.0f, 512}};
  for (const Place& p : places) {
    const int rect[4] = {800, int(p.y), 1000, int(p.y) + 32};
    MenuButton& b = g_buttons[p.index];
    b.Init(rect, 1024.0f, p.y, 1024.0f, 800.0f, p.sprite, p.sprite, false);
    b.speed = 50.0f * b.scaleX;
    b.blend = 1;
  }
  g_buttonsLaidOut = true;
}

bool ButtonClicked(int index) { return g_buttons[index].enabled && LeftClicked() && g_buttons[index].IsMouseOver(); }

// The first free entry of a control table, cleared and marked used; null
// when the table is full.
template <class Control, size_t N>
Control* TakeFree(Control (&table)[N]) {
  // Resets whatever an earlier tab left in the entry. The pointer returned goes into g_page's own
  // table, where ClearOptionsControls frees the entry, so it must not be kept across a tab change.
  for (Control& c : table) {
    if (c.used) continue;
    c = Control{};
    c.used = c.enabled = 1;
    return &c;
  }
  return nullptr;
}

void WriteSettings() {
  SaveConfig(SettingsConfirmed);
  ENGINE_LOG(1, "options page: settings written (music volume %d, sound volume %d, shadow quality %d, mirrors %d, "
                "quality level %d)",
             int(MusicVolume), int(SoundVolume), int(ShadowQuality), int(Mirrors), int(GraphicsQuality));
}

}  // namespace

OptionsPageState& GetOptionsPage() { return g_page; }

int32_t MouseSpeedToSlider(float speed) {
  // Negated so that a NaN also ends at 0. Above 0.5 each position is worth 0.015: a speed of 1.0
  // gives 0.5 / 0.015 = 33.3, so 33, and 2.0 gives 100.
  if (!(speed > 0.5f)) return 0;
  return std::clamp(int32_t(std::lround((speed - 0.5f) / 0.015f)), 0, 100);
}

// Inverts MouseSpeedToSlider up to rounding: a speed of 1.0 sits at 33, which comes back as 0.995.
// Positions 0 and 1 both give 0.515.
float SliderToMouseSpeed(int32_t position) {
  // The settings file keeps speeds above 0.5 up to 2.0 (a loaded value
  // outside becomes 1.0), so the left end is just above 0.5.
  return 0.5f + float(std::clamp(position, 1, 100)) * 0.015f;
}

int32_t SliderValueAt(float cursorX, float barX, int32_t maximum) {
  // The bar's 164 pixels are shared among maximum + 1 values. With maximum 3, 80 pixels along
  // gives 80 * 4 / 164 = 1.95, so 2; the far end at 163 gives 3.98, which rounds to 4 and needs
  // the final clamp to become 3.
  const float along = std::clamp(cursorX - barX, 0.0f, 163.0f);
  return std::clamp(int32_t(std::lround(along * float(maximum + 1) / 164.0f)), 0, std::max(maximum, 0));
}

void BuildGammaRamp(int32_t gamma, D3DGAMMARAMP* ramp) {
  // The exponent keeps the single-precision 0.01 but is formed in double, so
  // Gamma 100 gives the tiny positive exponent (about 2.2e-8), not 0.
  const double g = 1.0 - static_cast<double>(gamma) * static_cast<double>(0.01f);
  const double step = static_cast<double>(1.0f / 255.0f);
  // At percent 0 the exponent is 1 and the ramp is a straight line, about i * 256. At 50 the
  // exponent is about 0.5, and entry 64 rises from about 16384 to about 32700.
  for (int i = 0; i < 256; ++i) {
    double v = std::pow(static_cast<double>(i) * step, g) * 255.0 * 256.0;
    WORD w;
    if (!(v > 0.0))
      w = 0;
    else if (v >= 65535.0)
      w = 65535;
    else
      w = static_cast<WORD>(static_cast<uint32_t>(v));
    ramp->red[i] = ramp->green[i] = ramp->blue[i] = w;
  }
}

void SetGammaPercent(int32_t percent) {
  const int32_t g = std::clamp(percent, 0, 75);
  // Stored before the early return: a slider value of 90 must become 75 even when 75 is already
  // applied, otherwise OptionsPageStep would find Gamma different from the applied percent on
  // every frame.
  Gamma = g;
  if (g == g_appliedGamma) return;
  g_appliedGamma = g;
  D3DGAMMARAMP ramp{};
  BuildGammaRamp(g, &ramp);
  if (IDirect3DDevice9* device = RenderDevice.device) device->SetGammaRamp(0, 0, &ramp);
}

int32_t AppliedGammaPercent() { return g_appliedGamma; }

int32_t OptionsShadowTargetSize() { return g_shadowTargetSize; }

void MarkVideoOptionChanged() { GraphicsQuality = 5; }

void ApplyVideoOptions() {
  // The shadow quality (0..3) picks the square target size; a value out of
  // range (an old file) is brought into it first.
  ShadowQuality = std::clamp(ShadowQuality, 0, 3);
  // Levels 0, 1, 2 and 3 give 64, 128, 256 and 512. The clamp above also rules out a negative
  // shift, which would be undefined.
  g_shadowTargetSize = 64 << ShadowQuality;
  ReleasePageTexture();
  SetGammaPercent(Gamma);
  ApplyGraphicsPreset(static_cast<uint32_t>(GraphicsQuality));
  SetMusicVolume(MusicVolume);
  SetAmbientStreamVolume(MusicVolume);
}

void ClearOptionsControls() {
  for (OptionCheckBox& c : g_page.checkBoxes) c = OptionCheckBox{};
  for (OptionSlider& s : g_page.sliders) s = OptionSlider{};
  for (OptionKeyField& k : g_page.keyFields) k = OptionKeyField{};
}

OptionCheckBox* AddCheckBox(int32_t* setting, float x, float y, float width, float height, int label) {
  OptionCheckBox* c = TakeFree(g_page.checkBoxes);
  if (!c) return nullptr;
  c->setting = setting;
  c->checked = setting && *setting != 0;
  c->rect[0] = int(x * ScaleX());
  c->rect[1] = int(y * ScaleY());
  c->rect[2] = int((x + width) * ScaleX());
  c->rect[3] = int((y + height) * ScaleY());
  c->label = label;
  return c;
}

OptionSlider* AddSlider(int32_t* setting, int32_t maximum, float x, float y, int label) {
  OptionSlider* s = TakeFree(g_page.sliders);
  if (!s) return nullptr;
  s->setting = setting;
  s->maximum = maximum;
  // The value is read once here and not followed later, so the setting must hold its final value
  // before the tab is built.
  s->value = setting ? std::clamp(*setting, 0, std::max(maximum, 0)) : 0;
  s->x = x * ScaleX();
  s->y = y * ScaleY();
  s->barX = s->x + 20.0f;
  s->label = label;
  return s;
}

OptionKeyField* AddKeyField(uint8_t* key, float x1, float y, float x2, int label) {
  OptionKeyField* k = TakeFree(g_page.keyFields);
  if (!k) return nullptr;
  k->key = key;
  k->x1 = x1 * ScaleX();
  k->y = y * ScaleY();
  k->x2 = x2 * ScaleX();
  k->lineHeight = 16.0f * ScaleY();
  k->label = label;
  return k;
}

void BuildOptionsTab(int tab) {
  ClearOptionsControls();
  g_page.tab = g_page.builtTab = tab;
  // Each pair is a slot of the working key copy and its label entry, one row below the other. The
  // six rows of tab 0 sit at 150, 190 and so on to 350.
  auto keys = [](std::initializer_list<std::pair<int, int>> slots, float y, float step) {
    for (const auto& [slot, label] : slots) {
      AddKeyField(&g_page.keys[slot], 55.0f, y, 550.0f, label);
      y += step;
    }
  };
  switch (tab) {
    case 0:
      keys({{0, 101}, {1, 102}, {2, 103}, {3, 104}, {43, 129}, {35, 125}}, 150.0f, 40.0f);
      AddSlider(&g_page.mouseSpeed, 100, 155.0f, 620.0f, 114);
      AddCheckBox(&g_page.mouseInvert, 155.0f, 660.0f, 24.0f, 24.0f, 115);
      break;
    case 1:
      keys({{6, 107}, {7, 108}, {15, 113}, {16, 130}, {17, 131}, {18, 132}, {19, 133}, {20, 134}, {21, 135},
            {22, 136}, {23, 137}, {34, 127}},
           170.0f, 40.0f);
      break;
    case 2:
      keys({{8, 109}, {12, 122}, {24, 216}, {25, 217}, {26, 116}, {27, 117}, {84, 143}, {87, 144}, {85, 145},
            {86, 146}, {44, 142}, {47, 147}, {48, 149}, {50, 141}},
           200.0f, 40.0f);
      break;
    case 3:
      AddCheckBox(&CharacterShadows, 155.0f, 200.0f, 24.0f, 24.0f, 154);
      AddCheckBox(&ObjectShadows, 155.0f, 240.0f, 24.0f, 24.0f, 159);
      AddCheckBox(&SoftShadows, 155.0f, 280.0f, 24.0f, 24.0f, 160);
      // The shadow quality has four levels, 0..3.
      AddSlider(&ShadowQuality, 3, 155.0f, 360.0f, 155);
      AddCheckBox(&DetailTexture, 155.0f, 400.0f, 24.0f, 24.0f, 158);
      AddCheckBox(&Mirrors, 155.0f, 440.0f, 24.0f, 24.0f, 161);
      AddCheckBox(&SkyProjection, 155.0f, 480.0f, 24.0f, 24.0f, 162);
      AddCheckBox(&DrawVegetation, 155.0f, 520.0f, 24.0f, 24.0f, 163);
      AddCheckBox(&VegetationAnimation, 155.0f, 560.0f, 24.0f, 24.0f, 164);
      AddSlider(&Gamma, 100, 155.0f, 640.0f, 157);
      break;
    case 4:
      AddSlider(&SoundVolume, 100, 155.0f, 280.0f, 150);
      AddSlider(&DynamicMusicVolume, 100, 155.0f, 360.0f, 151);
      AddSlider(&MusicVolume, 100, 155.0f, 440.0f, 152);
      AddCheckBox(&MusicOn, 155.0f, 480.0f, 24.0f, 24.0f, 153);
      break;
    default:
      break;
  }
}

void InitOptionsPage() {
  g_page.savedSoundVolume = SoundVolume;
  g_page.savedDynamicMusicVolume = DynamicMusicVolume;
  g_page.savedMusicVolume = MusicVolume;
  g_page.savedMusicOn = MusicOn;
  g_page.savedGamma = Gamma;
  g_page.mouseSpeed = g_page.openMouseSpeed = MouseSpeedToSlider(MouseSpeed);
  g_page.mouseInvert = MouseInvert;
  ClearOptionsControls();
  ApplyVideoOptions();
  int32_t& slot = InterfaceTextureIndices[kLegacySettingsSlot];
  // A texture already in the slot is reused on later openings. After a failed load the slot stays
  // negative, so the next opening tries again.
  if (slot < 0) slot = CreateMdlTexture(kLegacySettingsFile);
  if (slot < 0) ENGINE_LOG(1, "options page: no picture \"%s\"", kLegacySettingsFile);
  SetMenuSprite(500, kLegacySettingsSlot, 0, 0, 1024, 768);
  SetMenuSprite(501, kLegacySettingsSlot, 0, 800, 24, 24);
  SetMenuSprite(502, kLegacySettingsSlot, 32, 800, 24, 24);
  SetMenuSprite(503, kLegacySettingsSlot, 0, 832, 227, 24);
  SetMenuSprite(504, kLegacySettingsSlot, 240, 832, 13, 24);
  // Four regions to a row, 256 apart: sprite 510 is i = 5, at x 256 and y 896.
  for (int i = 0; i < 8; ++i) SetMenuSprite(505 + i, kLegacySettingsSlot, 256 * (i % 4), 864 + 32 * (i / 4), 200, 32);
  LayOutButtons();
  std::memcpy(g_page.keys, ActionKeyTable, sizeof g_page.keys);
  BuildOptionsTab(g_page.tab);
  ENGINE_LOG(1, "options page: open (tab %d)", int(g_page.tab));
}

// Key and mouse edits need no undoing: they exist only in g_page, and the next InitOptionsPage
// overwrites them. Video settings other than the gamma keep their changes and are saved.
void OptionsBack() {
  PlayMenuSound(0);
  SoundVolume = g_page.savedSoundVolume;
  DynamicMusicVolume = g_page.savedDynamicMusicVolume;
  MusicVolume = g_page.savedMusicVolume;
  MusicOn = g_page.savedMusicOn;
  Gamma = g_page.savedGamma;
  // Must follow the restores, so that the ramp and the music volume go back too, and precede
  // WriteSettings, so that the limited ShadowQuality and Gamma are what is saved.
  ApplyVideoOptions();
  WriteSettings();
  MenuState = 1;
}

void OptionsOk() {
  PlayMenuSound(8);
  // An untouched slider keeps the speed as it was (the slider's steps are
  // coarser than the stored speed).
  if (g_page.mouseSpeed != g_page.openMouseSpeed) MouseSpeed = SliderToMouseSpeed(g_page.mouseSpeed);
  MouseInvert = g_page.mouseInvert;
  std::memcpy(ActionKeyTable, g_page.keys, sizeof g_page.keys);
  ApplyVideoOptions();
  WriteSettings();
  MenuState = 1;
}

void OptionsPageStep() {
  if (!g_buttonsLaidOut) LayOutButtons();
  DrawLegacySpriteFullScreen(500, 1);
  const int before = g_page.tab;
  const struct {
    int button, tab;
  } tabs[] = {{13, 0}, {14, 1}, {15, 2}, {10, 3}, {11, 4}, {12, 0}};
  for (const auto& t : tabs) {
    if (ButtonClicked(t.button)) {
      g_page.tab = t.tab;
      PlayMenuSound(6);
    }
  }
  const bool keyTab = g_page.tab <= 2;
  for (int i = 13; i <= 15; ++i) g_buttons[i].slideOut = !keyTab;
  for (MenuButton& b : g_buttons) b.Update();
  // The builtTab test also catches a tab set through GetOptionsPage. Rebuilding ahead of the
  // control loops lets the new tab show in this same frame.
  if (g_page.tab != before || g_page.builtTab != g_page.tab) {
    PlayMenuSound(6);
    BuildOptionsTab(g_page.tab);
    ENGINE_LOG(1, "options page: tab %d", int(g_page.tab));
  }
  for (OptionCheckBox& c : g_page.checkBoxes)
    if (c.used) StepCheckBox(c);
  for (OptionSlider& s : g_page.sliders)
    if (s.used) StepSlider(s);
  for (OptionKeyField& k : g_page.keyFields)
    if (k.used) StepKeyField(k);
  if (g_page.tab == 4) {
    SetMusicVolume(MusicVolume);
    SetAmbientStreamVolume(MusicVolume);
    // The streams start or stop when the music switch changes.
    static int32_t lastMusicOn = -1;
    // The start value of -1 differs from both 0 and 1, so the first frame on the sound tab brings
    // the streams in line with the switch. Being static, it keeps its value between openings.
    if (MusicOn != lastMusicOn) {
      lastMusicOn = MusicOn;
      if (MusicOn == 0) {
        StopMusic();
        StopAmbientStream();
      } else {
        PlayMusic();
        PlayAmbientStream();
      }
    }
  }
  // Tested after the controls have stepped, so a change made in this frame is included. The gamma
  // needs handling only when neither button was clicked, as both exits apply it through
  // ApplyVideoOptions.
  if (ButtonClicked(17)) {
    OptionsBack();
  } else if (ButtonClicked(16)) {
    OptionsOk();
  } else if (Gamma != g_appliedGamma) {
    SetGammaPercent(Gamma);
  }
}
