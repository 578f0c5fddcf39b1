// Sound sets loaded by name patterns: a person's footsteps for every surface
// material, its jump sound and its cries, with a fall-back to the "global"
// folder; and the thirteen menu sounds addressed by a menu-sound id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Menu-sound ids 0-12 are filled by LoadMenuSounds; every other id is -1.
extern int32_t MenuSoundIds[64];

// A surface material as the step sounds see it: its name (the step
// sub-folder), its number (-1 for an empty entry) and whether it has steps.
struct StepSoundMaterial {
  std::string name;
  int32_t number = -1;
  bool hasSteps = false;
};
// The surface materials, in table order: the surface material loader fills it
// with the defined materials' names (others, and before any load, "default").
extern std::vector<StepSoundMaterial> StepSoundMaterials;

// A group of cries of a person: up to four voices and how many there are.
struct PersonCryGroup {
  int32_t voices[4] = {-1, -1, -1, -1};
  uint8_t count = 0;
};
struct PersonCries {
  PersonCryGroup hscream, fall, scream, rand2, rand3, death;
};

void LoadPersonSoundSet(int32_t steps[64][8], PersonCries& cries, const float position[3], const char* folder,
                        bool loadSteps);
// In a path holding "/steps": everything after the separator that follows
// "/steps" becomes name + "/".
std::string SetStepsSubfolder(const std::string& path, const std::string& name);
// Everything from the "steps" of the first "/steps" becomes the file name.
std::string SetFileBesideSteps(const std::string& path, const std::string& fileName);

void LoadMenuSounds();
void PlayMenuSound(int id);
void ApplyMenuSoundsVolume();
