// The hand-over between the main thread, which rebuilds the frustum, the
// view planes and both portal lists every frame, and a worker job that
// tests against them: under a VisibilityReadScope the worker always sees one
// whole rebuild, never a mix of two cameras. Runs under ThreadSanitizer in
// the checking build.
#include <atomic>
#include <thread>

#include "visibility_test_util.h"
#include "scene/visibility/FrameVisibility.h"

namespace {

class VisibilityThreads : public VisibilityTest {};

struct Answers {
  int box, beyond, sphere, points;
  bool operator==(const Answers& o) const {
    return box == o.box && beyond == o.beyond && sphere == o.sphere && points == o.points;
  }
};

// Probes whose answers differ between the two cameras below.
Answers Probe() {
  const D3DXVECTOR3 mn(-20, -20, 290), mx(20, 20, 310);        // behind the portal from camera A
  const D3DXVECTOR3 sideMin(400, -20, -10), sideMax(420, 20, 10);  // to camera B's side
  const float centre[3] = {0, 0, 300};
  const float points[2][3] = {{-5, 0, 300}, {5, 0, 300}};
  return {FrameViewFrustum.IsBoxVisible(mx, mn), IsBoxOutsideView(sideMin, sideMax), SphereInViewNear(centre, 5),
          PointListInView(&points[0][0], 2, 12)};
}

TEST_F(VisibilityThreads, WorkerSeesWholeRebuilds) {
  float c[4][3] = {{-50, -50, 100}, {-50, 50, 100}, {50, 50, 100}, {50, -50, 100}};
  UsePortals({Portal(c)});
  const D3DXVECTOR3 eyeA(0, 0, 0), targetA(0, 0, 1), eyeB(0, 0, -50), targetB(1, 0, -50);
  auto build = [&](bool a) {
    Look(a ? eyeA : eyeB, a ? targetA : targetB);
    SetupFrameVisibility();
    BuildPortalFrustums();
  };
  build(true);
  const Answers wantA = Probe();
  build(false);
  const Answers wantB = Probe();
  ASSERT_FALSE(wantA == wantB);

  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0}, reads{0};
  std::thread worker([&] {
    while (!stop.load()) {
      const VisibilityReadScope scope;
      const Answers got = Probe();
      if (!(got == wantA) && !(got == wantB)) mixed++;
      reads++;
    }
  });
  for (int frame = 0; frame < 400 || reads.load() < 50; ++frame) build(frame % 2 == 0);
  stop = true;
  worker.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_GT(reads.load(), 0);
}

}  // namespace
