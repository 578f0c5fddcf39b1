// The animation player of 64 demo guards per game step: BasicBlender::Update
// (advance, look-at, blend, the front copy) and ApplyToInstance (the pose
// into the model instance), half of them walking and half idling, with a
// new animation (and so a blend) every 30 steps. items_per_second counts
// persons animated; a second benchmark times the animator's world matrices
// alone for one guard.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tools/DemoAnims.h"
#include "../tools/DemoLevel.h"
#include "../tools/MeshWriter.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/control/GameMgr.h"
#include "core/ConsoleVars.h"
#include "base/files/XmlTree.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/animation/AnimationOwner.h"
#include "persons/animation/BasicBlender.h"
#include "persons/PersonTable.h"

namespace {

constexpr int kPersons = 64;

// The three vectors run in parallel: index i is one guard in each of them. Mappings and blenders
// are built on a raw pointer to their owner, and the owner in turn points at its mapping, so the
// unique_ptrs keep those addresses fixed while the vectors grow.
struct Guards {
  std::string folder;
  std::vector<std::unique_ptr<AnimationOwner>> owners;
  std::vector<std::unique_ptr<AnimationMapping>> mappings;
  std::vector<std::unique_ptr<BasicBlender>> blenders;

  Guards() {
    char pattern[] = "/tmp/engine_bench_anim_XXXXXX";
    // mkdtemp fills in the X characters of the array in place and returns null on failure; the
    // fallback /tmp is then what the destructor must leave standing.
    const char* made = mkdtemp(pattern);
    folder = made ? made : "/tmp";
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    // All paths below are relative to this folder. If the change fails, owners and blenders stay
    // empty, which the benchmarks test for before they index them.
    if (chdir(folder.c_str()) != 0) return;
    mkdir("models", 0755);
    mkdir("anims", 0755);
    mkdir("anims/guard", 0755);
    const std::vector<uint8_t> mesh = meshwriter::Write(meshwriter::BoxFigure());
    demolevel::WriteBytes("models/guard.msh", mesh.data(), mesh.size());
    for (const auto& f : demoanims::Files()) demolevel::WriteBytes(f.first, f.second.data(), f.second.size());
    XmlNode* tree = ParseXmlTree(demoanims::GuardEntityDescription(), "guard");
    const XmlNode* mapping = tree ? tree->FindByPath("AnimationAb/mapping") : nullptr;
    cv::ai = 1;
    GetStepTime()->step = 1.0f / 60.0f;
    for (int i = 0; i < kPersons; ++i) {
      // Rows of eight, 200 units apart: guard 10 stands at x = 400, z = 200.
      const float at[3] = {float(i % 8) * 200.0f, 0.0f, float(i / 8) * 200.0f};
      CreatePersonRecord(PersonCount);
      auto owner = std::make_unique<AnimationOwner>();
      owner->person = CreatePerson("models/guard.msh", at, 0.1f * float(i), false, 0, false, false, 0, -1);
      owner->typeName = "guard";
      owner->descriptionFile = demoanims::kGuardEntityDescription;
      owner->FollowPerson();
      mappings.push_back(std::make_unique<AnimationMapping>(mapping, owner.get()));
      owner->mapping = mappings.back().get();
      blenders.push_back(std::make_unique<BasicBlender>(owner.get()));
      // Odd guards start out walking; even ones get no Play call here.
      if (i % 2) blenders.back()->Play(owner->mapping->FindByName("walk"));
      owners.push_back(std::move(owner));
    }
    // The mapping node lies inside this tree, so the tree has to last until the loop has built its
    // last AnimationMapping.
    if (tree) {
      tree->Destroy();
      delete tree;
    }
  }
  ~Guards() {
    // Blenders and mappings go while their owners still exist; the owners themselves are destroyed
    // after this body has run.
    blenders.clear();
    mappings.clear();
    ReleasePersonTable();
    if (folder != "/tmp") (void)std::system(("rm -rf '" + folder + "'").c_str());
  }
};

Guards& Shared() {
  // Built on the first call, ahead of the timed loop, and shared by both benchmarks.
  static Guards g;
  return g;
}

void BM_BlenderUpdate64(benchmark::State& state) {
  Guards& g = Shared();
  if (g.owners.empty() || g.owners[0]->person < 0) {
    state.SkipWithError("the guards could not be created");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    // At step 30 the sum is 1 + i, so even guards change to walk and odd ones to idle; at step 60
    // they swap back.
    if (++step % 30 == 0)
      for (size_t i = 0; i < g.blenders.size(); ++i)
        g.blenders[i]->Play(g.owners[i]->mapping->FindByName((step / 30 + int(i)) % 2 ? "walk" : "idle"));
    for (auto& blender : g.blenders) {
      blender->Update();
      blender->ApplyToInstance();
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPersons);
}

void BM_AnimatorWorldMatrices(benchmark::State& state) {
  Guards& g = Shared();
  // The constructor set guard 1 walking, but the other benchmark may have changed its animation
  // since.
  if (g.blenders.empty() || !g.blenders[1]->EnsureTracks()) {
    state.SkipWithError("no guard");
    return;
  }
  SkeletonAnimator* track = g.blenders[1]->Current();
  for (auto _ : state) {
    track->Advance(1.0f / 60.0f);
    track->UpdateWorldMatrices();
    track->ApplyEntityTransform();
    benchmark::DoNotOptimize(track->bones.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_BlenderUpdate64);
BENCHMARK(BM_AnimatorWorldMatrices);
