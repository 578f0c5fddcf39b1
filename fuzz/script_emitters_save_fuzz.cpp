// libFuzzer target of the script emitters' save file (".pesav"): any input
// is read into the factory or refused, without a crash, a runaway
// allocation, a read out of bounds or an emitter left unowned. The seed is
// the save of two emitters, one bound to a person.
#include <sys/stat.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "physics/ParticleEmitter.h"
#include "EmtWriter.h"
#include "FuzzSeeds.h"
#include "effects/particles/EmitterInstances.h"

namespace {

ParticleEmittersFactory* Factory = nullptr;

void WriteSeeds(const std::string& dir) {
  std::ostringstream out;
  if (Factory->Save(out)) fuzzseeds::WriteSeed(dir, "two.pesav", out.str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The emitter file the seed's emitters name, in the working folder.
  mkdir("emitters", 0755);
  (void)testfiles::WriteFile("emitters/fuzz.emt", emtwriter::PlainEmitter("", 4).File());
  Factory = new ParticleEmittersFactory();
  Factory->Create("smoke", "emitters/fuzz.emt");
  Factory->Create("torch", "emitters/fuzz.emt");
  if (ParticleEmitter* torch = Factory->Find("torch")) {
    torch->Bind(3, 1, true);
    torch->autoUnbindTime = 4.0f;
  }
  const int result = fuzzseeds::WriteSeedsWhenAsked(WriteSeeds);
  Factory->Clear();
  ClearEmitterInstanceTable();
  return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  if (Factory->Load(in)) Factory->Update(0.1f);
  Factory->Clear();
  ClearEmitterInstanceTable();
  return 0;
}
