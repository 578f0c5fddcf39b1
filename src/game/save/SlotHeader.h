// The slot header "last.sav": 7990 little-endian bytes, no magic. The first
// 580 bytes (the level path and the clocks) are applied before the saved level
// loads, the rest after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kSlotHeaderSize = 7990;
constexpr size_t kSlotHeaderFirstPart = 580;
constexpr size_t kHeaderLevelPathSize = 508;

// Every field of the header. Fields with a home in the engine are taken from
// it when saving (CaptureSlotHeader) and put back when loading; the others
// live here between saves and are carried through unchanged.
struct SlotHeader {
  char name[32] = {};  // the 32 bytes "config.cfg" also keeps (ProfileBlock)
  char levelPath[kHeaderLevelPathSize] = {};
  int32_t titleLine = 0;
  float gameTime = 0, realTimeMs = 0;
  float calendar[5] = {2002, 9, 29, 10, 0};
  int32_t globalVariable0 = 0, reserved576 = 0;
  // Second part (offset 580 on).
  int32_t difficulty = 1;
  float heroCounters[4] = {100, 100, 0, 100};
  float reserved600[4] = {};
  float lookYaw = 0, lookPitch = 0;
  float cameraPosition[3] = {}, cameraDirection[3] = {0, 0, 1}, knockVelocity[3] = {};
  uint8_t reserved660 = 0;
  int32_t heroIndex = -1;
  uint8_t crouching = 0, savingForbidden = 0;
  int32_t itemModeType = 0;
  uint8_t itemModeActive = 0;
  int32_t activeToolSlot = 0;
  uint8_t activeTools[100][40] = {};
  int32_t cameraPathPlaying = 0, sceneMode = 0, heroControlDisabled = 0;
  uint8_t menuEscapeDisabled = 0;
  int32_t pauseWord = 0;
  float viewScale = 1.2f;
  uint8_t slowMotion = 0, projectileSlowMotion = 0;
  float slowMotionFactor = 0.1f, projectileTimeScale = 1, freeCameraSpeed = 1;
  int32_t cameraPathIndex = 0;
  int32_t cameraPathStates[16] = {};
  uint8_t groupMode = 2, groupModeBytes[4] = {3, 3, 3, 3};
  int32_t groupModeWord = 0;
  uint8_t groupModeFlag = 0;
  int32_t action99Value = 0, action99Reference = 0;
  uint8_t quakeOn = 0;
  float quakeStart = 0, quakeParams[2] = {};
  uint8_t notes[256][12] = {};
  float cameraEye[3] = {}, cameraLookAt[3] = {};
  int32_t noteCount = 0;
  uint8_t skipArmed = 0;
  int32_t skipSlot = 0, skipTrigger = 0, skipArmedBy = 0;
  uint8_t itemView = 0;
  int32_t itemViewModel = 0, itemViewVolume = 0, reserved7941 = 0;
  float action120Value = 0;
  uint8_t underWater = 0, fogOn = 0;  // the hero under water (UnderwaterFlag)
  uint32_t fogColour = 0;
  float fogStart = 0, fogEnd = 0;
  uint32_t fogFourth = 0;
  uint8_t motionBlur = 0;
  uint32_t motionBlurFactor = 0;
  uint8_t reserved7972 = 0;
  int32_t musicPosition = 0, ambientPosition = 0;
  float fieldOfView = 70;
  uint32_t ambientColour = 0;
  uint8_t heightFog = 0;
};

// The header as the game now stands.
extern SlotHeader CurrentSlotHeader;

std::vector<uint8_t> WriteSlotHeader(const SlotHeader& h);
// Reads the first part; false when the data is shorter than it or the level
// path is not terminated within its 508 bytes (the header is then refused).
bool ReadSlotHeaderFirst(const std::vector<uint8_t>& data, SlotHeader& h);
// Reads the rest. A short header leaves the unread fields as they were, except
// the saving-forbidden byte and the item mode, which are cleared first. Stored
// list record sizes above the entries in memory are read up to the entry size
// and skipped past. False when the header was short.
bool ReadSlotHeaderRest(const std::vector<uint8_t>& data, SlotHeader& h);

// Copies the engine's values into CurrentSlotHeader (the level path included).
void CaptureSlotHeader();
// Puts the engine's values of each part back from CurrentSlotHeader.
void ApplySlotHeaderFirst();
void ApplySlotHeaderRest();
