// The tool table: every item a person can carry, use or drop is a tool with
// an id from 1 to 9998, described by "tools/tool_NNNN.tol" and named in
// "txt/tools.txt". The files present are registered once at start-up (one
// table slot each, slot 0 spare); a tool's file is read into its slot at its
// first load in a level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

constexpr int kMaxToolId = 9998;
constexpr int kToolIdMapSize = kMaxToolId + 1;
constexpr size_t kToolRecordSize = 2940;
constexpr size_t kToolBlockSize = 616;

// One tool as an image of its file's bytes: other subsystems read the game
// data at fixed offsets, so the record keeps the stored layout (little-endian,
// 32-bit fields) and typed accessors read and write it field by field.
struct ToolRecord {
  // Offsets of the fields this engine names.
  enum : size_t {
    kModelName = 0,          // text, the world model file
    kAngles = 256,           // 3 floats: degrees in the file, radians loaded
    kModelOffset = 268,      // 3 floats, cm
    kMaxAmmo = 288,          // int32
    kFirearm = 292,          // byte
    kValueGroup1 = 312,      // 4 x int32
    kValueGroup2 = 428,      // 4 x int32
    kProjectileValue = 548,  // int32
    kDangerRadius = 552,     // float, metres
    kProjectileScale = 556,  // int32, thousandths
    kSecondAmmo = 728,       // int32
    kSecondAmmoFlag = 732,   // byte
    kSound1Name = 744,       // text, the pick-up sound
    kActiveListFlag = 936,   // byte
    kSound2Name = 964,       // text, the active item mode's sound
    kSound2Loop = 1092,      // byte
    kModelIndex = 1120,      // int32, -1 none
    kMaterial = 1124,        // int32
    kOwnId = 1128,           // int32
    kLoaded = 1136,          // int32, non-zero while loaded in this level
    kText1 = 1152,           // 128 UTF-16 units
    kText2 = 1408,           // 128 UTF-16 units
    kTextKind9 = 1668,       // int32
    kTextKind10 = 1676,      // byte
    kWeaponSoundSet = 1688,  // int32, -1 none
    kBlock1 = 1692,          // kToolBlockSize bytes
    kBlock2 = 2308,          // kToolBlockSize bytes
    kSound1Voice = 2932,     // int32
    kSound2Voice = 2936,     // int32
  };
  static constexpr size_t kTextUnits = 128;
  static constexpr size_t kNameBytes = 128;  // longest stored file name field used here

  // Offsets inside each held-model block.
  enum : size_t {
    kBlockMuzzleBone = 0,     // int32
    kBlockPresent = 4,        // byte
    kBlockModelName = 5,      // text
    kBlockEffect1Name = 133,  // text
    kBlockEffect2Name = 261,  // text
    kBlockMuzzleOffset = 392, // 3 floats, x 0.1 on load
    kBlockAngles = 404,       // 3 floats, degrees
    kBlockAimOffset = 416,    // 3 floats
    kBlockModelIndex = 428,   // int32
    kBlockEffect1 = 436,      // int32
    kBlockEffect2 = 444,      // int32
  };
  // The five block offsets that are scaled by 0.1 when loaded.
  static constexpr size_t kBlockScaledOffsets[5] = {392, 468, 480, 516, 528};

  uint8_t bytes[kToolRecordSize];

  int32_t I32(size_t at) const {
    int32_t v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  float F32(size_t at) const {
    float v;
    std::memcpy(&v, bytes + at, sizeof v);
    return v;
  }
  uint8_t U8(size_t at) const { return bytes[at]; }
  void SetI32(size_t at, int32_t v) { std::memcpy(bytes + at, &v, sizeof v); }
  void SetF32(size_t at, float v) { std::memcpy(bytes + at, &v, sizeof v); }
  // A stored file name field: at most `max` bytes, always terminated here.
  const char* Name(size_t at, char* out, size_t max) const;
  const char16_t* Text1(char16_t* out) const { return CopyText(kText1, out); }
  const char16_t* Text2(char16_t* out) const { return CopyText(kText2, out); }

 private:
  const char16_t* CopyText(size_t at, char16_t* out) const;  // out holds kTextUnits units
};

// Id -> slot: 0 for ids without a tool file (they share the spare slot 0).
extern int32_t ToolIdMap[kToolIdMapSize];
// Slots in use, the spare slot included; 1 before registration.
extern int32_t ToolCount;
// ToolCount zero-filled records, made by RegisterToolFiles.
extern std::vector<ToolRecord> ToolTable;

// Registers every tools/tool_NNNN.tol that the resource manager knows of and
// allocates the table. Once, at the one-time scene set-up.
void RegisterToolFiles();
// The record of a tool id (its slot, the spare slot for ids without a file);
// null for ids outside 0..9998 or before registration.
ToolRecord* GetToolRecord(int id);
// The fields the persons' active tool list copies from a tool with the
// active-list flag: the words at 948, 940, 960 and 956 and the bytes at 938,
// 944, 952 and 937; false for no tool or a tool without the flag.
bool ActiveToolListValues(int id, int32_t words[4], uint8_t bytes[4]);

// Loads tool `id` into its slot at its first load in the level: the id when
// loaded (or already loaded), -1 when the tool has no valid file, 0 for an id
// outside 1..9998. `keep` keeps the models between levels.
int LoadTool(int id, int keep);
// Loads the tool named by its file name, whose four characters before the
// first '.' give the id (1..9998): the id, or 0 when the name gives no valid
// id or the file is missing or invalid.
int LoadToolByFileName(const char* file, int ignored, int keep);
// At every level load: each slot unloaded, its first sound voice -1.
void ResetToolRecords();
// The ammunition values a person placed with the tool in hand starts with
// (maximum ammunition, second ammunition); false for a tool that does not load.
bool GetToolPersonValues(int toolId, float values[2]);

// A tool file's contents, checked, over a record: the first S bytes of the
// image and the two blocks (each block's slot cleared first); the rest of the
// record keeps what it held. False, with a log line naming the file and the
// record untouched, for a truncated file or sizes over the record's.
bool ParseToolFile(const uint8_t* data, size_t size, const char* name, ToolRecord& record);
