/*
 * Registers a level object's three state sounds from the single file name in its row and stores
 * the results there, -1 standing for none.
 */
#include "world/SceneNakModelSounds.h"

#include <cstring>
#include <string>

#include "platform/d3dx/d3dx_math.h"
#include "sound/MapfileSound.h"
#include "world/NakModel.h"

void LoadNakModelStateSounds(int object) {
  if (object < 0 || static_cast<uint32_t>(object) >= NakModels.rows.size()) return;
  NakModel& o = NakModels.rows[object];
  o.startSound = o.loopSound = o.stopSound = -1;
  const std::string base(o.stateSoundFile, strnlen(o.stateSoundFile, sizeof o.stateSoundFile));
  const size_t dot = base.find('.');
  // Without a dot, or with nothing before it, all three stay -1. Otherwise "gate1.wav" gives
  // gate0.wav, gate1.wav and gate2.wav for start, loop and stop.
  if (dot == std::string::npos || dot == 0) return;
  int32_t* voices[3] = {&o.startSound, &o.loopSound, &o.stopSound};
  for (int k = 0; k < 3; ++k) {
    // The character before the first '.' becomes the sound's number.
    const std::string name = base.substr(0, dot - 1) + std::to_string(k) + ".wav";
    const D3DXVECTOR3 position(o.position[0], o.position[1], o.position[2]);
    *voices[k] = RegisterSound(name.c_str(), 500.0f, 2000.0f, 0, 1, &position, k == 1 ? 1 : 0, 0, 0, 0, 0);
  }
}

int PlayMaterialHitSound(const float*, int, int, int) { return -1; }
