// The battle's cover search over 5,000 cover markers within its radius: for
// each free marker the hide attack sectors of its kind are placed at it and
// tested against the enemy, the nearest that reaches wins (goal: under 1 ms).
// Also the cover-attack point search over the same markers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "Entity/Ability/AnimationAb.h"
#include "Entity/Behavior/CoverAttackBehavior.h"
#include "Entity/Behavior/CoverBehavior.h"
#include "Entity/Brain/AIObjectRegistry.h"
#include "Entity/Entity.h"
#include "LUA/Control/EntityList.h"
#include "core/XmlTree.h"
#include "persons/PersonTable.h"

namespace {

// Two benchmarks each build a CoverScene, which fills the global person table, attaches an entity
// list to it, loads the sector tree into the owner and scatters markers of three kinds. The scene
// then publishes its registry globally, so it must outlive the searches. Only the searches run
// inside the timed loops. The tree has hide attack sectors for crate and wall but none for barrel,
// so a third of the markers have no sectors of their kind.
const char* const kTree =
    "<entity><AnimationAb><mapping path=\"anims/none\"><nowpn><hide>"
    "<crate><attack><a angle=\"20\" distance_far=\"25\"><shoot name=\"s1\"/></a>"
    "<b angle=\"20\" angle_incr=\"40\" distance_far=\"15\"><shoot name=\"s2\"/></b></attack></crate>"
    "<wall><attack><a angle=\"15\" distance_near=\"2\" distance_far=\"30\"><shoot name=\"s3\"/></a></attack></wall>"
    "</hide><cover_attack><crate><valid><a angle=\"25\" distance_far=\"25\"><shoot name=\"v1\"/></a></valid>"
    "</crate></cover_attack></nowpn></mapping></AnimationAb></entity>";

struct CoverScene {
  std::unique_ptr<EntityList> list;
  CEntity* owner = nullptr;
  CEntity* enemy = nullptr;
  AIObjectRegistry registry;

  explicit CoverScene(int markers) {
    // Both person slots are filled before the list is made, because its constructor takes
    // PersonCount and Attach takes the table.
    ReleasePersonTable();
    Person(0);
    Person(1);
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    owner = list->GetByID(0);
    enemy = list->GetByID(1);
    owner->SetPosition(D3DXVECTOR3(0, 0, 0));
    // The enemy stands 1500 units from the owner (1200 and 900 along the axes), inside the
    // 2000-unit marker disc.
    enemy->SetPosition(D3DXVECTOR3(1200, 0, 900));
    XmlNode* tree = ParseXmlTree(kTree, "cover bench");
    owner->Ability<CAnimationAb>(kAnimationSlot)->LoadFromXml(tree);
    tree->Destroy();
    delete tree;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const char* kinds[] = {"crate", "wall", "barrel"};
    for (int i = 0; i < markers; ++i) {
      auto* m = new AIObjCoverPoint();
      m->SetName(kinds[i % 3]);
      // The square root spreads markers evenly over the disc's area: a draw of 0.25 gives radius
      // 1000, and that inner half-radius circle holds a quarter of the area.
      const float r = 2000.0f * std::sqrt(unit(rng)), a = 6.2831853f * unit(rng);
      m->position = D3DXVECTOR3(r * std::cos(a), 0, r * std::sin(a));
      m->rotation = D3DXVECTOR3(0, 6.2831853f * unit(rng), 0);
      registry.Insert(m);
    }
    SetAIObjectRegistry(&registry);
  }
  ~CoverScene() {
    // The global pointer is cleared before the registry member dies, and the list is dropped
    // before the person table it was attached to.
    SetAIObjectRegistry(nullptr);
    list.reset();
    ReleasePersonTable();
  }
  static void Person(int slot) {
    PersonRecord* p = AllocatePersonSlot(slot);
    std::strncpy(reinterpret_cast<char*>(p), "models/guard.msh", 127);
    p->sceneByte128 = 1;
    p->group = 10;
    if (PersonCount <= slot) PersonCount = slot + 1;
  }
};

void BM_CoverSearch5000(benchmark::State& state) {
  CoverScene scene(5000);
  CoverSearchResult r;
  r.owner = scene.owner;
  r.enemy = scene.enemy;
  for (auto _ : state) benchmark::DoNotOptimize(FindCoverPoint(r, 2000.0f));
  // Read after the loop, so it reports how the last search ended; 0 means the timing covers
  // searches without a winner.
  state.counters["found"] = r.marker ? 1 : 0;
}
BENCHMARK(BM_CoverSearch5000)->Unit(benchmark::kMicrosecond);

void BM_CoverAttackPointSearch5000(benchmark::State& state) {
  CoverScene scene(5000);
  const D3DXVECTOR3 target = scene.enemy->GetPosition();
  AIObjCoverPoint* found = nullptr;
  for (auto _ : state)
    benchmark::DoNotOptimize(found = FindCoverAttackPoint(scene.enemy, scene.owner, target));
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_CoverAttackPointSearch5000)->Unit(benchmark::kMicrosecond);

}  // namespace
