// libFuzzer target of the animation mapping (a person's description ".xml",
// "AnimationAb/mapping": the clips by name with their play settings and
// command lists): any input must be read or rejected without a crash, a
// leak or a read out of bounds. The clips it names are recorded, not loaded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "base/files/XmlTree.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/animation/AnimationOwner.h"

namespace {

using fuzzseeds::WriteSeed;

void WriteSeeds(const std::string& dir) {
  WriteSeed(dir, "guard.xml",
            "<entity>\n <AnimationAb>\n  <mapping path=\"anims/guard\">\n"
            "   <idle name=\"idle\" prob=\"3\" loop=\"end\" start=\"0\" end=\"40\" speed=\"1.5\"/>\n"
            "   <group>\n    <walk name=\"walk\" lookat=\"0.5\" spinelookat=\"0\" blend_time=\"0.2\" "
            "cool_down=\"2\" exit=\"1\"/>\n   </group>\n  </mapping>\n </AnimationAb>\n</entity>\n");
  WriteSeed(dir, "bare.xml", "<e><AnimationAb><mapping><a name=\"\"/></mapping></AnimationAb></e>");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  XmlNode* tree = ParseXmlTree(std::string(reinterpret_cast<const char*>(data), size), "persons/fuzz.xml");
  if (!tree) return 0;
  if (const XmlNode* element = tree->FindByPath("AnimationAb/mapping")) {
    AnimationOwner owner;
    owner.typeName = "fuzz";
    AnimationMapping mapping(element, &owner);
    mapping.FindByName("idle");
  }
  tree->Destroy();
  delete tree;
  GetAnimationHolder()->Clear();
  return 0;
}
