// libFuzzer target of a saved game's header and packed level dump: the first
// input byte chooses the reader (header halves, packed dump, unpacked dump);
// any input is read or refused without a crash or a read out of bounds.
#include <cstdint>
#include <vector>

#include "FuzzSeeds.h"
#include "game/save/LevelDump.h"
#include "game/save/RleFile.h"
#include "game/save/SlotHeader.h"
#include "persons/PersonTable.h"
#include "world/LevelTrigger.h"
#include "world/NakModel.h"

namespace {

void WriteSeeds(const std::string& dir) {
  SlotHeader h;
  h.levelPath[0] = 'a';
  std::vector<uint8_t> header = WriteSlotHeader(h);
  header.insert(header.begin(), 0);
  fuzzseeds::WriteSeed(dir, "header", header);
  std::vector<uint8_t> dump = WriteLevelDumpBytes();
  std::vector<uint8_t> packed = RlePack(dump.data(), dump.size());
  packed.insert(packed.begin(), 1);
  fuzzseeds::WriteSeed(dir, "packed", packed);
  dump.insert(dump.begin(), 2);
  fuzzseeds::WriteSeed(dir, "dump", dump);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int i = 0; i < 2; ++i) CreatePersonRecord(i);
  PersonCount = 2;
  NakModels.rows.assign(2, NakModel());
  NakModels.count = 2;
  TriggerTable.assign(2, LevelTrigger());
  return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t> input(data + 1, data + size);
  switch (data[0] % 3) {
    case 0: {
      SlotHeader h;
      if (ReadSlotHeaderFirst(input, h)) ReadSlotHeaderRest(input, h);
      break;
    }
    case 1: {
      std::vector<uint8_t> out;
      if (RleUnpack(input, out, 1u << 22)) ReadLevelDumpBytes(out, "fuzz");
      break;
    }
    default:
      SavedGameLoading = 1;
      ReadLevelDumpBytes(input, "fuzz");
      break;
  }
  return 0;
}
