// The bodies fixture with a small loaded crack-piece model and no pending
// breaks before or after each test.
#pragma once

#include "../physics_bodies/BodiesFixture.h"
#include "physics/level/LevelObjectBreaking.h"
#include "world/NakModel.h"

class CrackPiecesTest : public BodiesTest {
 protected:
  void SetUp() override {
    BodiesTest::SetUp();
    if (HasFatalFailure()) return;
    NakModelBreaks.clear();
    pieceModel = BodyModel("models/test/crate_piece.msh", {BoxCollider(10.0f)}, 2.0f, 0);
    ASSERT_GE(pieceModel, 0);
  }
  void TearDown() override {
    NakModelBreaks.clear();
    BodiesTest::TearDown();
  }
  int pieceModel = -1;
};
