// libFuzzer target of the widget save file (".sisav"): any input is read
// into the widget manager or refused, without a crash, a runaway
// allocation, a read out of bounds, an object read as another class or a
// widget left unowned. The seed is the save of a small layer of several
// kinds, with a parent, sprites shared by an image and an image set, and a
// digit counter with its places.
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzSeeds.h"
#include "scripts/interface/SIManager.h"
#include "scripts/ScriptInterface.h"

namespace {

ScripInterfaceManager* Manager = nullptr;

void WriteSeeds(const std::string& dir) {
  std::ostringstream out;
  if (Manager->Save(out)) fuzzseeds::WriteSeed(dir, "layer.sisav", out.str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Manager = new ScripInterfaceManager();
  addScriptSprite("tile", "sheet.dds", 0, 0, 16, 16);
  addScriptSprite("tile2", "sheet.dds", 16, 0, 32, 16);
  addImageSet("set", "");
  imageSetAddSprite("set", "tile");
  imageSetAddSprite("set", "tile2");
  addStaticImage("child", "tile", "set");
  addListBox("list", "");
  listBoxAddItem("list", "one");
  addDigitCounter("count", 2, "", 0, 0, 0.2f, 0.1f);
  for (int i = 0; i < 10; ++i) digitCounterAddSprite("count", "tile");
  return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  if (Manager->Load(in)) Manager->Update(0.1f);
  return 0;
}
