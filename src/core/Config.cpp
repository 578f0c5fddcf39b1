/*
 * Holds the engine's settings as globals and moves them between memory and a fixed 445-byte file.
 * One table, kFields, ties each byte range to its variable, and both DecodeFields and SaveConfigTo
 * walk it, so reading and writing share one layout. Loading picks the user's file or a template
 * copied over it, decodes and clamps the values, then forces some of them and fills in default
 * keys, in that order. Saving builds the whole image in memory before the file is replaced. A user
 * path that exists but cannot be read is not overwritten by either route.
 */
#include "core/Config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/log/LogMgr.h"
#include "core/ProgramModes.h"
#include "base/log/StartupLog.h"
#include "base/files/ConfigFileWrite.h"
#include "base/files/UserDataFolder.h"

// ---------------------------------------------------------------------------
// The settings with their values at program start.

int32_t Color32Bit = 0;
int32_t TripleBuffering = 0;
int32_t CharacterShadows = 1;
int32_t OffscreenFrame2 = 0;
int32_t TextureCompression = 1;
int32_t Mirrors = 1;
int32_t ScenePostprocessing = 1;
int32_t MapDetailSwitch = 1;
int32_t SettingsSwitch9 = 0;
int32_t DrawDistance = 0;
int32_t ResolutionIndex = 0;
int32_t AnisotropyLevel = 0;
int32_t TextureFiltering = 0;
int32_t TextureQuality = 0;
int32_t LightMapQuality = 0;
int32_t BumpMapQuality = 0;
int32_t SkyProjection = 0;
int32_t PixelShadersAvailable = 0;
int32_t BumpMapping = 1;
int32_t AntialiasingIndex = 0;
int32_t Gamma = 0;
int32_t DetailTexture = 1;
int32_t DrawVegetation = 1;
int32_t VegetationDensity = 100;
int32_t VegetationRange = 100;
int32_t SoundOn = 1;
int32_t UseEax = 0;
int32_t SpeakerConfig = 0;
int32_t Virtualization3D = 0;
int32_t SoundHardwareAcceleration = 1;
int32_t MusicOn = 1;
int32_t MusicVolume = 100;
uint8_t NPatches = 1;
int32_t NPatchRefinement = 2;
int32_t ShadowQuality = 1;
int32_t SaveSlot = 0;
uint8_t PlayerClass = 0;
int32_t RefreshRateIndex = 0;
int32_t SelfShadowing = 1;
int32_t VegetationAnimation = 0;
int32_t OcclusionCulling = 1;
int32_t PixelShaderVersion = 0;
int32_t VertexShaderVersion = 0;
int32_t SoftShadows = 1;
int32_t DynamicMusicVolume = 50;
int32_t SoundVolume = 100;
int32_t ObjectShadows = 0;
// Zeros in slots 0 to 2 are what ApplyDefaultKeys takes as a table without bindings.
uint8_t ActionKeyTable[ActionKeyCount] = {};
uint8_t SettingsConfirmed = 0;
float MouseSpeed = 1.0f;
int32_t MouseInvert = 0;
uint8_t ProfileBlock[32] = {};
int32_t LevelBumpMapping = 1;
int32_t ParallaxMapping = 1;
uint8_t HdrEffects = 0;
uint8_t ConfigReservedByte = 0;
uint8_t Windowed = 1;
uint8_t UseFrameCounter = 0;
uint8_t OffscreenFrame = 0;
uint8_t EnableVideo = 1;
uint8_t NewRendererSwitch = 0;
int32_t HdrQuality = 0;
uint8_t AmbientOcclusion = 0;
float ScreenWidth = 640.0f;
float ScreenHeight = 480.0f;
uint8_t NoBlood = 0;
uint8_t NoDeadBodies = 0;
// ApplyForcedValues copies this into MusicOn after a load, so the stored MusicOn value has no
// effect of its own.
int32_t SoundNotMuted = 0;
int32_t GraphicsQuality = 0;
uint8_t Ssao = 1;
uint8_t ParallaxOption = 1;
uint8_t Sunrays = 1;
uint8_t BumpOption = 1;
uint8_t CameraAutoTracking = 1;
uint8_t MotionBlur = 1;
uint8_t VolumetricRays = 1;
uint8_t LowShadows = 1;
uint8_t HdrOption = 1;
uint8_t Specular = 1;
uint8_t LightsNearClip = 1;
uint8_t GrassOption = 1;
uint8_t DepthOfField = 1;
uint8_t DrawDialogText = 1;
int32_t Inking = 1;
int32_t PlainCameraOff = 0;
uint8_t Fur = 1;

// Indexed by action slot, 0 to 27. Values from 238 to 242 are wheel and mouse codes, the lower
// ones keyboard scan codes.
const uint8_t DefaultActionKeys[28] = {
    200, 208, 203, 205,  // arrows up, down, left, right
    157,                 // right Ctrl
    241, 240, 242,       // right, left, middle mouse button
    28, 26, 27,          // Enter, [, ]
    22, 210, 46, 47, 19, // U, Insert, C, V, R
    2, 3, 4, 5, 6, 7, 8, 9,  // 1 to 8
    63, 67,              // F5, F9
    239, 238,            // wheel back, wheel forward
};

// ---------------------------------------------------------------------------
// The file layout.

namespace {

// Selects how a field's bytes are converted. DecodeFields and SaveConfigTo each switch on it, so a
// new kind needs a case in both.
enum class FieldKind : uint8_t {
  Int32,
  Byte,
  Float,
  Bytes,          // a byte array of the field's size
  Reserved,       // zeros on write, skipped on read
  Confirmed,      // SettingsConfirmed: the argument of SaveConfig on write
  PackageSwitch,  // the resource manager's package switch
};

// One entry of the file layout. The variable behind data must have the type that kind implies,
// because both directions cast it from void*; it is null for Reserved and PackageSwitch, which do
// not use it.
struct ConfigField {
  const char* name;
  uint16_t offset;
  uint8_t size;
  FieldKind kind;
  void* data;
  // Values outside lo..hi are reported when the file is read (lo > hi: any).
  int32_t lo;
  int32_t hi;
};

constexpr int32_t kAny = 1, kAnyHi = 0;  // lo > hi: not checked

// The argument gives both the name used in reports and the address of the storage, so it has to be
// the setting's own variable.
#define I32(name, offset, lo, hi) {#name, offset, 4, FieldKind::Int32, &name, lo, hi}
#define U8(name, offset, lo, hi) {#name, offset, 1, FieldKind::Byte, &name, lo, hi}
#define F32(name, offset) {#name, offset, 4, FieldKind::Float, &name, kAny, kAnyHi}

// The layout has no padding, so four-byte fields may be unaligned: NPatches takes byte 128 and
// NPatchRefinement starts at 129. Inserting or resizing an entry shifts those after it and changes
// how files already saved are read.
constexpr ConfigField kFields[] = {
    I32(Color32Bit, 0, 0, 1),
    I32(TripleBuffering, 4, 0, 1),
    I32(CharacterShadows, 8, 0, 1),
    I32(OffscreenFrame2, 12, 0, 1),
    I32(TextureCompression, 16, 0, 1),
    I32(Mirrors, 20, 0, 1),
    I32(ScenePostprocessing, 24, 0, 1),
    I32(MapDetailSwitch, 28, 0, 1),
    I32(SettingsSwitch9, 32, 0, 1),
    I32(DrawDistance, 36, 0, 2),
    I32(ResolutionIndex, 40, kAny, kAnyHi),
    I32(AnisotropyLevel, 44, 0, 8),
    I32(TextureFiltering, 48, 0, 1),
    I32(TextureQuality, 52, 0, 2),
    I32(LightMapQuality, 56, 0, 2),
    I32(BumpMapQuality, 60, 0, 2),
    I32(SkyProjection, 64, 0, 1),
    I32(PixelShadersAvailable, 68, 0, 1),
    I32(BumpMapping, 72, 0, 1),
    I32(AntialiasingIndex, 76, 0, 15),
    I32(Gamma, 80, 0, 100),
    I32(DetailTexture, 84, 0, 1),
    I32(DrawVegetation, 88, 0, 1),
    I32(VegetationDensity, 92, 0, 100),
    I32(VegetationRange, 96, 0, 100),
    I32(SoundOn, 100, 0, 1),
    I32(UseEax, 104, 0, 1),
    I32(SpeakerConfig, 108, 0, 7),
    I32(Virtualization3D, 112, 0, 3),
    I32(SoundHardwareAcceleration, 116, 0, 1),
    I32(MusicOn, 120, 0, 1),
    I32(MusicVolume, 124, 0, 100),
    U8(NPatches, 128, 0, 1),
    I32(NPatchRefinement, 129, 0, 7),
    I32(ShadowQuality, 133, 0, 3),
    I32(SaveSlot, 137, 0, 7),
    U8(PlayerClass, 141, 0, 2),
    I32(RefreshRateIndex, 142, 0, 6),
    I32(SelfShadowing, 146, 0, 1),
    I32(VegetationAnimation, 150, 0, 1),
    I32(OcclusionCulling, 154, 0, 1),
    I32(PixelShaderVersion, 158, kAny, kAnyHi),
    I32(VertexShaderVersion, 162, kAny, kAnyHi),
    I32(SoftShadows, 166, 0, 1),
    I32(DynamicMusicVolume, 170, 0, 100),
    I32(SoundVolume, 174, 0, 100),
    I32(ObjectShadows, 178, 0, 1),
    {"ActionKeyTable", 182, 128, FieldKind::Bytes, ActionKeyTable, kAny, kAnyHi},
    {"SettingsConfirmed", 310, 1, FieldKind::Confirmed, &SettingsConfirmed, 0, 1},
    F32(MouseSpeed, 311),
    I32(MouseInvert, 315, 0, 1),
    {"ProfileBlock", 319, 32, FieldKind::Bytes, ProfileBlock, kAny, kAnyHi},
    {"reserved", 351, 32, FieldKind::Reserved, nullptr, kAny, kAnyHi},
    I32(LevelBumpMapping, 383, 0, 1),
    I32(ParallaxMapping, 387, 0, 1),
    U8(HdrEffects, 391, 0, 2),
    U8(ConfigReservedByte, 392, kAny, kAnyHi),
    U8(Windowed, 393, 0, 1),
    U8(UseFrameCounter, 394, 0, 1),
    U8(OffscreenFrame, 395, 0, 1),
    U8(EnableVideo, 396, 0, 1),
    U8(NewRendererSwitch, 397, 0, 1),
    I32(HdrQuality, 398, kAny, kAnyHi),
    U8(AmbientOcclusion, 402, 0, 1),
    F32(ScreenWidth, 403),
    F32(ScreenHeight, 407),
    {"usePackage", 411, 1, FieldKind::PackageSwitch, nullptr, 0, 1},
    U8(NoBlood, 412, 0, 1),
    U8(NoDeadBodies, 413, 0, 1),
    I32(SoundNotMuted, 414, 0, 1),
    I32(GraphicsQuality, 418, 0, 5),
    U8(Ssao, 422, 0, 1),
    U8(ParallaxOption, 423, 0, 1),
    U8(Sunrays, 424, 0, 1),
    U8(BumpOption, 425, 0, 1),
    U8(CameraAutoTracking, 426, 0, 1),
    U8(MotionBlur, 427, 0, 1),
    U8(VolumetricRays, 428, 0, 1),
    U8(LowShadows, 429, 0, 1),
    U8(HdrOption, 430, 0, 1),
    U8(Specular, 431, 0, 1),
    U8(LightsNearClip, 432, 0, 1),
    U8(GrassOption, 433, 0, 1),
    U8(DepthOfField, 434, 0, 1),
    U8(DrawDialogText, 435, 0, 1),
    I32(Inking, 436, 0, 1),
    I32(PlainCameraOff, 440, 0, 1),
    U8(Fur, 444, 0, 1),
};

#undef I32
#undef U8
#undef F32

constexpr size_t kFieldCount = sizeof(kFields) / sizeof(kFields[0]);
static_assert(kFieldCount == 88, "config.cfg holds 88 fields");

// Every field starts where the one before it ends, and the last ends at 445.
constexpr bool FieldsAreContiguous() {
  // Evaluated by the compiler, so a wrong offset or size stops the build. SettingsConfirmed at 310
  // with size 1, for example, requires MouseSpeed at 311.
  size_t at = 0;
  for (size_t i = 0; i < kFieldCount; ++i) {
    if (kFields[i].offset != at) return false;
    at += kFields[i].size;
  }
  return at == ConfigFileSize;
}
static_assert(FieldsAreContiguous(), "config.cfg field offsets");

// Builds the value byte by byte, lowest first, which works at unaligned offsets and on hosts of
// either byte order: the bytes 64 01 00 00 read as 356.
int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
void PutI32(uint8_t* p, int32_t value) {
  // The unsigned copy lets the shifts work on plain bits: -2 is stored as FE FF FF FF.
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
float GetF32(const uint8_t* p) {
  const uint32_t bits = static_cast<uint32_t>(GetI32(p));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
void PutF32(uint8_t* p, float f) {
  uint32_t bits;
  // Moves the bit pattern without converting the number: 1.0 is stored as 00 00 80 3F.
  std::memcpy(&bits, &f, sizeof bits);
  PutI32(p, static_cast<int32_t>(bits));
}

void Report(const std::string& text) {
  WriteStartupLog(text.c_str());
  ENGINE_LOG(1, "%s", text.c_str());
}

// A problem with the user's settings file, said once per run in the logs and
// on stderr (the start and the end of a run both save).
void ReportOnce(const std::string& text) {
  static std::mutex lock;
  static std::set<std::string> said;
  {
    std::lock_guard<std::mutex> guard(lock);
    // insert reports false for a text already in the set, so a repeat ends here. The lock covers
    // just the set; the log and stderr writes below run after it is released.
    if (!said.insert(text).second) return;
  }
  Report(text);
  std::fprintf(stderr, "engine: %s\n", text.c_str());
  std::fflush(stderr);
}

// True when path names something that exists but cannot be read as the
// settings file (a folder, a file without read permission); why says what.
bool ExistsButUnreadable(const std::string& path, std::string* why) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file is no problem, as the caller can go on to create it. Other errors, such as a
    // parent folder that may not be searched, count as existing.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    *why = std::strerror(errno);
    return true;
  }
  if (S_ISDIR(st.st_mode)) {
    *why = "it is a folder";
    return true;
  }
  // stat follows links, so a link to a regular file passes. Turning away pipes also keeps the
  // later fopen from waiting on one.
  if (!S_ISREG(st.st_mode)) {
    *why = "it is not a regular file";
    return true;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    *why = std::strerror(errno);
    return true;
  }
  return false;
}

std::string UnreadableText(const std::string& path, const std::string& why) {
  return path + " cannot be read (" + why +
         "): the settings keep their defaults and the file is left as it is; make it a "
         "readable file or remove it";
}

// The screen size SaveConfig writes while the window has another size (0: none).
float KeptScreenWidth = 0.0f, KeptScreenHeight = 0.0f;

// A screen size that later code turns into integers and divides by.
bool UsableScreenSize(float v) { return std::isfinite(v) && v > 0.0f && v <= 65536.0f; }

// Decodes the fields that lie wholly inside the bytes read; fields beyond the
// end keep their values. Returns the names of fields with unexpected values.
std::string DecodeFields(const uint8_t* bytes, size_t length) {
  std::string odd;
  auto note = [&odd](const char* name) {
    if (!odd.empty()) odd += ", ";
    odd += name;
  };
  for (const ConfigField& f : kFields) {
    // Stopping at the first field that does not fit is enough because the table is in file order.
    // With 400 bytes, HdrQuality at 398 would end at 402, so it and the fields after it are left
    // alone.
    if (static_cast<size_t>(f.offset) + f.size > length) break;
    const uint8_t* p = bytes + f.offset;
    int32_t value = 0;
    bool ranged = false;
    switch (f.kind) {
      case FieldKind::Int32:
        value = GetI32(p);
        *static_cast<int32_t*>(f.data) = value;
        ranged = true;
        break;
      case FieldKind::Byte:
      // Loaded like a plain byte; this kind differs only on saving.
      case FieldKind::Confirmed:
        value = p[0];
        *static_cast<uint8_t*>(f.data) = p[0];
        ranged = true;
        break;
      case FieldKind::PackageSwitch:
        value = p[0];
        // The entry has no data pointer, so the value goes through ConfigPackageSwitch, here and
        // in the clamping below.
        ConfigPackageSwitch()->store(p[0]);
        ranged = true;
        break;
      case FieldKind::Float: {
        // Floats skip the range check at the end of the loop: MouseSpeed is stored as read and
        // corrected later by ApplyForcedValues.
        const float v = GetF32(p);
        float* target = static_cast<float*>(f.data);
        if ((target == &ScreenWidth || target == &ScreenHeight) && !UsableScreenSize(v)) {
          // A size that is not a number or not positive would break every
          // conversion of the screen size to pixels: keep the current one.
          note(f.name);
          break;
        }
        *target = v;
        break;
      }
      case FieldKind::Bytes:
        std::memcpy(f.data, p, f.size);
        break;
      case FieldKind::Reserved:
        break;
    }
    if (ranged && f.lo <= f.hi && (value < f.lo || value > f.hi)) {
      // Out of range: the nearest value in range is used, so nothing later
      // computes or indexes with it.
      note(f.name);
      // The raw value is already stored and gets overwritten: with the range 0 to 8, an
      // AnisotropyLevel of 12 becomes 8 and -1 becomes 0.
      const int32_t clamped = value < f.lo ? f.lo : f.hi;
      if (f.kind == FieldKind::Int32)
        *static_cast<int32_t*>(f.data) = clamped;
      else if (f.kind == FieldKind::PackageSwitch)
        ConfigPackageSwitch()->store(static_cast<uint8_t>(clamped));
      else
        *static_cast<uint8_t*>(f.data) = static_cast<uint8_t>(clamped);
    }
  }
  return odd;
}

// Gives these settings their fixed values whatever the file said. A change made to one of them in
// the file therefore does not survive a load.
void ApplyForcedValues() {
  // The negated test also catches NaN, which fails both comparisons. Exactly 0.5 is replaced by 1,
  // while 2.0 is kept.
  if (!(MouseSpeed > 0.5f && MouseSpeed <= 2.0f)) MouseSpeed = 1.0f;
  MusicOn = SoundNotMuted;
  BumpMapping = 1;
  HdrEffects = 1;
  // HdrEffects ends up as 1 for an HdrQuality of 0 and as 2 otherwise; the stored byte plays no
  // part.
  if (HdrQuality != 0) HdrEffects = 2;
  LevelBumpMapping = 1;
  PixelShaderVersion = 3;
  Color32Bit = 1;
  TripleBuffering = 1;
  TextureCompression = 1;
  ScenePostprocessing = 1;
  LightMapQuality = 0;
  PixelShadersAvailable = 1;
  UseFrameCounter = 1;
  NewRendererSwitch = 1;
  VegetationDensity = 0;
  VegetationRange = 25;
  MapDetailSwitch = 1;
  VegetationAnimation = 1;
  OcclusionCulling = 0;
}

void ApplyDefaultKeys() {
  // One binding among the first three slots is enough to leave the whole table as it is, its zero
  // slots included.
  if (ActionKeyTable[0] != 0 || ActionKeyTable[1] != 0 || ActionKeyTable[2] != 0) return;
  for (int slot = 0; slot < 3; ++slot) ActionKeyTable[slot] = DefaultActionKeys[slot];
  for (int slot = 3; slot < 28; ++slot) {
    // Bindings already present in slots 3 to 27 are kept. Slots from 28 up have no default here.
    if (ActionKeyTable[slot] == 0) ActionKeyTable[slot] = DefaultActionKeys[slot];
  }
}

bool StatFile(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// Nanoseconds decide between files written within the same second. Equal times give false, which
// CopyTemplate relies on.
bool OlderThan(const struct stat& a, const struct stat& b) {
  if (a.st_mtim.tv_sec != b.st_mtim.tv_sec) return a.st_mtim.tv_sec < b.st_mtim.tv_sec;
  return a.st_mtim.tv_nsec < b.st_mtim.tv_nsec;
}

// Copies the template over the user file, keeping the template's last-write
// time as a file copy does. Failures are silent: the open that follows fails.
void CopyTemplate(const std::string& templatePath, const std::string& userPath) {
  struct stat st;
  if (!StatFile(templatePath, &st)) return;
  FILE* in = std::fopen(templatePath.c_str(), "rb");
  if (!in) return;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool readOk = !std::ferror(in);
  std::fclose(in);
  // The template is read completely before anything is written, so a read error cannot leave a
  // partial copy in the user's file.
  if (!readOk) return;
  // Passing on the template's time makes both files equally old, so the next load reads the copy
  // and does not replace it again.
  WriteFileReplacing(userPath, bytes.data(), bytes.size(), &st.st_mtim);
}

}  // namespace

// ---------------------------------------------------------------------------

void KeepStoredScreenSize(float width, float height) {
  // Both sizes must be usable or neither is kept, so a save cannot mix a kept width with a current
  // height. Passing zeros drops the kept size.
  const bool keep = UsableScreenSize(width) && UsableScreenSize(height);
  KeptScreenWidth = keep ? width : 0.0f;
  KeptScreenHeight = keep ? height : 0.0f;
}

unsigned char LoadConfigFrom(const std::string& userPath, const std::string& templatePath) {
  // Any size kept earlier is dropped at the start of a load, so a caller that wants one kept has
  // to set it after loading.
  KeepStoredScreenSize(0.0f, 0.0f);
  std::string why;
  if (ExistsButUnreadable(userPath, &why)) {
    // Never replaced by the template: what it holds is unknown.
    ReportOnce(UnreadableText(userPath, why));
    // The values in memory get the same corrections as loaded ones, so forced settings and default
    // keys are in place on this path too.
    ApplyForcedValues();
    ApplyDefaultKeys();
    return 0;
  }
  struct stat userStat, templateStat;
  const bool userExists = StatFile(userPath, &userStat);
  const bool templateExists = StatFile(templatePath, &templateStat);

  FILE* file = nullptr;
  // A newer template replaces the user's file, with the values stored in it. If the copy fails,
  // the open below still finds the old file.
  if (userExists && templateExists && OlderThan(userStat, templateStat)) {
    CopyTemplate(templatePath, userPath);
    file = std::fopen(userPath.c_str(), "rb");
  } else {
    file = std::fopen(userPath.c_str(), "rb");
    // Without a user file the template is copied and the open tried again. If that fails too, file
    // stays null and the values in memory are kept.
    if (!file) {
      CopyTemplate(templatePath, userPath);
      file = std::fopen(userPath.c_str(), "rb");
    }
  }

  if (file) {
    // One byte more than the format tells a long file from a whole one.
    uint8_t bytes[ConfigFileSize + 1];
    // A whole file gives 445, a longer one stops at 446, and a shorter one gives its own length,
    // which is the limit for DecodeFields.
    const size_t length = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    const std::string odd = DecodeFields(bytes, length);
    if (length < ConfigFileSize) {
      Report(userPath + " is " + std::to_string(length) +
             " bytes long, not 445: the settings it does not reach keep their values");
    } else if (length > ConfigFileSize) {
      Report(userPath + " is longer than 445 bytes: the bytes after the settings are ignored");
    }
    if (!odd.empty())
      Report(userPath + " holds unexpected values in: " + odd +
             " (each was replaced by the nearest allowed value)");
  }

  // Both calls come after decoding, which would otherwise overwrite their results, and run even
  // when no file could be opened.
  ApplyForcedValues();
  ApplyDefaultKeys();
  return 0;
}

unsigned char LoadConfig() {
  // Without a user folder the settings come from the template alone.
  const std::string user = UserDataPath("config.cfg");
  // With no user folder both arguments name the same file. It is not older than itself, so it is
  // read without being copied.
  return LoadConfigFrom(user.empty() ? "saves/config.cfg" : user, "saves/config.cfg");
}

bool SaveConfigTo(const std::string& userPath, unsigned char confirmed) {
  // Checked first, so this mode neither writes the file nor changes the two switches below.
  if (MapCompileMode) return false;
  UseFrameCounter = 1;
  NewRendererSwitch = 1;

  // The zeros supply the Reserved bytes; the loop sets the others, as the fields leave no gaps.
  uint8_t bytes[ConfigFileSize] = {};
  for (const ConfigField& f : kFields) {
    uint8_t* p = bytes + f.offset;
    switch (f.kind) {
      case FieldKind::Int32:
        PutI32(p, *static_cast<const int32_t*>(f.data));
        break;
      case FieldKind::Byte:
        p[0] = *static_cast<const uint8_t*>(f.data);
        break;
      case FieldKind::Confirmed:
        // SettingsConfirmed itself is not changed, so memory and file may differ until the next
        // load.
        p[0] = confirmed;
        break;
      case FieldKind::PackageSwitch:
        p[0] = ConfigPackageSwitch()->load();
        break;
      case FieldKind::Float: {
        float v = *static_cast<const float*>(f.data);
        // Recognised by address, since MouseSpeed is of the same kind. The kept size goes only
        // into the file: with 1920 kept and 1280 in use, 1920 is stored and ScreenWidth stays
        // 1280.
        if (KeptScreenWidth > 0.0f && f.data == &ScreenWidth) v = KeptScreenWidth;
        if (KeptScreenHeight > 0.0f && f.data == &ScreenHeight) v = KeptScreenHeight;
        PutF32(p, v);
        break;
      }
      case FieldKind::Bytes:
        std::memcpy(p, f.data, f.size);
        break;
      case FieldKind::Reserved:
        break;  // zeros
    }
  }
  if (userPath.empty()) return false;  // no user folder: settings are not kept
  // A failed write leaves the old file as it was and is said once.
  std::string why;
  // The same test as on loading, so a file whose contents could not be read is not replaced by the
  // defaults then in memory.
  if (ExistsButUnreadable(userPath, &why)) {
    ReportOnce(UnreadableText(userPath, why));
    return false;
  }
  int error = 0;
  if (!WriteFileReplacing(userPath, bytes, sizeof bytes, nullptr, &error)) {
    ReportOnce("the settings could not be saved to " + userPath + " (" + std::strerror(error) +
               "): check that the user folder is writable and that " + userPath +
               ".tmp is not a folder");
    return false;
  }
  return true;
}

// A known folder problem turns into an empty path, for which SaveConfigTo returns false without a
// message. The result is dropped, so the caller is not told of a failure.
void SaveConfig(unsigned char confirmed) {
  // A user folder that cannot be written was said at start-up, with its reason.
  SaveConfigTo(UserDataFolderProblem().empty() ? UserDataPath("config.cfg") : std::string(), confirmed);
}

// Repeats the starting values of the globals, so a default changed at their definitions has to
// change here too. The file is not touched, and the forced values are not applied until the next
// load.
void ResetConfigDefaults() {
  Color32Bit = 0;
  TripleBuffering = 0;
  CharacterShadows = 1;
  OffscreenFrame2 = 0;
  TextureCompression = 1;
  Mirrors = 1;
  ScenePostprocessing = 1;
  MapDetailSwitch = 1;
  SettingsSwitch9 = 0;
  DrawDistance = 0;
  ResolutionIndex = 0;
  AnisotropyLevel = 0;
  TextureFiltering = 0;
  TextureQuality = 0;
  LightMapQuality = 0;
  BumpMapQuality = 0;
  SkyProjection = 0;
  PixelShadersAvailable = 0;
  BumpMapping = 1;
  AntialiasingIndex = 0;
  Gamma = 0;
  DetailTexture = 1;
  DrawVegetation = 1;
  VegetationDensity = 100;
  VegetationRange = 100;
  SoundOn = 1;
  UseEax = 0;
  SpeakerConfig = 0;
  Virtualization3D = 0;
  SoundHardwareAcceleration = 1;
  MusicOn = 1;
  MusicVolume = 100;
  NPatches = 1;
  NPatchRefinement = 2;
  ShadowQuality = 1;
  SaveSlot = 0;
  PlayerClass = 0;
  RefreshRateIndex = 0;
  SelfShadowing = 1;
  VegetationAnimation = 0;
  OcclusionCulling = 1;
  PixelShaderVersion = 0;
  VertexShaderVersion = 0;
  SoftShadows = 1;
  DynamicMusicVolume = 50;
  SoundVolume = 100;
  ObjectShadows = 0;
  // Leaves the slots unbound; ApplyDefaultKeys fills them at the next load if the file brings no
  // bindings for slots 0 to 2.
  std::memset(ActionKeyTable, 0, sizeof ActionKeyTable);
  SettingsConfirmed = 0;
  MouseSpeed = 1.0f;
  MouseInvert = 0;
  std::memset(ProfileBlock, 0, sizeof ProfileBlock);
  LevelBumpMapping = 1;
  ParallaxMapping = 1;
  HdrEffects = 0;
  ConfigReservedByte = 0;
  Windowed = 1;
  UseFrameCounter = 0;
  OffscreenFrame = 0;
  EnableVideo = 1;
  NewRendererSwitch = 0;
  HdrQuality = 0;
  AmbientOcclusion = 0;
  ScreenWidth = 640.0f;
  ScreenHeight = 480.0f;
  // Otherwise a save would still write the size kept earlier in place of 640 by 480.
  KeepStoredScreenSize(0.0f, 0.0f);
  // This switch is stored outside the globals above, so it is reset through its accessor.
  ConfigPackageSwitch()->store(1);
  NoBlood = 0;
  NoDeadBodies = 0;
  SoundNotMuted = 0;
  GraphicsQuality = 0;
  Ssao = 1;
  ParallaxOption = 1;
  Sunrays = 1;
  BumpOption = 1;
  CameraAutoTracking = 1;
  MotionBlur = 1;
  VolumetricRays = 1;
  LowShadows = 1;
  HdrOption = 1;
  Specular = 1;
  LightsNearClip = 1;
  GrassOption = 1;
  DepthOfField = 1;
  DrawDialogText = 1;
  Inking = 1;
  PlainCameraOff = 0;
  Fur = 1;
}
