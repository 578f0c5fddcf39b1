// The sound system's per-frame update: the listener step over 64 voices and
// 32 sound sources and the emitter step over 16 streamed 3D emitters, with 16
// sound-occluder volumes in the level, on OpenAL Soft's loopback output (no
// mixing thread: the time is the engine's own work and its AL calls).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "../tests/support/SoundFixtures.h"
#include "../tools/DemoSounds.h"
#include "physics/level/LevelVolumes.h"
#include "core/LoopState.h"
#include "device/FrameClock.h"
#include "device/CameraState.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEmitters.h"
#include "sound/SoundOcclusion.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "world/SceneRecords.h"

namespace {

// Builds a sound scene in a temporary folder, then times the listener and emitter updates while
// the camera moves each frame. The constructor writes its own WAV and Ogg files and opens the
// device before it adds occluders, voices, sources and emitters, since these name the files by
// relative paths. The scene lives in the engine's globals, so the destructor takes it down before
// the benchmark function can build another.
struct SoundScene {
  std::string folder, oldCwd;
  soundtest::Loopback loop{44100};
  SoundScene() {
    char pattern[] = "/tmp/engine_bench_XXXXXX";
    folder = mkdtemp(pattern);
    char cwd[4096];
    oldCwd = getcwd(cwd, sizeof cwd) ? cwd : ".";
    // The sound paths below are relative, so the run stops here rather than write its files into
    // the caller's folder.
    if (chdir(folder.c_str()) != 0) std::abort();
    // The final 0 keeps a driver that the environment already names.
    setenv("ALSOFT_DRIVERS", "null", 0);
    for (int i = 0; i < 8; ++i)
      demosounds::WriteWav("sounds/v" + std::to_string(i) + ".wav",
                           demosounds::Make(0.5, 1, [i](int, double t, float* o) {
                             o[0] = 0.4f * float(std::sin(2 * M_PI * (200 + 40 * i) * t));
                           }));
    demosounds::WriteOgg("music/bed.ogg", demosounds::MusicLoop(4.0, {220, 196, 175, 165}, 0.25));
    MenuState = 0;
    InitSoundDevice();
    // 16 occluders on a grid between the listener and the sounds.
    for (int i = 0; i < 16; ++i) {
      LevelVolumeRecord r;
      // The centres run from x = -1500 to 1500 in steps of 200; with half extents of 80 this
      // leaves a gap of 40 between neighbours.
      r.SetF32(LevelVolumeLayout::kPosition, -1500.0f + 200.0f * float(i));
      r.SetF32(LevelVolumeLayout::kPosition + 8, 600.0f);
      for (int k = 0; k < 3; ++k) r.SetF32(LevelVolumeLayout::kHalfExtents + 4 * size_t(k), 80.0f);
      r.SetI32(LevelVolumeLayout::kKind, kVolumeKindSoundOccluder);
      r.SetU8(OccluderLayout::kMaterial, uint8_t(i % 8));
      LevelVolumeRecords.push_back(r);
    }
    UpdateLevelVolumes();
    for (int i = 0; i < 64; ++i) {
      const D3DXVECTOR3 at(-1600.0f + 50.0f * float(i), 0.0f, 1200.0f);
      const int v = RegisterSound(("sounds/v" + std::to_string(i % 8) + ".wav").c_str(), 100, 5000, 0, 1, &at, 1, 0,
                                  0, 0, 0);
      if (SoundVoice* voice = GetSoundVoice(v)) voice->Active = 1;
    }
    for (int i = 0; i < 32; ++i) {
      SoundSource* s = GetSoundSource("sounds/v" + std::to_string(i % 8) + ".wav", true, false, true);
      const float at[3] = {-1600.0f + 100.0f * float(i), 0.0f, 1300.0f};
      s->SetPlacement(at, 0, 5000, 1.0f);
      s->Play(true, true, false, true);
    }
    for (int i = 0; i < 16; ++i) {
      const float at[3] = {-1600.0f + 200.0f * float(i), 0.0f, 1400.0f};
      PlayEmitter(AddSoundEmitter3D("music/bed.ogg", at, 200, 5000));
    }
  }
  ~SoundScene() {
    FreeSoundEmitters();
    FreeAllSounds();
    ReleaseSoundDevice();
    CloseAudioDevice();
    // Google Benchmark may call the function more than once while it settles the iteration count;
    // records left here would give the next scene 32 occluders instead of 16.
    LevelVolumeRecords.clear();
    UpdateLevelVolumes();
    if (chdir(oldCwd.c_str()) != 0) std::abort();
    (void)std::system(("rm -rf '" + folder + "'").c_str());
  }
};

void BM_SoundFrameUpdate(benchmark::State& state) {
  SoundScene scene;
  FrameFactor = 1.0f;
  int frame = 0;
  for (auto _ : state) {
    // The camera turns and walks a little every frame.
    const float a = 0.01f * float(frame++);
    CameraState.eye[0] = 100.0f * std::sin(a);
    // The target is one unit from the eye in x and z, at angle a from +z, so a full turn takes
    // about 628 frames.
    CameraState.target[0] = CameraState.eye[0] + std::sin(a);
    CameraState.target[2] = CameraState.eye[2] + std::cos(a);
    // A fixed sixtieth of a second per frame keeps scene time independent of how fast the loop
    // runs.
    SceneClock = SceneClock.load() + 1.0 / 60.0;
    UpdateSoundListener();
    UpdateSoundEmitters();
  }
  state.counters["voices"] = VoiceCount();
  state.counters["sources"] = SoundSourceCount();
  state.counters["emitters"] = double(SoundEmitterList.size());
}
BENCHMARK(BM_SoundFrameUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
