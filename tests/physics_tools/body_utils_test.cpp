// The kinematic mover of level objects (moves only kinematic, unlocked
// bodies; non-finite moves are logged and dropped) and the perpendicular
// offset of emission directions.
#include <cmath>
#include <limits>

#include "../physics_bodies/BodiesFixture.h"
#include "physics/bodies/BodyUtils.h"

namespace {

// Builds a rotation about the y axis only, with no translation. A NaN yaw passes through sine and
// cosine into the matrix, which is how the table below gets a non-finite rotation beside a finite
// position.
D3DXMATRIX Turn(float yaw) {
  D3DXMATRIX m;
  D3DXMatrixRotationYawPitchRoll(&m, yaw, 0.0f, 0.0f);
  return m;
}

}  // namespace

// Each case builds its own body on level object row 0, then deletes it and clears the lock, so no
// case inherits state from the one before.
TEST_F(BodiesTest, MoverMovesOnlyKinematicUnlockedBodiesAndDropsNonFiniteMoves) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    bool body, kinematic, locked;
    float position[3];
    float yaw;
    bool moved;
    const char* logged;
  } cases[] = {
      {"kinematic body moves", true, true, false, {40, 120, 30}, 1.5707964f, true, nullptr},
      {"dynamic body stays", true, false, false, {40, 120, 30}, 0.0f, false, nullptr},
      {"locked body stays", true, true, true, {40, 120, 30}, 0.0f, false, nullptr},
      {"no body: nothing", false, false, false, {40, 120, 30}, 0.0f, false, nullptr},
      {"NaN position dropped", true, true, false, {nan, 120, 30}, 0.0f, false, "MoverSetPosition !nxVec.isFinite()"},
      {"infinite position dropped", true, true, false, {40, -inf, 30}, 0.0f, false,
       "MoverSetPosition !nxVec.isFinite()"},
      {"NaN rotation dropped", true, true, false, {40, 120, 30}, nan, false, "MoverSetPosition !nxMat.isFinite()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NakModel& o = NakModels.rows[0];
    o.bodyLocked = c.locked ? 1 : 0;
    GameDynamicBody* body = c.body ? LevelBody(0, false, c.kinematic) : nullptr;
    const NxVec3 before = body ? body->m_actor->getGlobalPosition() : NxVec3(0, 0, 0);
    MoverSetPosition(0, c.position, Turn(c.yaw));
    // The pose is read only after a simulation step, so a move that the solver carries out while
    // stepping has landed by then.
    Step(1);
    if (body) {
      const NxVec3 at = body->m_actor->getGlobalPosition();
      ASSERT_TRUE(at.isFinite());
      if (c.moved) {
        // Positions go in as centimetres and the actor holds metres: 40 becomes 0.4 and 120
        // becomes 1.2.
        EXPECT_NEAR(at.x, 0.4f, 1e-4f);
        EXPECT_NEAR(at.y, 1.2f, 1e-4f);
        // D3DX matrices act on row vectors and PhysX ones on column vectors, so the first row of
        // the turn becomes column 0. For a quarter turn that row is (cos, 0, -sin) = (0, 0, -1).
        EXPECT_NEAR(body->m_actor->getGlobalPose().M.getColumn(0).z, -1.0f, 1e-4f);
        // The level object follows: its world matrix's translation in cm.
        EXPECT_NEAR(o.worldMatrix[12], 40.0f, 0.01f);
        // The bounds centre lies 25 above the object's origin, so it has to be refreshed with the
        // move: 120 + 25 = 145.
        EXPECT_NEAR(o.boundsCentre[1], 120.0f + 25.0f, 0.5f);
      } else if (c.kinematic) {
        // Only kinematic bodies are held to their old place. A dynamic one may shift under the
        // simulation during the step, so for it the finite position is the only pose check.
        EXPECT_NEAR((at - before).magnitude(), 0.0f, 1e-5f);
      }
    }
    if (c.logged) EXPECT_NE(Log().find(c.logged), std::string::npos);
    delete body;
    o.bodyLocked = 0;
  }
}

TEST(PerpendicularOffset, SpreadsAlongTwoUnitAxesPerpendicularToTheDirection) {
  // This is 1 / sqrt(3), which makes (s, s, s) a unit vector like the other directions.
  const float s = 0.57735027f;
  const float directions[][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {s, s, s}, {0.6f, 0, 0.8f}, {0, 0.6f, -0.8f}};
  for (const auto& d : directions) {
    SCOPED_TRACE(testing::Message() << d[0] << " " << d[1] << " " << d[2]);
    float u[3], v[3];
    // The function answers the direction plus the offset, so offsets (1, 0) and (0, 1) give d + u
    // and d + v. Subtracting d leaves the two bare axes.
    PerpendicularOffset(d, 1.0f, 0.0f, u);
    PerpendicularOffset(d, 0.0f, 1.0f, v);
    for (int k = 0; k < 3; ++k) {
      u[k] -= d[k];
      v[k] -= d[k];
    }
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(dot(u, u), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(v, v), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(u, d), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(v, d), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(u, v), 0.0f, 1e-5f);
    // v = d x u
    EXPECT_NEAR(v[0], d[1] * u[2] - d[2] * u[1], 1e-5f);
    // Offsets combine linearly.
    float both[3];
    // The result is not normalised: for d = (0, 0, 1) its squared length is 1 + 0.09 + 4 = 5.09.
    PerpendicularOffset(d, 0.3f, -2.0f, both);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(both[k], d[k] + 0.3f * u[k] - 2.0f * v[k], 1e-5f);
  }
}
