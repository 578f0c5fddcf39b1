// libFuzzer target of the person description reader (".prs"): any input
// must be read or rejected without a crash, a leak or a read out of bounds.
// The attachment models it names are looked up as a level load does.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSeeds.h"
#include "SceneWriter.h"
#include "base/files/ResourceManager.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "world/SceneFile.h"

namespace {

using fuzzseeds::WriteSeed;

void WriteSeeds(const std::string& dir) {
  namespace sw = scenewriter;
  sw::PersonDescription guard;
  guard.head.Text(0, "models/hero.msh", 128).I32(560, 250);
  guard.attachments[0].F32(392, 10.0f).F32(516 + 20, 50.0f);
  WriteSeed(dir, "guard.prs", guard.Write());
  sw::PersonDescription small;
  small.head = sw::Record(16);
  small.attachmentSize = 8;
  small.attachments[0] = sw::Record(8);
  small.attachments[1] = sw::Record(8);
  WriteSeed(dir, "small.prs", small.Write());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  auto person = std::make_unique<PersonRecord>();
  ResourceFile* file = ResourceFile::CreateFromMemory(data, uint32_t(size), "persons/fuzz.prs");
  ReadPersonDescriptionFile(person.get(), file, "persons/fuzz.prs");
  ResourceManager::Close(file);
  ReleaseUnkeptModels();
  return 0;
}
