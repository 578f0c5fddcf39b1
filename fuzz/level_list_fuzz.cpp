// libFuzzer target of the level list reader ("scripts/levels.xml"): any text
// parses into a list or is refused, without a crash; a read list holds at
// most the largest number of levels and one entry per root child up to it.
// The leading-number reader of its attributes takes any text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "base/files/XmlTree.h"
#include "game/menu/MenuProfileFiles.h"

namespace {

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "levels.xml",
                       std::string("<levels>\n"
                                   " <level level=\"levels/a.txt\" upText=\"12abc\" downText=\"13\" icon=\"a.dds\" "
                                   "iconUnactive=\"a_off.dds\"/>\n"
                                   " <x level=\"levels/episod_1/b.txt\" upText=\"-7\"/>\n"
                                   "</levels>\n"));
  fuzzseeds::WriteSeed(dir, "broken.xml", std::string("<levels><level level=\"a\""));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)ParseLeadingNumber(text);
  XmlNode* tree = ParseXmlTree(text, "fuzz levels.xml");
  if (!tree) return 0;
  const std::vector<LevelEntry> list = ReadLevelList(*tree, "fuzz levels.xml");
  const size_t children = static_cast<size_t>(tree->GetChildCount());
  tree->Destroy();
  delete tree;
  if (list.size() > kMaxLevelEntries || list.size() != std::min(children, kMaxLevelEntries)) std::abort();
  return 0;
}
