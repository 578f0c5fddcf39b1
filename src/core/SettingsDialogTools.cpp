/*
 * Holds the settings of the light-map build, their file and preset list, and the procedures of the
 * radiosity and texture converter dialogs. When the radiosity dialog opens, it reads the settings
 * file, fills its lists and copies the globals into the controls. Edits and check boxes then write
 * straight back to the globals, while the list choices are taken only on OK, which also saves the
 * file. Reader and writer share one field table, so the table's order and widths are the file
 * format.
 */
#include "core/SettingsDialogTools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "core/ProgramModes.h"
#include "base/log/LogMgr.h"

float RadiosityFov = 120.0f;
float RadiosityDist = 1500.0f;
int32_t RadiosityPasses = 2;
// A second name for the console variable, not a copy: the dialog, the settings file and the reset
// all change cv::portals itself.
uint8_t& EnablePortals = cv::portals;
int32_t EnableWarnings = 1;
uint8_t LightMapSoftShadows = 1;
int32_t RadiosityPreset = 0;
uint8_t LightMapAntialiasing = 0;
uint8_t LightMapQualityLevel = 0;
int32_t BuildAoLightMap = 0;
int32_t MinAoColor = 64;
int32_t FogStartDist = 20;
int32_t QuickCalc = 0;
int32_t ToonShading = 0;
uint32_t PresetColor1 = 0;
uint32_t PresetColor2 = 0;
RadiosityPresetEntry RadiosityPresets[kRadiosityPresetCapacity] = {};
int RadiosityPresetCount = 0;

namespace {

// The fields of the settings file in order, with their widths.
struct MapBuildField {
  void* field;
  // Must be 1 or 4, as GetField and SetField treat every width other than 1 as 4.
  size_t bytes;
};
const MapBuildField* MapBuildFields() {
  // The fields are packed without padding: EnablePortals is at offset 12 and EnableWarnings at 13.
  // The widths add up to 44 bytes, which the file buffer has to hold. Reordering or resizing an
  // entry changes the meaning of files already saved.
  static const MapBuildField fields[] = {
      {&RadiosityFov, 4},        {&RadiosityDist, 4},        {&RadiosityPasses, 4}, {&EnablePortals, 1},
      {&EnableWarnings, 4},      {&LightMapSoftShadows, 1},  {&RadiosityPreset, 4}, {&LightMapAntialiasing, 1},
      {&LightMapQualityLevel, 1}, {&BuildAoLightMap, 4},     {&MinAoColor, 4},      {&FogStartDist, 4},
      {&QuickCalc, 4},           {&ToonShading, 4}};
  return fields;
}
// Must equal the number of rows in the table above, since the loops over it have no other end.
constexpr int kMapBuildFieldCount = 14;

// Little-endian bytes <-> a field of 1 or 4 bytes (floats by their bits).
void GetField(const MapBuildField& f, unsigned char* out) {
  uint32_t v = 0;
  if (f.bytes == 1) {
    v = *static_cast<const uint8_t*>(f.field);
  } else {
    std::memcpy(&v, f.field, 4);
  }
  // Low byte first: a FogStartDist of 20 becomes 14 00 00 00 in hex, and a RadiosityFov of 120.0
  // (bits 42F00000) becomes 00 00 F0 42.
  for (size_t i = 0; i < f.bytes; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}
void SetField(const MapBuildField& f, const unsigned char* in) {
  if (f.bytes == 1) {
    *static_cast<uint8_t*>(f.field) = in[0];
    return;
  }
  // The top byte is widened to unsigned first, because a value of 128 or more shifted by 24 would
  // not fit in an int.
  const uint32_t v = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
  std::memcpy(f.field, &v, 4);
}

const char* const kAntialiasing[] = {"None", "2x2", "3x3", "4x4"};
// The list position is the stored value: 0 normal, 1 high, 2 low. It does not rise with quality,
// and sorting the list would change what saved files mean.
const char* const kLightMapQuality[] = {"Нормальное", "Высокое", "Низкое"};

void SetCheck(HWND dialog, int id, int value) {
  SendDlgItemMessageA(dialog, id, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}
int CheckState(HWND dialog, int id) {
  return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED) ? 1 : 0;
}
int Selection(HWND dialog, int id) {
  // Gives -1 when nothing is selected.
  return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}
void Select(HWND dialog, int id, int index) {
  SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(index)), 0);
}
void SetNumber(HWND dialog, int id, int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", value);
  SetDlgItemTextA(dialog, id, text);
}

// Integer text conversion as atoi does it, without its overflow behaviour.
int32_t TextToInt(const char* text) {
  const long long v = std::strtoll(text, nullptr, 10);
  // Out-of-range numbers stop at the limits: "3000000000" gives 2147483647. Text without leading
  // digits gives 0.
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// The radiosity dialog's check boxes and their settings.
struct CheckField {
  int id;
  void* field;
  size_t bytes;
};
// Used both to fill the boxes at start and to store clicks, so a new check box needs a row here as
// well as in the template. The width must match the variable's type, as it decides how the pointer
// is read and written.
const CheckField kRadiosityChecks[] = {{1041, &EnablePortals, 1},   {1043, &EnableWarnings, 4},
                                       {1075, &LightMapSoftShadows, 1}, {1044, &BuildAoLightMap, 4},
                                       {1047, &QuickCalc, 4},       {1076, &ToonShading, 4}};
int GetCheckField(const CheckField& c) {
  return c.bytes == 1 ? *static_cast<uint8_t*>(c.field) : *static_cast<int32_t*>(c.field);
}
void SetCheckField(const CheckField& c, int value) {
  if (c.bytes == 1)
    *static_cast<uint8_t*>(c.field) = static_cast<uint8_t>(value);
  else
    *static_cast<int32_t*>(c.field) = value;
}

// Handles one control by its id. The notification code is not passed in, so any notification from
// an edit field rereads its text, and a half-typed number is stored as it stands until the next
// one. An empty field gives 0.
void RadiosityCommand(HWND dialog, int id) {
  char text[64];
  switch (id) {
    case 1039:
    case 1040:
      GetDlgItemTextA(dialog, id, text, sizeof text);
      (id == 1039 ? RadiosityFov : RadiosityDist) = static_cast<float>(std::atof(text));
      return;
    case 1042:
    case 1045:
    case 1046:
      GetDlgItemTextA(dialog, id, text, sizeof text);
      (id == 1042 ? RadiosityPasses : id == 1045 ? MinAoColor : FogStartDist) = TextToInt(text);
      return;
    case 1: {
      // List choices are read only here, and must be read before the file is written or it would
      // keep the old ones.
      RadiosityPreset = Selection(dialog, 1068);
      // With no preset chosen the colours stay as they are.
      if (RadiosityPreset >= 0 && RadiosityPreset < RadiosityPresetCount) {
        // The settings file stores only the preset's index, not its colours; they are copied from
        // the table at this point.
        PresetColor1 = RadiosityPresets[RadiosityPreset].color1;
        PresetColor2 = RadiosityPresets[RadiosityPreset].color2;
      }
      LightMapAntialiasing = static_cast<uint8_t>(Selection(dialog, 1077));
      LightMapQualityLevel = static_cast<uint8_t>(Selection(dialog, 1078));
      WriteMapBuildConfig();
      EndDialog(dialog, 1);
      // The compiler runs an ambient-occlusion bake with hard shadows and one
      // pass; the file keeps what was entered.
      if (BuildAoLightMap) {
        LightMapSoftShadows = 0;
        RadiosityPasses = 1;
      }
      return;
    }
    default:
      // The three lists also arrive here and match no row, which leaves them for OK to read.
      for (const CheckField& c : kRadiosityChecks)
        if (c.id == id) SetCheckField(c, CheckState(dialog, id));
      return;
  }
}

// The ids tie these rows to RadiosityCommand, kRadiosityChecks and RadiosityDialogProc, so they
// must be changed together. Labels and the group box use -1 because no code addresses them.
const DialogControlTemplate kRadiosityControls[] = {
    {1, DLGC_BUTTON, "OK", 88, 161, 50, 14, 0},
    {-1, DLGC_STATIC, "Fov", 7, 9, 50, 8, 0},
    {1039, DLGC_EDIT, "", 60, 7, 45, 12, 0},
    {-1, DLGC_STATIC, "Dist", 7, 25, 50, 8, 0},
    {1040, DLGC_EDIT, "", 60, 23, 45, 12, 0},
    {-1, DLGC_STATIC, "Radiosity Pass", 7, 41, 52, 8, 0},
    {1042, DLGC_EDIT, "", 60, 39, 45, 12, 0},
    {1041, DLGC_CHECKBOX, "Enable Portals", 120, 7, 105, 10, 0},
    {1043, DLGC_CHECKBOX, "Enable Warnings", 120, 21, 105, 10, 0},
    {1075, DLGC_CHECKBOX, "мягкие тени", 120, 35, 105, 10, 0},
    {1068, DLGC_COMBOBOX, "", 7, 56, 217, 80, 0},
    {-1, DLGC_STATIC, "antialiasing", 7, 76, 50, 8, 0},
    {1077, DLGC_COMBOBOX, "", 60, 74, 50, 60, 0},
    {-1, DLGC_STATIC, "Качество лайтмапов", 115, 76, 58, 8, 0},
    {1078, DLGC_COMBOBOX, "", 174, 74, 50, 60, 0},
    {-1, DLGC_GROUPBOX, "For deferred shade options", 4, 94, 223, 62, 0},
    {1044, DLGC_CHECKBOX, "Build ambient occlusion lightmap", 10, 106, 150, 10, 0},
    {1047, DLGC_CHECKBOX, "No radiosity pass (quick calc)", 10, 119, 150, 10, 0},
    {1076, DLGC_CHECKBOX, "Toon shading", 165, 106, 58, 10, 0},
    {-1, DLGC_STATIC, "Min AO color", 10, 138, 48, 8, 0},
    {1045, DLGC_EDIT, "", 60, 136, 40, 12, 0},
    {-1, DLGC_STATIC, "Fog start dist", 110, 138, 50, 8, 0},
    {1046, DLGC_EDIT, "", 162, 136, 40, 12, 0},
};
const DialogTemplate kRadiosityTemplate = {
    "Radiosity setup", 231, 175, kRadiosityControls,
    static_cast<int>(sizeof kRadiosityControls / sizeof kRadiosityControls[0]), 1, 0};

const DialogControlTemplate kTextureConverterControls[] = {
    {-1, DLGC_STATIC, "Output Format", 7, 15, 50, 8, 0},
    {1068, DLGC_COMBOBOX, "", 58, 13, 80, 70, 0},
    {1, DLGC_BUTTON, "OK", 65, 102, 50, 14, 0},
};
const DialogTemplate kTextureConverterTemplate = {
    "Texture Converter Setup", 186, 116, kTextureConverterControls,
    static_cast<int>(sizeof kTextureConverterControls / sizeof kTextureConverterControls[0]), 1, 0};

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  // The first character goes in the lowest byte, so D, X, T, 1 give 0x31545844, the format's
  // starting value. Going through uint8_t keeps a negative char from spreading its sign into the
  // upper bytes.
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

}  // namespace

// Repeats the starting values given at the definitions, so a changed default has to be changed in
// both places. The loaded preset table is left alone.
void ResetMapBuildSettings() {
  RadiosityFov = 120.0f;
  RadiosityDist = 1500.0f;
  RadiosityPasses = 2;
  EnablePortals = 1;
  EnableWarnings = 1;
  LightMapSoftShadows = 1;
  RadiosityPreset = 0;
  LightMapAntialiasing = 0;
  LightMapQualityLevel = 0;
  BuildAoLightMap = 0;
  MinAoColor = 64;
  FogStartDist = 20;
  QuickCalc = 0;
  ToonShading = 0;
  PresetColor1 = 0;
  PresetColor2 = 0;
}

// Returns false only if the file cannot be opened. A short file still returns true, with the
// fields it lacks unchanged.
bool ReadMapBuildConfig() {
  FILE* f = OpenDiskFile(kMapBuildConfigPath, "rb");
  if (!f) return false;
  unsigned char bytes[kMapBuildConfigSize];
  const size_t got = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  const MapBuildField* fields = MapBuildFields();
  size_t offset = 0;
  for (int i = 0; i < kMapBuildFieldCount; ++i) {
    // With 20 bytes read, the first six fields use 18; RadiosityPreset would end at 22, so reading
    // stops there.
    if (offset + fields[i].bytes > got) {
      ENGINE_LOG(3, "%s: %zu of %zu bytes, the rest of the settings keep their values", kMapBuildConfigPath, got,
                 kMapBuildConfigSize);
      break;
    }
    SetField(fields[i], bytes + offset);
    offset += fields[i].bytes;
  }
  return true;
}

void WriteMapBuildConfig() {
  unsigned char bytes[kMapBuildConfigSize];
  const MapBuildField* fields = MapBuildFields();
  size_t offset = 0;
  for (int i = 0; i < kMapBuildFieldCount; ++i) {
    GetField(fields[i], bytes + offset);
    offset += fields[i].bytes;
  }
  const std::string path = ResolveDiskPath(kMapBuildConfigPath);
  // The bytes go to a side file first, so a failed write leaves the previous settings file as it
  // was.
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) return;
  const bool written = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
  // Buffered bytes may reach the disk only on closing, so its result counts as well. The close is
  // a statement of its own so that it runs even after a failed write.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) std::remove(temporary.c_str());
}

// Reads presets made of a header line, such as "1 Day", and six colour lines, such as "r 255", and
// returns how many were kept. The dialog may be null; then only the table is filled.
int LoadRadiosityPresets(HWND dialog) {
  RadiosityPresetCount = 0;
  FILE* f = OpenDiskFile("txt/radiosity.txt", "rb");
  if (!f) return 0;
  char line[256];
  bool refused = false;
  while (!std::feof(f)) {
    if (!std::fgets(line, sizeof line, f)) break;
    int number = 0;
    char word[256];
    // Lines that do not start with a number and a word are skipped. The number is not stored: a
    // preset's index is its place in the file.
    if (std::sscanf(line, "%d %255s", &number, word) != 2 || number == -1) continue;
    for (char* p = line; *p; ++p)
      if (*p == '\r' || *p == '\n') *p = 0;
    // The name starts at the line's third character (one digit, one blank).
    const char* name = std::strlen(line) >= 2 ? line + 2 : "";
    const bool kept = RadiosityPresetCount < kRadiosityPresetCapacity;
    RadiosityPresetEntry scratch{};
    // A preset beyond the capacity is read into a scratch entry, so that its six colour lines are
    // still consumed and the reading keeps its place.
    RadiosityPresetEntry& preset = kept ? RadiosityPresets[RadiosityPresetCount] : scratch;
    preset = RadiosityPresetEntry{};
    std::snprintf(preset.name, sizeof preset.name, "%s", name);
    if (kept) {
      ++RadiosityPresetCount;
      // Names are added in table order, because OK uses the list position directly as the index
      // into RadiosityPresets.
      if (dialog) SendDlgItemMessageA(dialog, 1068, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(preset.name));
    } else if (!refused) {
      refused = true;
      ENGINE_LOG(3, "txt/radiosity.txt: more than %d presets, the rest are ignored", kRadiosityPresetCapacity);
    }
    // Six colour bytes, each from the next "%s %d" line whose number is not -1.
    bool ended = false;
    for (int k = 0; k < 6 && !ended; ++k) {
      for (;;) {
        if (std::feof(f) || !std::fgets(line, sizeof line, f)) {
          ended = true;
          break;
        }
        int value = 0;
        // A line that does not fit is passed over without using up one of the six colour bytes.
        if (std::sscanf(line, "%255s %d", word, &value) != 2 || value == -1) continue;
        // k of 0, 1, 2 gives shifts of 16, 8, 0, and 3 to 5 repeat them for the second colour:
        // 255, 128, 0 make 0xFF8000. Only the low eight bits of each number are used.
        const int shift = 16 - 8 * (k % 3);
        uint32_t& color = k < 3 ? preset.color1 : preset.color2;
        color |= (static_cast<uint32_t>(value) & 0xFF) << shift;
        break;
      }
    }
    // If the file ends inside a preset, that preset stays counted, with zero for the colour bytes
    // not reached.
    if (ended) break;
  }
  std::fclose(f);
  return RadiosityPresetCount;
}

INT_PTR RadiosityDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // Comes first, since the controls below are filled from the globals it loads. If there is no
      // file, they show the current values.
      ReadMapBuildConfig();
      for (const char* text : kAntialiasing)
        SendDlgItemMessageA(dialog, 1077, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      // Needs the strings added just before, as an entry can be selected only once it exists.
      Select(dialog, 1077, LightMapAntialiasing);
      for (const char* text : kLightMapQuality)
        SendDlgItemMessageA(dialog, 1078, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      Select(dialog, 1078, LightMapQualityLevel);
      LoadRadiosityPresets(dialog);
      Select(dialog, 1068, RadiosityPreset);
      // The cast drops any fraction, so 120.5 is shown as 120.
      SetNumber(dialog, 1039, static_cast<int>(RadiosityFov));
      SetNumber(dialog, 1040, static_cast<int>(RadiosityDist));
      SetNumber(dialog, 1042, RadiosityPasses);
      SetNumber(dialog, 1045, MinAoColor);
      SetNumber(dialog, 1046, FogStartDist);
      for (const CheckField& c : kRadiosityChecks) SetCheck(dialog, c.id, GetCheckField(c));
      return TRUE;
    case WM_COMMAND: RadiosityCommand(dialog, LOWORD(wParam)); return FALSE;
    default: return FALSE;
  }
}

INT_PTR TextureConverterDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      static const char* const kFormats[] = {"DXT1", "DXT3", "DXT5", "32 bit", "16 bit"};
      for (const char* text : kFormats) SendDlgItemMessageA(dialog, 1068, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      Select(dialog, 1068, 0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == 1068) {
        // While the dialog is open, the format variable holds the list position, 0 to 4, and OK
        // turns it into the real format.
        TextureConverterFormat = static_cast<uint32_t>(Selection(dialog, 1068));
      } else if (LOWORD(wParam) == 1) {
        // Picking "DXT5" stored 2, which becomes that format's four-character code here. If the
        // list was not touched, the variable still holds a real format, which matches no case and
        // is kept.
        switch (TextureConverterFormat) {
          case 0: TextureConverterFormat = FourCC('D', 'X', 'T', '1'); break;
          case 1: TextureConverterFormat = FourCC('D', 'X', 'T', '3'); break;
          case 2: TextureConverterFormat = FourCC('D', 'X', 'T', '5'); break;
          case 3: TextureConverterFormat = 21; break;  // A8R8G8B8
          case 4: TextureConverterFormat = 23; break;  // R5G6B5
          default: break;
        }
        EndDialog(dialog, 1);
      }
      return FALSE;
    default: return FALSE;
  }
}

// The templates are static, so the returned references stay valid for the whole run.
const DialogTemplate& RadiosityDialogTemplate() { return kRadiosityTemplate; }
const DialogTemplate& TextureConverterDialogTemplate() { return kTextureConverterTemplate; }
