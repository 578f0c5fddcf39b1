// libFuzzer target of the script factory's save file (".sfsav"): any input
// is read into the factory or refused, without a crash, a runaway
// allocation, a read out of bounds or a script object left unowned. The
// seed is the save of a script object with a variable and a named sound,
// and a global variable.
#include <sys/stat.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSeeds.h"
#include "scripts/ScriptFactory.h"

namespace {

ScriptFactory* Factory = nullptr;

void WriteSeeds(const std::string& dir) {
  std::ostringstream out;
  if (Factory->Save(out)) fuzzseeds::WriteSeed(dir, "level.sfsav", out.str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The script file the seed's script object names, in the working folder.
  mkdir("scripts", 0755);
  (void)testfiles::WriteFile("scripts/fuzz.script", "x = 1");
  Factory = new ScriptFactory();
  Factory->AddScript("Scripts/Run/run0", "scripts/fuzz.script", 10, 0);
  if (GameScript* script = Factory->Find("Scripts/Run/run0")) {
    script->RegVar("count", 3.0f);
    SoundPtr& hum = script->sounds["hum"];
    hum.file = "sounds/fuzz.wav";
    hum.minDistance = 100.0f;
    hum.maxDistance = 2000.0f;
    hum.stateFlags = 5;
    hum.playPosition = 4410;
    hum.volume = -700;
  }
  Factory->RegGlobalVar("saved", 1.0f);
  return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Factory->Load(in, "fuzz.sfsav");
  return 0;
}
