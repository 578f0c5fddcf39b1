// libFuzzer target of the cracks file reader (a breakable model's ".xml":
// its crack sound, script and collision switch) and the XML parser under it:
// any input must be read or rejected without a crash, a leak or a read out
// of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "physics/level/LevelObjectBreaking.h"
#include "base/files/XmlTree.h"

namespace {

using fuzzseeds::WriteSeed;

void WriteSeeds(const std::string& dir) {
  WriteSeed(dir, "crate.xml",
            "<cracks crack_sound=\"sounds/crate_break.wav\" crack_script=\"scripts/crate.lua\" "
            "cracks_collision=\"0\"/>\n");
  WriteSeed(dir, "list.xml", "<cracks cracks_collision=\"1, 0; 2\">\n  <piece name=\"a\"/>\n</cracks>\n");
  WriteSeed(dir, "empty_value.xml", "<cracks cracks_collision=\"\"/>");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  XmlNode* root = ParseXmlTree(std::string(reinterpret_cast<const char*>(data), size), "models/fuzz.xml");
  const CracksSettings settings = ReadCracksSettings(root);
  size_t touched = (settings.sound ? settings.sound->size() : 0) + (settings.script ? settings.script->size() : 0);
  (void)touched;
  if (root) {
    root->Destroy();
    delete root;
  }
  return 0;
}
