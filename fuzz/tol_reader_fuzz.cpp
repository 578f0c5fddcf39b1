// libFuzzer target of the tool readers: the tool file (".tol"), the tool
// texts ("txt/tools.txt", UTF-16) and the tool names
// ("tools/tools_mapping.txt"). Any input must be read or rejected without a
// crash, a leak or a read out of bounds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSeeds.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "../tools/ToolFileWriter.h"

namespace {

using fuzzseeds::WriteSeed;

void WriteSeeds(const std::string& dir) {
  WriteSeed(dir, "pistol.tol", toolwriter::Write(toolwriter::DemoPistol("models/tools/pistol.msh")));
  toolwriter::ToolFile cut = toolwriter::DemoPistol("models/x.msh");
  WriteSeed(dir, "sizes.tol", toolwriter::WriteRaw(16, cut.image, 8, cut.block1, cut.block2));
  WriteSeed(dir, "tools.txt", toolwriter::ToolsText(toolwriter::DemoToolsText()));
  WriteSeed(dir, "tools_mapping.txt", toolwriter::DemoToolsMapping());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzzseeds::WriteSeedsWhenAsked(WriteSeeds); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ToolRecord record{};
  ParseToolFile(data, size, "tools/tool_0012.tol", record);
  ApplyToolText(reinterpret_cast<const char*>(data), size, 12, record);
  LoadToolsMappingFromText(std::string(reinterpret_cast<const char*>(data), size));
  FindToolIdByName("pistol");
  return 0;
}
