// The graphics settings dialog: its template (resource 126), its procedure
// and the Run calls of the three set-up dialogs.
#include "app/SettingsDialogProc.h"

#include <cstdio>
#include <cstring>

#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/DeviceSetup.h"
#include "core/LevelRequest.h"
#include "base/files/ResourceManager.h"
#include "core/SettingsDialogTools.h"
#include "core/TextTables.h"
#include "device/RenderDevice.h"
#include "device/SettingsDialogRender.h"
#include "world/LevelMapFile.h"
#include "world/TriggerActions.h"

uint8_t SettingsDialogCancelled = 0;
uint8_t ShadowCapabilityFlag = 1;
float ShadowMapSize = 256.0f;

namespace {

// The settings dialog as the program's resources give it: 344 x 218 units,
// no caption text. Controls in template order.
const DialogControlTemplate kSettingsControls[] = {
    {1081, DLGC_STATIC, "Konfiguracja grafiki", 26, 7, 123, 8, 0},
    {1, DLGC_BUTTON, "OK", 144, 190, 42, 14, 0},
    {1031, DLGC_COMBOBOX, "", 7, 23, 51, 96, 0},
    {1082, DLGC_STATIC, "Resolution", 10, 14, 34, 8, 0},
    {1086, DLGC_STATIC, "Texture filtering", 105, 65, 72, 8, 0},
    {1033, DLGC_COMBOBOX, "", 7, 63, 95, 69, 0},
    {1038, DLGC_COMBOBOX, "", 7, 78, 95, 84, 0},
    {1045, DLGC_TRACKBAR, "Slider1", 0, 157, 337, 24, 0},
    {1084, DLGC_STATIC, "Korekcja gamma", 144, 148, 109, 8, 0},
    {1092, DLGC_GROUPBOX, "Konfiguracja dzwieku", 193, 7, 137, 39, 0},
    {1051, DLGC_CHECKBOX, "Dzwiek WL.", 198, 16, 113, 10, 0},
    {1055, DLGC_CHECKBOX, "Akceleracja sprzetowa", 198, 28, 117, 10, 0},
    {1066, DLGC_COMBOBOX, "", 65, 22, 26, 96, 0},
    {-1, DLGC_STATIC, "Frequency", 58, 14, 34, 8, 0},
    {1076, DLGC_BUTTON, "Cancel", 294, 190, 44, 14, 0},
    {1080, DLGC_CHECKBOX, "\xD0\x9E\xD0\xBA\xD0\xBE\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB9 \xD1\x80\xD0\xB5\xD0\xB6\xD0\xB8\xD0\xBC",
     7, 106, 99, 10, 0},  // "Оконный режим"
    {1098, DLGC_CHECKBOX, "Enable Video", 7, 119, 106, 10, 0},
    {1077, DLGC_COMBOBOX, "", 250, 125, 88, 65, DLGC_HIDDEN},
    {1046, DLGC_BUTTON, "Uruchom tester", 169, 124, 74, 14, DLGC_HIDDEN},
    {1088, DLGC_STATIC, "Texture quality", 105, 80, 82, 8, 0},
    {1101, DLGC_CHECKBOX, "Load from archive", 7, 133, 73, 10, DLGC_HIDDEN},
    {1089, DLGC_STATIC, "graphics quality", 105, 51, 69, 8, 0},
    {1035, DLGC_COMBOBOX, "", 7, 48, 95, 89, 0},
    {-1, DLGC_STATIC, "Antialiasing", 207, 67, 36, 8, 0},
    {1044, DLGC_COMBOBOX, "", 246, 64, 60, 89, 0},
};
// The control count comes from the array itself, so a control can be added above without touching
// this line. The last two numbers match the ids of the OK button (1) and the Cancel button (1076).
const DialogTemplate kSettingsTemplate = {
    "", 344, 218, kSettingsControls, static_cast<int>(sizeof kSettingsControls / sizeof kSettingsControls[0]),
    1, 1076};

// Text-table entries of "txt/init.txt" and the controls they label, in the
// order they are set (1099 ends with entry 40, 1089 with entry 43).
const struct {
  int entry;
  int control;
} kTexts[] = {{0, 1046},  {1, 1081},  {2, 1082},  {3, -1},    {4, 1002},  {5, 1012},  {7, 1047},
              {8, 1027},  {9, 1035},  {10, 1043}, {11, 1053}, {12, 1036}, {13, 1037}, {14, 1099},
              {15, 1075}, {16, 1074}, {17, 1041}, {18, 1084}, {19, 1085}, {20, 1086}, {21, 1087},
              {22, 1088}, {23, 1089}, {24, 1090}, {25, 1091}, {26, 1092}, {27, 1051}, {28, 1055},
              {29, 1052}, {30, 1056}, {31, 1093}, {32, 1094}, {33, 1095}, {34, 1080}, {36, 1078},
              {37, 1079}, {39, 1098}, {40, 1099}, {38, 1097}, {35, 1096}, {41, 1100}, {42, 1083},
              {43, 1089}};

// The static text that titles the dialog.
constexpr int kTitleControl = 1081;

// Combo boxes whose selection goes straight into a setting (WM_COMMAND).
struct ComboField {
  int control;
  // Receives the raw list index, not the text or the value behind it, and -1 when the list has no
  // selection.
  int32_t* field;
};
// The meaning of a stored index is the item order InitDialog fills in, so reordering a list there
// changes what an already saved setting selects. Rows whose control the template lacks, such as
// 1032 or 1034, do nothing, because Command looks for the control before it stores.
const ComboField kComboFields[] = {
    {1031, &ResolutionIndex},  {1032, &DrawDistance},        {1033, &TextureFiltering},
    {1034, &AnisotropyLevel},  {1038, &TextureQuality},      {1039, &LightMapQuality},
    {1040, &BumpMapQuality},   {1053, &Virtualization3D},    {1062, &SaveSlot},
    {1066, &RefreshRateIndex}, {1068, &PixelShaderVersion},  {1069, &VertexShaderVersion},
};

// Direct3D packs a shader version with the minor number in the low byte and the major number in
// the next one; the upper 16 bits only mark the shader kind and are ignored. The major number
// decides first: 0xFFFF0200 is 2.0 and passes for 1.4 although its minor number 0 is below 4.
bool VersionAtLeast(DWORD version, unsigned major, unsigned minor) {
  return ((version >> 8) & 0xFF) > major || (((version >> 8) & 0xFF) == major && (version & 0xFF) >= minor);
}

// Compares the window class as well as the id, so a control of another kind that carries the same
// id is not read by mistake. The comparison is case-sensitive.
bool HasControl(HWND dialog, int id, const char* className) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return false;
  char name[32];
  GetClassNameA(control, name, sizeof name);
  return std::strcmp(name, className) == 0;
}

bool IsCheckBox(HWND dialog, int id) { return GetDlgItemButtonStyle(dialog, id) == BS_AUTOCHECKBOX; }

// Gives 1 for a checked box only. A missing control answers 0 just as an unchecked one does, so
// code that must keep the old setting has to test IsCheckBox first, as StoreCheck does.
int CheckState(HWND dialog, int id) {
  return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED) ? 1 : 0;
}

void SetCheck(HWND dialog, int id, int value) {
  SendDlgItemMessageA(dialog, id, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Returns -1 (CB_ERR) when nothing is selected. A missing control would give 0, which looks like
// the first item, so Command tests GetDlgItem before it trusts the result.
int Selection(HWND dialog, int id) {
  return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

// Appends the first count entries and then selects one. Nothing is cleared first, so a second call
// for the same list would double its items. With a count of 0 the list stays empty.
void FillList(HWND dialog, int id, const char* const* entries, int count, int selection) {
  for (int i = 0; i < count; ++i)
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i]));
  // Going through intptr_t keeps a selection of -1 negative at pointer width, and that value
  // clears the selection. An index past the end of the list also leaves nothing selected.
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(selection)), 0);
}

void Enable(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

// A check box's state into a setting, only when the template has that check
// box: a missing control leaves the setting as it is.
template <typename T>
void StoreCheck(HWND dialog, int id, T& field) {
  if (IsCheckBox(dialog, id)) field = static_cast<T>(CheckState(dialog, id));
}
// Atomic settings need their own overload because an atomic cannot be assigned from another
// atomic, which is what the general version would try. Being more specialised, this one is picked
// for them automatically.
template <typename T>
void StoreCheck(HWND dialog, int id, std::atomic<T>& field) {
  if (IsCheckBox(dialog, id)) field.store(static_cast<T>(CheckState(dialog, id)));
}

// Items of the anisotropy list for a maximum anisotropy: the powers of two
// from 1 up to the maximum (at least "1", at most "256").
int AnisotropyEntries(DWORD maxAnisotropy) {
  // For a maximum of 16 the loop counts 2, 4, 8 and 16 on top of the first item, which gives 5. A
  // maximum of 0 or 1 gives 1, and 256 or more gives 9, the length of kAnisotropy in InitDialog,
  // so FillList cannot read past that array.
  int n = 1;
  for (DWORD level = 2; level <= 256 && level <= maxAnisotropy; level *= 2) ++n;
  return n;
}

// Runs once on WM_INITDIALOG and reads DeviceCaps and AdapterModeList, which must be filled before
// the dialog opens. Besides filling the controls it changes settings in memory: whatever the
// device cannot do is lowered or cleared here, before the user touches anything and even if the
// dialog is then cancelled. The step numbers are labels and not the order of execution.
void InitDialog(HWND dialog) {
  // 1. Texts.
  for (const auto& t : kTexts) {
    char16_t text[512];
    GetTextLine("txt/init.txt", t.entry, text, sizeof text / sizeof text[0]);
    // Many ids in kTexts have no control in this template; the call then fails for that id and the
    // loop goes on to the next one.
    SetDlgItemTextW(dialog, t.control, text);
    // The title text also names the dialog in its title bar.
    if (t.control == kTitleControl) SetDialogCaptionW(dialog, text);
  }

  // 3. Anisotropy list length and the setting limited to it.
  const int anisotropyCount = AnisotropyEntries(DeviceCaps.MaxAnisotropy);
  // The setting is an index into the list of powers of two. With a maximum anisotropy of 4 the
  // list is 1, 2, 4, so a saved index of 4 (16x) drops to 2 (4x).
  if (AnisotropyLevel >= anisotropyCount) AnisotropyLevel = anisotropyCount - 1;

  // 5 (list lengths). Shader lists from the caps.
  const DWORD ps = DeviceCaps.PixelShaderVersion;
  const DWORD vs = DeviceCaps.VertexShaderVersion;
  // The count is used as a prefix length of kPixelShaders, so that array must stay in ascending
  // version order and the tests must run from the highest version down. A 2.0 device gets 3 items:
  // v1.1, v1.4 and v2.0. Below 1.1 the list is empty.
  const int psCount = VersionAtLeast(ps, 3, 0)   ? 4
                      : VersionAtLeast(ps, 2, 0) ? 3
                      : VersionAtLeast(ps, 1, 4) ? 2
                      : VersionAtLeast(ps, 1, 1) ? 1
                                                 : 0;
  // The same prefix rule for kVertexShaders, which has no 1.4 step: a 2.0 device gets 2 items,
  // v1.1 and v2.0.
  const int vsCount = VersionAtLeast(vs, 3, 0) ? 3 : VersionAtLeast(vs, 2, 0) ? 2 : VersionAtLeast(vs, 1, 1) ? 1 : 0;

  // 2. Lists.
  for (int i = 0; i < 4; ++i) {
    // The four quality names are entries 100 to 103 of the text table. Their order matters, since
    // Command treats index 0 as the highest quality.
    char16_t text[512];
    GetTextLine("txt/init.txt", 100 + i, text, sizeof text / sizeof text[0]);
    SendDlgItemMessageW(dialog, 1035, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessageA(dialog, 1035, CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(GraphicsQuality)), 0);
  static const char* const kClasses[] = {"Soldier", "Mage", "Thief"};
  FillList(dialog, 1064, kClasses, 3, PlayerClass);
  static const char* const kSlots[] = {"Use Save Slot 0", "Use Save Slot 1", "Use Save Slot 2", "Use Save Slot 3",
                                       "Use Save Slot 4", "Use Save Slot 5", "Use Save Slot 6", "Use Save Slot 7"};
  FillList(dialog, 1062, kSlots, 8, SaveSlot);
  static const char* const kSpeakers[] = {"Default(Auto)",  "Speaker mono ",    "Speaker headphone",
                                          "Speaker stereo", "Speaker quad",     "Speaker surround",
                                          "Speaker 5.1",    "Speaker 7.1"};
  FillList(dialog, 1054, kSpeakers, 8, SpeakerConfig);
  static const char* const kVirtualization[] = {"Default", "No Virtualization", "HRTF Light", "HRTF Full"};
  FillList(dialog, 1053, kVirtualization, 4, Virtualization3D);
  static const char* const kTextureQuality[] = {"Maximum", "Medium", "Low"};
  FillList(dialog, 1038, kTextureQuality, 3, TextureQuality);
  static const char* const kFiltering[] = {"Trilinear", "Anisotropic"};
  FillList(dialog, 1033, kFiltering, 2, TextureFiltering);
  // Every mode gets exactly one item, in list order, so a selected index is also the position in
  // AdapterModeList. Sorting the items or dropping repeated sizes would make ResolutionIndex point
  // at another mode.
  for (const AdapterMode* mode : AdapterModeList) {
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", static_cast<int>(mode->width), static_cast<int>(mode->height));
    SendDlgItemMessageA(dialog, 1031, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  SendDlgItemMessageA(dialog, 1031, CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(ResolutionIndex)), 0);
  static const char* const kRefresh[] = {"Default", "60", "75", "85", "100", "120", "140"};
  FillList(dialog, 1066, kRefresh, 7, RefreshRateIndex);
  static const char* const kDistance[] = {"Far", "Medium", "Near"};
  FillList(dialog, 1032, kDistance, 3, DrawDistance);
  static const char* const kLightMaps[] = {"32 bit (best)", "16 bit (good)", "compress (poor)"};
  FillList(dialog, 1039, kLightMaps, 3, LightMapQuality);
  static const char* const kBumpMaps[] = {"Maximum", "Medium", "Minimum"};
  FillList(dialog, 1040, kBumpMaps, 3, BumpMapQuality);
  // These items count from 0, while BenchmarkState counts from 1; Command adds the 1.
  static const char* const kBenchmarks[] = {"Benchmark1", "Benchmark2", "Benchmark3"};
  FillList(dialog, 1077, kBenchmarks, 3, 0);
  static const char* const kAnisotropy[] = {"1", "2", "4", "8", "16", "32", "64", "128", "256"};
  FillList(dialog, 1034, kAnisotropy, anisotropyCount, AnisotropyLevel);
  static const char* const kPixelShaders[] = {"Shader v1.1", "Shader v1.4", "Shader v2.0", "Shader v3.0"};
  FillList(dialog, 1068, kPixelShaders, psCount, PixelShaderVersion);
  static const char* const kVertexShaders[] = {"Vertex Shader v1.1", "Vertex Shader v2.0", "Vertex Shader v3.0"};
  FillList(dialog, 1069, kVertexShaders, vsCount, VertexShaderVersion);

  // 6. Antialiasing: the sample counts the adapter takes full-screen in
  // X8R8G8B8 (the list InitApp turns AntialiasingIndex into a count with).
  if (IDirect3D9* d3d = RenderDevice.d3d) {
    for (DWORD samples = 0; samples <= 16; ++samples) {
      // Multisample type 1 is D3DMULTISAMPLE_NONMASKABLE, a mode and not a sample count, so it
      // must not appear in the list.
      if (samples == 1) continue;
      if (FAILED(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE,
                                                 static_cast<D3DMULTISAMPLE_TYPE>(samples), nullptr)))
        continue;
      char text[32];
      if (samples == 0)
        std::snprintf(text, sizeof text, "none");
      else
        std::snprintf(text, sizeof text, "%d samples", static_cast<int>(samples));
      // Only accepted counts get an item, so the index is not the count. On an adapter that takes
      // 2, 4 and 8 samples the items are "none", 2, 4 and 8, and index 2 means 4 samples.
      SendDlgItemMessageA(dialog, 1044, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
  }
  SendDlgItemMessageA(dialog, 1044, CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(AntialiasingIndex)), 0);

  // 4. Trackbars (posted, as the original controls got them).
  const struct {
    int id;
    int max;
    int32_t value;
  } trackbars[] = {{1045, 100, Gamma},       {1049, 100, VegetationDensity},  {1050, 100, VegetationRange},
                   {1057, 100, MusicVolume}, {1059, 7, NPatchRefinement},     {1060, 3, ShadowQuality},
                   {1071, 100, DynamicMusicVolume}, {1072, 100, SoundVolume}};
  // The values are copied when the table is built, and the messages are posted, so the trackbars
  // take them up only once the message queue is processed.
  for (const auto& t : trackbars) {
    // MAKELONG puts the minimum 0 in the low word and the maximum in the high word. The range has
    // to go before the position, because a trackbar clamps a new position to the range it has at
    // that moment.
    PostDlgItemMessageA(dialog, t.id, TBM_SETRANGE, TRUE, MAKELONG(0, static_cast<WORD>(t.max)));
    PostDlgItemMessageA(dialog, t.id, TBM_SETPOS, TRUE, t.value);
  }

  // 5. Capability checks.
  Enable(dialog, 1053, !(SpeakerConfig == 1 || SpeakerConfig > 3));
  // Sky projection needs two textures in one pass. Without them the setting is cleared too,
  // because a disabled box alone would still leave the old value in force.
  if (DeviceCaps.MaxSimultaneousTextures < 2) {
    Enable(dialog, 1041, false);
    SkyProjection = 0;
  } else {
    Enable(dialog, 1041, true);
  }
  PixelShadersAvailable = 1;
  if (!VersionAtLeast(ps, 1, 1)) {
    Enable(dialog, 1043, false);
    Enable(dialog, 1053, false);
    PixelShadersAvailable = 0;
    BumpMapping = 0;
    LevelBumpMapping = 0;
  } else {
    Enable(dialog, 1043, true);
    Enable(dialog, 1053, true);
  }
  // Without hardware transform and lighting both the flag and MapDetailSwitch go to 0, and the
  // flag then decides whether box 1013 can be used.
  if (DeviceCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
    ShadowCapabilityFlag = 1;
  } else {
    ShadowCapabilityFlag = 0;
    MapDetailSwitch = 0;
  }
  Enable(dialog, 1013, ShadowCapabilityFlag != 0);
  // This setting has no control in the dialog, so it is corrected silently when the device cannot
  // be created as a pure device.
  if (!(DeviceCaps.DevCaps & D3DDEVCAPS_PUREDEVICE)) SettingsSwitch9 = 0;
  // Here the limit is three textures in one pass, one more than sky projection needs.
  if (DeviceCaps.MaxSimultaneousTextures < 3) {
    ScenePostprocessing = 0;
    Enable(dialog, 1036, false);
  }
  if (!(DeviceCaps.DevCaps & D3DDEVCAPS_NPATCHES)) {
    NPatches = 0;
    Enable(dialog, 1058, false);
  }
  Enable(dialog, 1027, true);
  // Vegetation animation depends on vertex shader 1.1 and is switched off below that.
  if (!VersionAtLeast(vs, 1, 1)) {
    Enable(dialog, 1067, false);
    VegetationAnimation = 0;
  }

  // 7. Check states.
  ResourceManager* resources = GetResourceManager();
  // The table copies the settings when it is built, so it has to come after the capability checks;
  // otherwise a box could show a feature as on that was just cleared. Boxes the template lacks
  // simply get no message.
  const struct {
    int id;
    int value;
  } checks[] = {{1058, NPatches},
                {1013, MapDetailSwitch},
                {1002, Color32Bit},
                {1012, TripleBuffering},
                {1003, OffscreenFrame2},
                {1027, Mirrors},
                {1036, ScenePostprocessing},
                {1035, TextureCompression},
                {1041, SkyProjection},
                {1037, CharacterShadows},
                {1074, ObjectShadows},
                {1043, BumpMapping},
                {1053, LevelBumpMapping},
                {1047, DetailTexture},
                {1048, DrawVegetation},
                {1051, SoundOn},
                {1052, UseEax},
                {1055, SoundHardwareAcceleration},
                {1056, MusicOn},
                {1061, DaytimeFlag.load()},
                {1014, SelfShadowing},
                {1075, SoftShadows},
                {1078, HdrEffects},
                {1100, HdrQuality},
                {1079, ParallaxMapping},
                {1080, Windowed},
                {1096, UseFrameCounter},
                {1097, OffscreenFrame},
                {1098, EnableVideo},
                {1099, NewRendererSwitch},
                {1083, AmbientOcclusion},
                {1101, resources && resources->UsePackage() ? 1 : 0},
                {1067, VegetationAnimation},
                {1042, OcclusionCulling}};
  for (const auto& c : checks) SetCheck(dialog, c.id, c.value);
}

// What OK (and the benchmark button) store.
void StoreSettings(HWND dialog) {
  // 1. From the check boxes the template has.
  StoreCheck(dialog, 1035, TextureCompression);
  // Of the ids in this run of calls, the template has check boxes for 1051, 1055, 1080 and 1098
  // only. The other settings keep their values until a control with their id is added.
  StoreCheck(dialog, 1012, TripleBuffering);
  StoreCheck(dialog, 1003, OffscreenFrame2);
  StoreCheck(dialog, 1027, Mirrors);
  StoreCheck(dialog, 1013, MapDetailSwitch);
  StoreCheck(dialog, 1041, SkyProjection);
  StoreCheck(dialog, 1037, CharacterShadows);
  StoreCheck(dialog, 1074, ObjectShadows);
  StoreCheck(dialog, 1047, DetailTexture);
  StoreCheck(dialog, 1048, DrawVegetation);
  StoreCheck(dialog, 1051, SoundOn);
  StoreCheck(dialog, 1052, UseEax);
  StoreCheck(dialog, 1055, SoundHardwareAcceleration);
  StoreCheck(dialog, 1058, NPatches);
  StoreCheck(dialog, 1061, DaytimeFlag);
  StoreCheck(dialog, 1063, cv::disable_ai);
  StoreCheck(dialog, 1073, cv::infbullets);
  StoreCheck(dialog, 1065, CameraPathActive);
  StoreCheck(dialog, 1014, SelfShadowing);
  StoreCheck(dialog, 1067, VegetationAnimation);
  StoreCheck(dialog, 1042, OcclusionCulling);
  StoreCheck(dialog, 1075, SoftShadows);
  StoreCheck(dialog, 1100, HdrQuality);
  StoreCheck(dialog, 1079, ParallaxMapping);
  StoreCheck(dialog, 1080, Windowed);
  StoreCheck(dialog, 1097, OffscreenFrame);
  StoreCheck(dialog, 1098, EnableVideo);
  StoreCheck(dialog, 1099, NewRendererSwitch);
  StoreCheck(dialog, 1083, AmbientOcclusion);
  if (IsCheckBox(dialog, 1101)) {
    // The package choice lives in the resource manager and not in a plain setting, so it goes
    // through its setter and is dropped when there is no manager.
    if (ResourceManager* resources = GetResourceManager()) resources->SetUsePackage(CheckState(dialog, 1101) != 0);
  }

  // 2. Fixed values.
  Color32Bit = 1;
  ScenePostprocessing = 1;
  UseFrameCounter = 1;
  MusicOn = SoundNotMuted;
  BumpMapping = 1;
  HdrEffects = 1;
  LevelBumpMapping = 1;
  // Rewinds the first camera path so that a run started after the dialog plays it from its
  // beginning.
  CameraPaths[0].playbackTime = 0.0f;
  // Has to follow the check boxes, since box 1065 may just have changed CameraPathActive.
  if (CameraPathActive.load()) FixedFrameCameraPathOneShot = 0;
}

// Gets only the control id, so every notification of a combo box, also the mere opening of its
// list, stores the selection again. That is harmless as long as storing the same value changes
// nothing else. Selections take effect in memory at once, and Cancel does not put the earlier ones
// back.
void Command(HWND dialog, int id) {
  for (const ComboField& f : kComboFields) {
    if (f.control != id) continue;
    if (GetDlgItem(dialog, id)) *f.field = Selection(dialog, id);
    // An id in the table ends here even when its control is missing, so a case for it in the
    // switch below would never run.
    return;
  }
  switch (id) {
    case 1064:
      if (GetDlgItem(dialog, id)) PlayerClass = static_cast<uint8_t>(Selection(dialog, id));
      break;
    case 1054:
      if (!GetDlgItem(dialog, id)) break;
      SpeakerConfig = Selection(dialog, id);
      // Mono (1) and the layouts from quad upwards (4 to 7) disable the 3D virtualization list;
      // automatic (0), headphone (2) and stereo (3) keep it usable.
      Enable(dialog, 1053, !(SpeakerConfig == 1 || SpeakerConfig > 3));
      break;
    case 1035: {
      if (!GetDlgItem(dialog, id)) break;
      // The old value is kept for comparison because this case also runs when the list is only
      // opened or closed. Without the test below, that would throw away an antialiasing choice the
      // user made separately.
      const int32_t previous = GraphicsQuality;
      GraphicsQuality = Selection(dialog, id);
      if (GraphicsQuality != previous) {
        // Highest quality takes the most samples; any other none.
        const auto entries = static_cast<int32_t>(SendDlgItemMessageA(dialog, 1044, CB_GETCOUNT, 0, 0));
        // The last item holds the largest accepted count: with "none", 2, 4 and 8 there are 4
        // entries, so index 3 selects 8 samples.
        AntialiasingIndex = GraphicsQuality == 0 ? entries - 1 : 0;
        // Setting a selection by message sends no notification back, so the list and
        // AntialiasingIndex have to be updated side by side here.
        SendDlgItemMessageA(dialog, 1044, CB_SETCURSEL,
                            static_cast<WPARAM>(static_cast<intptr_t>(AntialiasingIndex)), 0);
      }
      break;
    }
    case 1044:
      if (!GetDlgItem(dialog, id)) break;
      AntialiasingIndex = Selection(dialog, id);
      // Box 1097 can be used only with "none" selected, which is index 0.
      Enable(dialog, 1097, AntialiasingIndex == 0);
      break;
    case 1046:
      // Turns the selection 0 to 2 into 1 to 3, because 0 means that no benchmark was asked for.
      // The settings are then stored just as OK does it.
      BenchmarkState = Selection(dialog, 1077) + 1;
      StoreSettings(dialog);
      EndDialog(dialog, 1);
      break;
    case 1:
      StoreSettings(dialog);
      EndDialog(dialog, 1);
      break;
    case 1076:
      // Cancel ends the dialog with the same result 1 as OK, so this flag is the only way for the
      // caller to tell them apart. Nothing here sets it back to 0.
      SettingsDialogCancelled = 1;
      EndDialog(dialog, 1);
      break;
    default: break;
  }
}

// Trackbar positions (any notification), for the trackbars the template has.
void Notify(HWND dialog) {
  // Each notification reads all the trackbars again, whichever control sent it. The class test
  // keeps a missing trackbar from overwriting its setting with 0.
  const char* kTrackbar = "msctls_trackbar32";
  if (HasControl(dialog, 1045, kTrackbar))
    Gamma = static_cast<int32_t>(SendDlgItemMessageA(dialog, 1045, TBM_GETPOS, 0, 0));
  if (HasControl(dialog, 1059, kTrackbar))
    NPatchRefinement = static_cast<int32_t>(SendDlgItemMessageA(dialog, 1059, TBM_GETPOS, 0, 0));
  if (HasControl(dialog, 1060, kTrackbar)) {
    ShadowQuality = static_cast<int32_t>(SendDlgItemMessageA(dialog, 1060, TBM_GETPOS, 0, 0));
    const float size = ShadowMapSizeOf(ShadowQuality);
    // A position outside 0 to 3 gives size 0, and the last valid shadow map size then stays in
    // use.
    if (size > 0.0f) ShadowMapSize = size;
  }
}

}  // namespace

// Each step doubles the edge, so the 256 that ShadowMapSize starts with is quality 2. The highest
// case must match the range maximum of 3 that InitDialog gives trackbar 1060.
float ShadowMapSizeOf(int32_t shadowQuality) {
  switch (shadowQuality) {
    case 0: return 64.0f;
    case 1: return 128.0f;
    case 2: return 256.0f;
    case 3: return 512.0f;
    default: return 0.0f;
  }
}

INT_PTR SettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // TRUE lets the dialog manager give the keyboard focus to the first suitable control.
    case WM_INITDIALOG: InitDialog(dialog); return TRUE;
    // The low word of wParam is the control id; the notification code in the high word is dropped
    // here.
    case WM_COMMAND: Command(dialog, LOWORD(wParam)); return FALSE;
    case WM_NOTIFY: Notify(dialog); return FALSE;
    default: return FALSE;
  }
}

void RegisterSettingsDialogTemplates() {
  RegisterDialogTemplate(kSettingsDialogResource, &kSettingsTemplate);
  RegisterDialogTemplate(kRadiosityDialogResource, &RadiosityDialogTemplate());
  RegisterDialogTemplate(kTextureConverterDialogResource, &TextureConverterDialogTemplate());
}

// DialogBoxParamA looks the template up by its resource number, so registration has to come first;
// the other two Run calls follow the same pattern.
int RunSettingsDialog(HWND owner) {
  RegisterSettingsDialogTemplates();
  return static_cast<int>(
      DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kSettingsDialogResource), owner, SettingsDialogProc, 0));
}

int RunRadiosityDialog(HWND owner) {
  RegisterSettingsDialogTemplates();
  return static_cast<int>(
      DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kRadiosityDialogResource), owner, RadiosityDialogProc, 0));
}

int RunTextureConverterDialog(HWND owner) {
  RegisterSettingsDialogTemplates();
  return static_cast<int>(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(kTextureConverterDialogResource), owner,
                                          TextureConverterDialogProc, 0));
}
