// The user settings kept in "config.cfg" in the user data folder: 88 fields,
// 445 bytes, little-endian, no header. Every setting is a plain global that the
// rest of the program reads directly.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// Size of "config.cfg" in bytes.
constexpr size_t ConfigFileSize = 445;
// Number of action-key slots in `ActionKeyTable`.
constexpr int ActionKeyCount = 128;

// The settings, in file order (the comment gives the byte offset).
extern int32_t Color32Bit;                  // 0
extern int32_t TripleBuffering;             // 4
extern int32_t CharacterShadows;            // 8
extern int32_t OffscreenFrame2;             // 12
extern int32_t TextureCompression;          // 16
extern int32_t Mirrors;                     // 20
extern int32_t ScenePostprocessing;         // 24
extern int32_t MapDetailSwitch;             // 28
extern int32_t SettingsSwitch9;             // 32
extern int32_t DrawDistance;                // 36: 0 far, 1 medium, 2 near
extern int32_t ResolutionIndex;             // 40
extern int32_t AnisotropyLevel;             // 44
extern int32_t TextureFiltering;            // 48: 0 trilinear, 1 anisotropic
extern int32_t TextureQuality;              // 52
extern int32_t LightMapQuality;             // 56
extern int32_t BumpMapQuality;              // 60
extern int32_t SkyProjection;               // 64
extern int32_t PixelShadersAvailable;       // 68
extern int32_t BumpMapping;                 // 72: console "bump"
extern int32_t AntialiasingIndex;           // 76
extern int32_t Gamma;                       // 80: 0..100
extern int32_t DetailTexture;               // 84
extern int32_t DrawVegetation;              // 88: console "grass"
extern int32_t VegetationDensity;           // 92
extern int32_t VegetationRange;             // 96
extern int32_t SoundOn;                     // 100
extern int32_t UseEax;                      // 104
extern int32_t SpeakerConfig;               // 108
extern int32_t Virtualization3D;            // 112
extern int32_t SoundHardwareAcceleration;   // 116
extern int32_t MusicOn;                     // 120
extern int32_t MusicVolume;                 // 124
extern uint8_t NPatches;                    // 128
extern int32_t NPatchRefinement;            // 129
extern int32_t ShadowQuality;               // 133
extern int32_t SaveSlot;                    // 137
extern uint8_t PlayerClass;                 // 141
extern int32_t RefreshRateIndex;            // 142
extern int32_t SelfShadowing;               // 146: console "selfshade"
extern int32_t VegetationAnimation;         // 150
extern int32_t OcclusionCulling;            // 154: console "occlude"
extern int32_t PixelShaderVersion;          // 158
extern int32_t VertexShaderVersion;         // 162
extern int32_t SoftShadows;                 // 166: console "smooth_shadows"
extern int32_t DynamicMusicVolume;          // 170
extern int32_t SoundVolume;                 // 174
extern int32_t ObjectShadows;               // 178: console "objshadows"
extern uint8_t ActionKeyTable[ActionKeyCount];  // 182: one key code per action
extern uint8_t SettingsConfirmed;           // 310
extern float MouseSpeed;                    // 311
extern int32_t MouseInvert;                 // 315
extern uint8_t ProfileBlock[32];            // 319
// 351: 32 reserved bytes, written as zeros and ignored when read.
extern int32_t LevelBumpMapping;            // 383: console "bump_level"
extern int32_t ParallaxMapping;             // 387: console "parallax"
extern uint8_t HdrEffects;                  // 391
extern uint8_t ConfigReservedByte;          // 392: kept, used by nothing
extern uint8_t Windowed;                    // 393
extern uint8_t UseFrameCounter;             // 394
extern uint8_t OffscreenFrame;              // 395
extern uint8_t EnableVideo;                 // 396
extern uint8_t NewRendererSwitch;           // 397: console "deffered" and "d"
extern int32_t HdrQuality;                  // 398
extern uint8_t AmbientOcclusion;            // 402: console "ao"
extern float ScreenWidth;                   // 403
extern float ScreenHeight;                  // 407
// 411: the resource manager's package switch (see ConfigPackageSwitch).
extern uint8_t NoBlood;                     // 412
extern uint8_t NoDeadBodies;                // 413
extern int32_t SoundNotMuted;               // 414
extern int32_t GraphicsQuality;             // 418
extern uint8_t Ssao;                        // 422
extern uint8_t ParallaxOption;              // 423
extern uint8_t Sunrays;                     // 424
extern uint8_t BumpOption;                  // 425
extern uint8_t CameraAutoTracking;          // 426
extern uint8_t MotionBlur;                  // 427
extern uint8_t VolumetricRays;              // 428
extern uint8_t LowShadows;                  // 429
extern uint8_t HdrOption;                   // 430
extern uint8_t Specular;                    // 431
extern uint8_t LightsNearClip;              // 432
extern uint8_t GrassOption;                 // 433
extern uint8_t DepthOfField;                // 434
extern uint8_t DrawDialogText;              // 435
extern int32_t Inking;                      // 436
extern int32_t PlainCameraOff;              // 440
extern uint8_t Fur;                         // 444

// Default codes of action slots 0 to 27 (DirectInput scan codes, 238/239 the
// wheel, 240..242 the mouse buttons).
extern const uint8_t DefaultActionKeys[28];

// The package switch stored in the file at offset 411: the resource manager's
// `usePackage` byte (ResourceManager::GetUsePackageFlag).
std::atomic<uint8_t>* ConfigPackageSwitch();

// Reads "config.cfg" from the user data folder, copying "saves/config.cfg"
// (relative to the current directory) over it first when the user file is
// missing or older; then applies the forced values and the default keys.
// Always returns 0.
unsigned char LoadConfig();
// Writes the settings to "config.cfg" in the user data folder; `confirmed`
// is stored as `SettingsConfirmed`. Nothing is written in the level-compiler
// mode. The file is written to a temporary file and renamed over the old one.
void SaveConfig(unsigned char confirmed);

// The same two operations on explicit paths (LoadConfig and SaveConfig call
// them with the user data folder's file and the template).
unsigned char LoadConfigFrom(const std::string& userPath, const std::string& templatePath);
// Returns true when the file was written and renamed into place.
bool SaveConfigTo(const std::string& userPath, unsigned char confirmed);

// While this run's window is smaller than the settings ask for (made to fit
// the desktop), the screen size the file keeps: SaveConfig writes it in
// place of ScreenWidth x ScreenHeight. LoadConfig and ResetConfigDefaults
// drop it (0 x 0 drops it as well).
void KeepStoredScreenSize(float width, float height);

// Puts every setting back to its value at program start.
void ResetConfigDefaults();
