// Navigation over generated waypoint webs: the web analyzer's floods for 50
// persons planning a walk each in one step (on a plain grid, and on a grid
// with diagonal links and walls that the floods must go round), and the
// node-to-node A* search
// against Boost Graph's astar_search with the same squared-distance cost and
// estimate on the same webs.
#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <random>
#include <vector>

#include "entity/helpers/WaypointSearch.h"
#include "entity/helpers/WebAnalizer.h"
#include "world/SceneRecords.h"

namespace {

// n nodes on a square grid 100 units apart (with a little jitter), linked
// both ways to their right and lower neighbours. With `wall`, the middle row
// is cut from the next one except in the last column, so a search from the
// first corner must go round. With `maze`, links also run diagonally and
// three rows are cut (diagonals included) with their gaps at alternate ends.
void MakeGridWeb(int n, bool wall = false, bool maze = false) {
  Waypoints.Clear();
  const int w = int(std::ceil(std::sqrt(double(n))));
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> jitter(-20.0f, 20.0f);
  Waypoints.nodes.resize(size_t(n));
  Waypoints.links.assign(size_t(n), {});
  for (int i = 0; i < n; ++i) {
    WaypointNode& node = Waypoints.nodes[size_t(i)];
    node.enabled = 1;
    node.position[0] = 100.0f * float(i % w) + jitter(rng);
    node.position[2] = 100.0f * float(i / w) + jitter(rng);
  }
  auto join = [](int a, int b) {
    Waypoints.links[size_t(a)].push_back(b);
    Waypoints.links[size_t(b)].push_back(a);
  };
  // Whether the links from row `row`, column `column`, down to the next row
  // are cut.
  auto cutBelow = [&](int row, int column) {
    if (wall && row == w / 2 && column != w - 1) return true;
    if (!maze) return false;
    for (int k = 1; k <= 3; ++k)
      if (row == k * w / 4) return k % 2 ? column != w - 1 : column != 0;
    return false;
  };
  for (int i = 0; i < n; ++i) {
    const int row = i / w, column = i % w;
    if (column + 1 < w && i + 1 < n) join(i, i + 1);
    if (cutBelow(row, column)) continue;
    if (i + w < n) join(i, i + w);
    if (maze && column + 1 < w && i + w + 1 < n) join(i, i + w + 1);
    if (maze && column > 0 && i + w - 1 < n) join(i, i + w - 1);
  }
  for (int i = 0; i < n; ++i) Waypoints.nodes[size_t(i)].linkCount = uint32_t(Waypoints.links[size_t(i)].size());
  PrepareWaypointWeb();
}

float Sq(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// One AI step on a 5,000-node web (state.range(0): with diagonals and walls):
// every person plans its walk to its goal.
void BM_AnalyzerFloods50Persons(benchmark::State& state) {
  MakeGridWeb(5000, false, state.range(0) != 0);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> place(0.0f, 7000.0f);
  std::vector<D3DXVECTOR3> starts, goals;
  for (int i = 0; i < 50; ++i) {
    starts.emplace_back(place(rng), 0.0f, place(rng));
    goals.emplace_back(place(rng), 0.0f, place(rng));
  }
  size_t points = 0;
  for (auto _ : state) {
    // One AI step: every person plans its walk to its goal.
    for (int i = 0; i < 50; ++i) {
      CPathTraking path;
      path.start = starts[size_t(i)];
      path.goal = goals[size_t(i)];
      path.PlanSafeMove();
      points += path.points.size();
    }
  }
  benchmark::DoNotOptimize(points);
  state.counters["persons"] = 50;
  state.counters["frame_share"] =
      benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnalyzerFloods50Persons)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Corner to opposite corner: the search crosses the whole web.
void BM_AStarOurs(benchmark::State& state) {
  const int n = int(state.range(0));
  MakeGridWeb(n, state.range(1) != 0);
  AStartPathFinder finder;
  std::vector<uint32_t> path;
  for (auto _ : state) {
    finder.FindPath(0, uint32_t(n - 1), path);
    benchmark::DoNotOptimize(path.data());
  }
  state.counters["path"] = double(path.size());
}
BENCHMARK(BM_AStarOurs)->ArgsProduct({{1000, 5000}, {0, 1}})->Unit(benchmark::kMicrosecond);

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct FoundGoal {};

class SquaredEstimate : public boost::astar_heuristic<Graph, float> {
 public:
  explicit SquaredEstimate(Vertex goal) : m_goal(goal) {}
  float operator()(Vertex v) const { return Sq(Waypoints.nodes[v].position, Waypoints.nodes[m_goal].position); }

 private:
  Vertex m_goal;
};

class StopAtGoal : public boost::default_astar_visitor {
 public:
  explicit StopAtGoal(Vertex goal) : m_goal(goal) {}
  void examine_vertex(Vertex v, const Graph&) const {
    if (v == m_goal) throw FoundGoal();
  }

 private:
  Vertex m_goal;
};

void BM_AStarBoostGraph(benchmark::State& state) {
  const int n = int(state.range(0));
  MakeGridWeb(n, state.range(1) != 0);
  Graph g{size_t(n)};
  for (int i = 0; i < n; ++i)
    for (int32_t l : Waypoints.links[size_t(i)])
      boost::add_edge(Vertex(i), Vertex(l), Sq(Waypoints.nodes[size_t(i)].position, Waypoints.nodes[size_t(l)].position),
                      g);
  const Vertex start = 0, goal = Vertex(n - 1);
  std::vector<Vertex> parent(static_cast<size_t>(n));
  std::vector<float> distance(static_cast<size_t>(n));
  size_t length = 0;
  for (auto _ : state) {
    try {
      boost::astar_search(g, start, SquaredEstimate(goal),
                          boost::predecessor_map(parent.data()).distance_map(distance.data()).visitor(StopAtGoal(goal)));
    } catch (const FoundGoal&) {
    }
    length = 1;
    for (Vertex v = goal; v != start && length <= size_t(n); v = parent[v]) ++length;
    benchmark::DoNotOptimize(parent.data());
  }
  state.counters["path"] = double(length);
}
BENCHMARK(BM_AStarBoostGraph)->ArgsProduct({{1000, 5000}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
