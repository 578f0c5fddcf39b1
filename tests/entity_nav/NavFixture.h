// Small waypoint webs built in memory for the navigation tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "core/StepTime.h"
#include "entity/helpers/WaypointSearch.h"
#include "world/SceneRecords.h"

namespace navtest {

struct NodeDef {
  float x, y, z;
  std::vector<int32_t> links;
  int32_t group = 1;
};

// Replaces the level's web by the given nodes (enabled, not blocked).
inline void MakeWeb(const std::vector<NodeDef>& defs) {
  Waypoints.Clear();
  for (const NodeDef& s : defs) {
    WaypointNode n;
    n.group = s.group;
    n.position[0] = s.x;
    n.position[1] = s.y;
    n.position[2] = s.z;
    n.enabled = 1;
    n.linkCount = uint32_t(s.links.size());
    Waypoints.nodes.push_back(n);
    Waypoints.links.push_back(s.links);
  }
}

// Links both ways between a and b.
inline void Join(std::vector<NodeDef>& defs, int32_t a, int32_t b) {
  defs[size_t(a)].links.push_back(b);
  defs[size_t(b)].links.push_back(a);
}

// A w x h grid, `spacing` apart in x and z, 4-neighbour links both ways.
inline std::vector<NodeDef> Grid(int w, int h, float spacing) {
  std::vector<NodeDef> defs;
  for (int z = 0; z < h; ++z)
    for (int x = 0; x < w; ++x) defs.push_back({x * spacing, 0.0f, z * spacing, {}});
  for (int z = 0; z < h; ++z)
    for (int x = 0; x < w; ++x) {
      if (x + 1 < w) Join(defs, z * w + x, z * w + x + 1);
      if (z + 1 < h) Join(defs, z * w + x, (z + 1) * w + x);
    }
  return defs;
}

class NavTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Waypoints.Clear();
    GetStepTime()->now = 0.0f;
  }
};

}  // namespace navtest
