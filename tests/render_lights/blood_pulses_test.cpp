#include <algorithm>
#include <vector>

#include "EmtWriter.h"
#include "GameDir.h"
#include "LightsFixture.h"
#include "NullTestDevice.h"
#include "scene/BloodPulses.h"
#include "effects/particles/EmitterInstances.h"

// A wound with no delay starts pulsing on the first frame after its start
// and ends 0.375 s later with its emitter's alpha at 0.
TEST_F(LightsTest, BloodPulseLifecycle) {
  testfiles::GameDir dir;
  ASSERT_TRUE(dir.Write("emitters/blood/Pulse_blood.emt",
                        emtwriter::PlainEmitter("", 4).Vec3(emtwriter::kDirection, 0, 2, 0).File()));
  ClearEmitterInstanceTable();
  ResetBloodPulsePool();
  EXPECT_NE(BloodPulsePool.Emitters[0], -1);
  EXPECT_NE(BloodPulsePool.Emitters[63], -1);
  EXPECT_EQ(BloodPulsePool.Emitters[64], -1);
  auto w = std::make_unique<BloodWound>();
  w->Active = 1;
  w->StartTime = 10.0f;
  w->Slot = 3;
  w->Colour = 0xFFAA0000u;
  w->Position[0] = 5;
  w->Direction[1] = 1;
  BloodPulsePool.SlotInUse[3] = 1;
  BloodPulsePool.Wounds.push_back(std::move(w));
  BloodWound& wound = *BloodPulsePool.Wounds[0];
  EmitterInstance* e = GetEmitterInstance(BloodPulsePool.Emitters[3]);
  ASSERT_NE(e, nullptr);

  EXPECT_EQ(UpdateBloodPulses(10.0f), 1);  // not after the start yet
  EXPECT_EQ(wound.Pulsing, 0);
  EXPECT_EQ(e->isOn, 1);
  EXPECT_EQ(e->ownerShows, 1);
  EXPECT_FLOAT_EQ(e->position.x, 5.0f);  // no person: the wound's own frame
  UpdateBloodPulses(10.1f);
  EXPECT_EQ(wound.Pulsing, 1);
  EXPECT_FLOAT_EQ(wound.StartTime, 10.1f);
  EXPECT_FLOAT_EQ(wound.Duration, 0.375f);
  EXPECT_EQ(e->colourStart, 0xFFAA0000u);
  UpdateBloodPulses(10.1f + 0.1875f);  // half way: alpha about half
  EXPECT_NEAR(double(e->colourStart >> 24), 127.0, 1.0);
  EXPECT_EQ(e->colourStart & 0xFFFFFFu, 0xAA0000u);
  EXPECT_GT(e->direction.y, 0.0f);
  UpdateBloodPulses(10.1f + 0.5f);
  EXPECT_EQ(e->colourStart >> 24, 0u);
  EXPECT_EQ(e->isFinished, 1);
  EXPECT_EQ(wound.Active, 0);
  EXPECT_EQ(BloodPulsePool.SlotInUse[3], 0);
  // Inactive wounds stay in the array until the next level start.
  EXPECT_EQ(UpdateBloodPulses(11.0f), 1);
  ResetBloodPulsePool();
  EXPECT_EQ(UpdateBloodPulses(11.0f), 0);
  ClearEmitterInstanceTable();
}

// The noise bytes lie in -127..127 and are spread over that range.
TEST_F(LightsTest, RandomOffsetTexture) {
  EngineSrand(7);
  std::vector<int8_t> bytes(64 * 2 * 64);
  FillRandomOffsets(bytes.data(), 64, 64, 128);
  const auto [lo, hi] = std::minmax_element(bytes.begin(), bytes.end());
  EXPECT_GE(*lo, -127);
  EXPECT_LE(*hi, 127);
  EXPECT_LT(*lo, -100);
  EXPECT_GT(*hi, 100);

  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64, false)), D3D_OK);
  IDirect3DTexture9* texture = nullptr;
  CreateRandomOffsetTexture(null.device, 64, 64, &texture);
  ASSERT_NE(texture, nullptr);
  D3DSURFACE_DESC desc{};
  texture->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Format, D3DFMT_V8U8);
  EXPECT_EQ(desc.Width, 64u);
  EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(texture->GetLevelCount(), 1u);
  texture->Release();
  null.Close();
}
