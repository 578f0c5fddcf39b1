// libFuzzer target of the front-end menu's readers: a level result file, the
// text of "curUser.info" and the level list "scripts/levels.xml". Any input
// must be read or rejected without a crash, a leak or a read out of bounds,
// and a player name read from the current-player text must stay inside the
// profile folder.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSeeds.h"
#include "core/XmlTree.h"
#include "game/LevelList.h"
#include "game/PlayerProfiles.h"

namespace {

void WriteSeeds(const std::string& dir) {
  fuzzseeds::WriteSeed(dir, "result.bin", std::string("\x4b\0\0\0\x50\0\0\0\x03\0\0\0\x03\0\0\0\x02\0\0\0", 20));
  fuzzseeds::WriteSeed(dir, "curUser.info", std::string("anna\r\n"));
  fuzzseeds::WriteSeed(dir, "levels.xml",
                       std::string("<levels><l level=\"levels/demo.txt\" upText=\"3000\" downText=\"3001x\" "
                                   "icon=\"demo.dds\" iconUnactive=\"demo_locked.dds\"/></levels>"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  LevelResult result;
  ParseLevelResult(data, size, result);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string name = CurrentPlayerFromText(text);
  if (!name.empty() && !IsValidProfileName(name)) std::abort();
  if (!name.empty() && ProfileFolderIn("/p/", name).find("/p/") != 0) std::abort();
  LevelResultFileName(text);
  std::unique_ptr<XmlNode> root(ParseXmlTree(text, "scripts/levels.xml"));
  std::vector<LevelEntry> levels = ParseLevelList(root.get());
  for (size_t i = 0; i < levels.size(); ++i) NameLevelElements(levels[i], static_cast<int>(i));
  if (root) root->Destroy();
  return 0;
}
