// The script runtime's call statistics as the physics statistics report
// writes them. Minimal form until the script factory exists: no script has
// been called or updated.
#pragma once

#include <map>
#include <string>

struct ScriptStatistics {
  std::map<std::string, int> calls;  // script name to call count
  int updates = 0;
  float averageTicks = 0.0f;
};

ScriptStatistics GetScriptStatistics();
