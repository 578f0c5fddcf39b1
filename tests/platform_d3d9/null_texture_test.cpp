// Textures, copies, vertex input, draws, queries and device loss of the
// Direct3D 9 layer on its null backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "NullTestDevice.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_testing.h"

namespace {

// The value is a made-up non-null handle with no window behind it, so it only suits a device that
// does not touch its window.
HWND FakeWindow() { return reinterpret_cast<HWND>(0x1234); }

// Every test gets its own device: SetUp opens it and TearDown closes it, so no bindings or device
// state pass from one test to the next. Objects made through the helpers belong to the test, which
// has to release them itself.
class NullDevice : public ::testing::Test {
 protected:
  // The adapter description is read here, at opening time. A test that wants other adapter
  // settings must close the device, change the member and call SetUp again. If Open fails, the
  // fatal assertion leaves device null and gtest skips the test body.
  void SetUp() override {
    pp = NullTestDevice::Params(64, 32, true, FakeWindow());
    ASSERT_EQ(null.Open(pp, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, adapter), D3D_OK);
    device = null.device;
  }
  void TearDown() override { null.Close(); }
  // The caller owns the returned reference. A failed creation is reported through EXPECT, which
  // does not stop the test, so a caller that goes on to use the pointer may want its own ASSERT on
  // it.
  IDirect3DTexture9* Texture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(w, h, levels, usage, f, pool, &t, nullptr), D3D_OK);
    return t;
  }
  // The returned surface carries a reference of its own, which the caller has to release in
  // addition to the texture's.
  IDirect3DSurface9* Level(IDirect3DTexture9* t, UINT level = 0) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(level, &s), D3D_OK);
    return s;
  }
  // Reads one texel of a 32-bit format from a surface that can be locked. Rows are found through
  // the pitch, and memcpy avoids any alignment or aliasing assumption about the locked memory.
  // When the lock fails the marker value comes back, so the caller's comparison fails instead of
  // reading through an unset pointer.
  static uint32_t Pixel(IDirect3DSurface9* s, int x, int y) {
    D3DLOCKED_RECT lr;
    if (s->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK) return 0xDEADBEEF;
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
    s->UnlockRect();
    return v;
  }
  // Kept as a member so that a test can change it between Close and a second SetUp.
  d3d9::AdapterDesc adapter = d3d9::DefaultNullAdapter();
  NullTestDevice null;
  IDirect3DDevice9* device = nullptr;  // null.device
  // Tests that call Reset pass a copy, because Reset takes a pointer it may write through and the
  // original must stay as it was.
  D3DPRESENT_PARAMETERS pp{};
};

TEST_F(NullDevice, LevelPitchAndSizePerFormat) {
  struct Case {
    D3DFORMAT format;
    UINT width, height;
    INT pitch;   // bytes of a row (of 4 x 4 blocks for DXT)
    UINT rows;   // rows (block rows) a level holds
  };
  // The expected pitches are rows rounded up to 4 bytes: A8 at width 5 needs 5 bytes and gets 8,
  // R5G6B5 at width 3 needs 6 and gets 8. DXT sizes count blocks, rounding up: DXT3 at 5 x 5 is 2
  // blocks of 16 bytes by 2 block rows, and DXT1 at 2 x 2 still takes one whole 8-byte block.
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 5, 3, 20, 3}, {D3DFMT_X8R8G8B8, 7, 1, 28, 1},
      {D3DFMT_A8, 5, 3, 8, 3},        {D3DFMT_L8, 4, 2, 4, 2},
      {D3DFMT_R5G6B5, 3, 2, 8, 2},    {D3DFMT_A1R5G5B5, 2, 2, 4, 2},
      {D3DFMT_A4R4G4B4, 6, 1, 12, 1}, {D3DFMT_R32F, 3, 3, 12, 3},
      {D3DFMT_G16R16F, 2, 2, 8, 2},   {D3DFMT_A16B16G16R16F, 3, 1, 24, 1},
      {D3DFMT_V8U8, 3, 1, 8, 1},      {D3DFMT_DXT1, 16, 8, 32, 2},
      {D3DFMT_DXT1, 2, 2, 8, 1},      {D3DFMT_DXT3, 5, 5, 32, 2},
      {D3DFMT_DXT5, 16, 8, 64, 2},    {D3DFMT_DXT5, 4, 12, 16, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture9* t = Texture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED);
    ASSERT_NE(t, nullptr);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, c.pitch);
    // The free functions must give the same numbers as a real lock, since callers may use them to
    // size their own buffers.
    EXPECT_EQ(D3DFormatRowPitch(c.format, c.width), static_cast<UINT>(c.pitch));
    EXPECT_EQ(D3DFormatRowCount(c.format, c.height), c.rows);
    // The whole level is writable.
    std::memset(lr.pBits, 0xAB, static_cast<size_t>(lr.Pitch) * c.rows);
    EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    t->Release();
  }
}

// Zero levels asks for the full chain. The longer side decides its length: 64 halves to 1 in six
// steps, giving seven levels, while the height reaches 1 at level 4 and is held there instead of
// going to 0.
TEST_F(NullDevice, MipChainsHaveHalvedLevelsDownToOne) {
  IDirect3DTexture9* t = Texture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetLevelCount(), 7u);
  const UINT sizes[7][2] = {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}};
  for (UINT l = 0; l < 7; ++l) {
    D3DSURFACE_DESC d{};
    ASSERT_EQ(t->GetLevelDesc(l, &d), D3D_OK);
    EXPECT_EQ(d.Width, sizes[l][0]) << l;
    EXPECT_EQ(d.Height, sizes[l][1]) << l;
    EXPECT_EQ(d.Pool, D3DPOOL_MANAGED);
  }
  D3DSURFACE_DESC d{};
  // Valid levels are 0 to 6, so 7 is the first index past the end. Both lookups must refuse it,
  // and the surface pointer must stay null.
  EXPECT_EQ(t->GetLevelDesc(7, &d), D3DERR_INVALIDCALL);
  IDirect3DSurface9* s = nullptr;
  EXPECT_EQ(t->GetSurfaceLevel(7, &s), D3DERR_INVALIDCALL);
  EXPECT_EQ(s, nullptr);
  t->Release();
  IDirect3DTexture9* bad = nullptr;
  // Eight levels is one more than a 64 x 16 texture can have, so the request is refused and not
  // cut down to seven.
  EXPECT_EQ(device->CreateTexture(64, 16, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &bad, nullptr),
            D3DERR_INVALIDCALL);
  // Automatic mip generation shows one level.
  IDirect3DTexture9* autogen =
      Texture(32, 32, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  ASSERT_NE(autogen, nullptr);
  // Zero levels was requested here as well, but with automatic generation the lower levels are not
  // exposed, so the count is 1 and not the 6 of a plain 32 x 32 chain.
  EXPECT_EQ(autogen->GetLevelCount(), 1u);
  autogen->Release();
}

TEST_F(NullDevice, CreateChecksPoolsUsagesAndFormats) {
  struct Case {
    UINT w, h;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
  };
  // The two error codes are kept apart. Combinations that break a rule, such as a managed render
  // target, a managed dynamic texture or a zero width, give D3DERR_INVALIDCALL. A format that
  // cannot serve the request, such as DXT1 as a render target or P8 outside the scratch pool,
  // gives D3DERR_NOTAVAILABLE.
  const Case cases[] = {
      {16, 16, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
      {16, 16, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {16, 16, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {16, 16, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
      {0, 16, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {8192, 16, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {16, 16, D3DUSAGE_RENDERTARGET, D3DFMT_DXT1, D3DPOOL_DEFAULT, D3DERR_NOTAVAILABLE},
      {16, 16, 0, D3DFMT_P8, D3DPOOL_MANAGED, D3DERR_NOTAVAILABLE},
      {16, 16, 0, D3DFMT_P8, D3DPOOL_SCRATCH, D3D_OK},  // scratch takes any format
      {16, 16, D3DUSAGE_RENDERTARGET, D3DFMT_R32F, D3DPOOL_DEFAULT, D3D_OK},
      {16, 16, D3DUSAGE_DEPTHSTENCIL, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
      {16, 16, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " usage " << c.usage << " pool " << c.pool);
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(device->CreateTexture(c.w, c.h, 1, c.usage, c.format, c.pool, &t, nullptr),
              c.expected);
    // The out pointer has to agree with the result: set on success and null on every refusal.
    EXPECT_EQ(t != nullptr, c.expected == D3D_OK);
    // The refused rows leave t null, which is why this is not a plain t->Release().
    SafeRelease(t);
  }
}

TEST_F(NullDevice, LockRulesOfTextureLevels) {
  IDirect3DTexture9* managed = Texture(16, 16, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DTexture9* staticDefault = Texture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* dynamic = Texture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* target = Texture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* dxt = Texture(16, 16, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED);
  D3DLOCKED_RECT lr{};
  // A default-pool texture can be locked only when it is dynamic, so the static one and the render
  // target below are both refused. The zeroed lr also shows that a failed lock hands out no
  // pointer.
  EXPECT_EQ(staticDefault->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(lr.pBits, nullptr);
  EXPECT_EQ(target->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  ASSERT_EQ(dynamic->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  EXPECT_EQ(dynamic->UnlockRect(0), D3D_OK);
  // The lock was already closed by the line before, so a second unlock has nothing to match and is
  // an error.
  EXPECT_EQ(dynamic->UnlockRect(0), D3DERR_INVALIDCALL);
  // A rectangle lock points into the level; a level is locked once.
  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // Remembered as the address of the level's first texel. The later rectangle check compares
  // against it, which relies on the level keeping the same memory from one lock to the next.
  uint8_t* base = static_cast<uint8_t*>(lr.pBits);
  D3DLOCKED_RECT again{};
  // The second lock goes into its own structure so that lr still describes the lock that is open.
  EXPECT_EQ(managed->LockRect(0, &again, nullptr, 0), D3DERR_INVALIDCALL);
  managed->UnlockRect(0);
  RECT r{3, 2, 8, 5};
  ASSERT_EQ(managed->LockRect(0, &lr, &r, 0), D3D_OK);
  // The rectangle starts at left 3, top 2. A row is 16 texels of 4 bytes, or 64 bytes, so the
  // pointer lies 2 * 64 + 3 * 4 = 140 bytes into the level.
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits), base + 2 * 64 + 3 * 4);
  managed->UnlockRect(0);
  // The right edge is exclusive and may be at most 16; 17 reaches one texel past the level.
  RECT outside{8, 8, 17, 9};
  EXPECT_EQ(managed->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  // The texture was made with two levels, so index 2 is the first invalid one.
  EXPECT_EQ(managed->LockRect(2, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  // DXT levels lock whole blocks.
  ASSERT_EQ(dxt->LockRect(0, &lr, nullptr, 0), D3D_OK);
  base = static_cast<uint8_t*>(lr.pBits);
  dxt->UnlockRect(0);
  // Left 4 and top 8 are block column 1 and block row 2. A DXT5 block has 16 bytes and a row of
  // the level has 4 blocks, so the expected offset is 2 * 64 + 16 = 144 bytes.
  RECT blocks{4, 8, 12, 16};
  ASSERT_EQ(dxt->LockRect(0, &lr, &blocks, 0), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits), base + 2 * 64 + 1 * 16);
  dxt->UnlockRect(0);
  // The left edge at 2 falls inside a block, and a lock cannot start there.
  RECT unaligned{2, 0, 8, 4};
  EXPECT_EQ(dxt->LockRect(0, &lr, &unaligned, 0), D3DERR_INVALIDCALL);
  for (auto* t : {managed, staticDefault, dynamic, target, dxt}) t->Release();
}

TEST_F(NullDevice, CubeFacesAndVolumeSlicesKeepTheirOwnContents) {
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(device->CreateCubeTexture(8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr),
            D3D_OK);
  // An edge of 8 gives levels of 8, 4, 2 and 1.
  EXPECT_EQ(cube->GetLevelCount(), 4u);
  // All six faces are written before any is read back, so faces that shared memory would show the
  // value of the last write. Level 1 is used so that the offset of a lower level inside each face
  // is tested too.
  for (int f = 0; f < 6; ++f) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(f), 1, &lr, nullptr, 0), D3D_OK);
    // Four bytes fill exactly the first texel. Face 0 gets 0x10 in each byte and face 5 gets 0x60.
    std::memset(lr.pBits, 0x10 * (f + 1), 4);
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(f), 1);
  }
  for (int f = 0; f < 6; ++f) {
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(f), 1, &s), D3D_OK);
    D3DSURFACE_DESC d{};
    s->GetDesc(&d);
    EXPECT_EQ(d.Width, 4u);
    // Multiplying by 0x01010101 repeats the byte four times, so face 0 must read 0x10101010.
    EXPECT_EQ(Pixel(s, 0, 0), 0x01010101u * (0x10 * (f + 1)));
    s->Release();
  }
  IDirect3DSurface9* s = nullptr;
  // Faces are numbered 0 to 5, so 6 is the first invalid one.
  EXPECT_EQ(cube->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(6), 0, &s), D3DERR_INVALIDCALL);
  cube->Release();

  IDirect3DVolumeTexture9* vol = nullptr;
  ASSERT_EQ(device->CreateVolumeTexture(8, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &vol,
                                        nullptr),
            D3D_OK);
  // The levels are 8 x 4 x 4, 4 x 2 x 2, 2 x 1 x 1 and 1 x 1 x 1. Each dimension halves on its own
  // and stops at 1.
  EXPECT_EQ(vol->GetLevelCount(), 4u);
  D3DVOLUME_DESC vd{};
  ASSERT_EQ(vol->GetLevelDesc(1, &vd), D3D_OK);
  EXPECT_EQ(vd.Width, 4u);
  EXPECT_EQ(vd.Height, 2u);
  EXPECT_EQ(vd.Depth, 2u);
  D3DLOCKED_BOX box{};
  ASSERT_EQ(vol->LockBox(0, &box, nullptr, 0), D3D_OK);
  // A row is 8 texels of 4 bytes, or 32 bytes, and a slice is 4 such rows, or 128 bytes.
  EXPECT_EQ(box.RowPitch, 32);
  EXPECT_EQ(box.SlicePitch, 128);
  uint8_t* base = static_cast<uint8_t*>(box.pBits);
  vol->UnlockBox(0);
  // The members are left, top, right, bottom, front, back, so this box starts at x 1, y 2, z 3.
  // Its first texel lies 3 * 128 + 2 * 32 + 4 = 452 bytes from the base.
  D3DBOX part{1, 2, 3, 4, 3, 4};
  ASSERT_EQ(vol->LockBox(0, &box, &part, 0), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(box.pBits), base + 3 * 128 + 2 * 32 + 1 * 4);
  vol->UnlockBox(0);
  // The back plane is exclusive and the level has 4 slices, so 5 is too deep.
  D3DBOX tooDeep{0, 0, 1, 1, 0, 5};
  EXPECT_EQ(vol->LockBox(0, &box, &tooDeep, 0), D3DERR_INVALIDCALL);
  vol->Release();
}

TEST_F(NullDevice, LevelSurfacesShareTheTexturesReferences) {
  IDirect3DTexture9* t = Texture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DSurface9* s = Level(t);
  // The surface keeps the texture alive after the texture's own reference goes.
  EXPECT_EQ(t->Release(), 1u);
  D3DSURFACE_DESC d{};
  EXPECT_EQ(s->GetDesc(&d), D3D_OK);
  EXPECT_EQ(d.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));
  // Taken while the surface alone keeps the texture alive. Texture and level count as a single
  // resource, so the last release must lower the number by exactly one.
  int live = d3d9::LiveResourceCount(device);
  EXPECT_EQ(s->Release(), 0u);
  EXPECT_EQ(d3d9::LiveResourceCount(device), live - 1);
}

TEST_F(NullDevice, ResetWaitsForDefaultPoolTexturesAndKeepsManagedOnes) {
  IDirect3DTexture9* target = Texture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* managed = Texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // Sixteen bytes are the whole first row of a 4 x 4 texture; the check after Reset reads the last
  // of them, byte 15.
  std::memset(lr.pBits, 0x5A, 16);
  managed->UnlockRect(0);
  // Bound on purpose, so that the test can later see Reset clear the binding.
  ASSERT_EQ(device->SetTexture(0, managed), D3D_OK);
  IDirect3DSurface9* level = Level(target);
  target->Release();  // the level surface still holds the texture

  // The device goes through the usual sequence: lost, then ready to be reset, then working. While
  // it is lost, Present and even a correct Reset report the loss.
  d3d9::SimulateDeviceState(device, D3DERR_DEVICELOST);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  D3DPRESENT_PARAMETERS p = pp;
  EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
  d3d9::SimulateDeviceState(device, D3DERR_DEVICENOTRESET);
  p = pp;
  // Reset is allowed in this state but must fail, because the level surface still keeps a
  // default-pool texture alive. The failure leaves the device waiting for a reset, so the call can
  // be repeated once the surface is gone.
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  // This drops the last reference to the render target texture, the only thing that held up the
  // reset.
  level->Release();
  p = pp;
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  // Reset unbinds textures; the managed texture keeps its contents.
  IDirect3DBaseTexture9* bound = nullptr;
  ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
  EXPECT_EQ(bound, nullptr);
  ASSERT_EQ(managed->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[15], 0x5A);
  managed->UnlockRect(0);
  managed->Release();
}

TEST_F(NullDevice, CopyRulesFollowThePools) {
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  IDirect3DTexture9* rtTex = Texture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* plainTex = Texture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* managedTex = Texture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DSurface9 *rt = Level(rtTex), *plainLevel = Level(plainTex), *managedLevel = Level(managedTex);
  // Each of these differs from the target in one respect, namely size, format or pool, so that a
  // refused copy can be traced to a single rule.
  IDirect3DSurface9 *sys = nullptr, *sysSmall = nullptr, *sys565 = nullptr, *offDefault = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sysSmall, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &sys565, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &offDefault, nullptr), D3D_OK);
  // Used as a source for a 16 x 16 destination this forces a stretch by two. The fill row uses it
  // as a plain sub-rectangle.
  RECT quarter{0, 0, 8, 8};
  struct Case {
    const char* what;
    HRESULT result;
    HRESULT expected;
  };
  // The device calls run while the array is being filled, from the top row to the bottom one, and
  // the loop below only compares the stored results. Later rows therefore work on contents left by
  // earlier ones, which does no harm because only the return codes are checked.
  const Case cases[] = {
      {"stretch back buffer into target texture", device->StretchRect(back, nullptr, rt, nullptr, D3DTEXF_NONE), D3D_OK},
      {"stretch from a managed level", device->StretchRect(managedLevel, nullptr, rt, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL},
      {"stretch into a plain texture level", device->StretchRect(rt, nullptr, plainLevel, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL},
      {"stretch into system memory", device->StretchRect(rt, nullptr, sys, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL},
      {"stretch scaling into a plain surface", device->StretchRect(rt, &quarter, offDefault, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL},
      {"stretch same size into a plain surface", device->StretchRect(rt, nullptr, offDefault, nullptr, D3DTEXF_NONE), D3D_OK},
      {"stretch with an anisotropic filter", device->StretchRect(back, nullptr, rt, nullptr, D3DTEXF_ANISOTROPIC), D3DERR_INVALIDCALL},
      {"stretch onto itself", device->StretchRect(rt, nullptr, rt, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL},
      {"update from system memory into a default level", device->UpdateSurface(sys, nullptr, plainLevel, nullptr), D3D_OK},
      {"update into a target", device->UpdateSurface(sysSmall, nullptr, rt, nullptr), D3D_OK},
      {"update into a managed level", device->UpdateSurface(sys, nullptr, managedLevel, nullptr), D3DERR_INVALIDCALL},
      {"update from a default surface", device->UpdateSurface(offDefault, nullptr, plainLevel, nullptr), D3DERR_INVALIDCALL},
      {"update across formats", device->UpdateSurface(sys565, nullptr, plainLevel, nullptr), D3DERR_INVALIDCALL},
      {"render target data into system memory", device->GetRenderTargetData(rt, sys), D3D_OK},
      {"render target data of another size", device->GetRenderTargetData(rt, sysSmall), D3DERR_INVALIDCALL},
      {"render target data of another format", device->GetRenderTargetData(rt, sys565), D3DERR_INVALIDCALL},
      {"render target data from a plain surface", device->GetRenderTargetData(offDefault, sys), D3DERR_INVALIDCALL},
      {"render target data into default pool", device->GetRenderTargetData(rt, offDefault), D3DERR_INVALIDCALL},
      {"fill a target", device->ColorFill(rt, nullptr, 0xFF00FF00), D3D_OK},
      {"fill a default plain surface", device->ColorFill(offDefault, &quarter, 0xFF00FF00), D3D_OK},
      {"fill system memory", device->ColorFill(sys, nullptr, 0xFF00FF00), D3DERR_INVALIDCALL},
      {"fill a plain texture level", device->ColorFill(plainLevel, nullptr, 0xFF00FF00), D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  for (IDirect3DSurface9* s : {back, rt, plainLevel, managedLevel, sys, sysSmall, sys565, offDefault}) s->Release();
  for (IDirect3DTexture9* t : {rtTex, plainTex, managedTex}) t->Release();
}

TEST_F(NullDevice, CopiesMoveTheContents) {
  IDirect3DTexture9* rtTex = Texture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DSurface9* rt = Level(rtTex);
  IDirect3DSurface9* sys = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  // The right edge is exclusive, so columns 0 to 3 are filled. Texel (3, 7) is the last one inside
  // and (4, 0) the first one outside.
  RECT left{0, 0, 4, 8};
  ASSERT_EQ(device->ColorFill(rt, nullptr, 0xFF0000FF), D3D_OK);
  ASSERT_EQ(device->ColorFill(rt, &left, 0x80FF0000), D3D_OK);
  // The render target is read through a system memory copy. That copy is a snapshot, so it has to
  // be taken again after each change to the target.
  ASSERT_EQ(device->GetRenderTargetData(rt, sys), D3D_OK);
  EXPECT_EQ(Pixel(sys, 0, 0), 0x80FF0000u);
  EXPECT_EQ(Pixel(sys, 3, 7), 0x80FF0000u);
  EXPECT_EQ(Pixel(sys, 4, 0), 0xFF0000FFu);
  // Clears reach the target's contents too.
  ASSERT_EQ(device->SetRenderTarget(0, rt), D3D_OK);
  // The viewport covers texels 2 and 3 in both directions, and Clear without rectangles is limited
  // to it. It must be set after SetRenderTarget, which resets the viewport to the full size of the
  // new target.
  D3DVIEWPORT9 vp{2, 2, 2, 2, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->GetRenderTargetData(rt, sys), D3D_OK);
  EXPECT_EQ(Pixel(sys, 2, 2), 0xFF00FF00u);
  // Just outside the viewport, so the blue from the earlier fill must still be there.
  EXPECT_EQ(Pixel(sys, 4, 4), 0xFF0000FFu);
  // A scaled stretch into a target takes the nearest texels.
  IDirect3DSurface9* big = nullptr;
  ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &big, nullptr), D3D_OK);
  // The target is twice as large, so texel n of it comes from texel n / 2 of the source. Texel (5,
  // 5) reads the green (2, 2), (1, 1) the red (0, 0) and (15, 15) the blue (7, 7). The target was
  // created lockable so that Pixel can read it directly.
  ASSERT_EQ(device->StretchRect(rt, nullptr, big, nullptr, D3DTEXF_POINT), D3D_OK);
  EXPECT_EQ(Pixel(big, 1, 1), 0x80FF0000u);
  EXPECT_EQ(Pixel(big, 15, 15), 0xFF0000FFu);
  EXPECT_EQ(Pixel(big, 5, 5), 0xFF00FF00u);
  big->Release();
  sys->Release();
  rt->Release();
  rtTex->Release();
}

TEST_F(NullDevice, UpdateTextureCopiesTheDirtyRegionOnly) {
  IDirect3DTexture9* src = Texture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  IDirect3DTexture9* dst = Texture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  D3DLOCKED_RECT lr;
  // A plain lock of level 0 marks the whole level dirty, so the first update copies all of it.
  ASSERT_EQ(src->LockRect(0, &lr, nullptr, 0), D3D_OK);
  std::memset(lr.pBits, 0x11, 8 * 32);
  src->UnlockRect(0);
  // A successful update also clears the source's dirty region. Without that the next update would
  // copy everything again and the test could not tell the regions apart.
  ASSERT_EQ(device->UpdateTexture(src, dst), D3D_OK);
  // Now only a locked rectangle is dirty; writes without the dirty mark stay.
  ASSERT_EQ(src->LockRect(0, &lr, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
  std::memset(lr.pBits, 0x22, 8 * 32);
  src->UnlockRect(0);
  // The source now holds 0x22 everywhere, but only this 2 x 2 corner is marked. Texel (1, 1) must
  // change in the destination while (5, 5) keeps the 0x11 of the first update.
  RECT r{0, 0, 2, 2};
  ASSERT_EQ(src->AddDirtyRect(&r), D3D_OK);
  ASSERT_EQ(device->UpdateTexture(src, dst), D3D_OK);
  // The destination is a static default-pool texture and cannot be locked. Its contents are
  // therefore stretched into a render target and read from there into system memory.
  IDirect3DTexture9* check = Texture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DSurface9 *from = Level(dst), *to = Level(check);
  ASSERT_EQ(device->StretchRect(from, nullptr, to, nullptr, D3DTEXF_NONE), D3D_OK);
  IDirect3DSurface9* sys = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  ASSERT_EQ(device->GetRenderTargetData(to, sys), D3D_OK);
  EXPECT_EQ(Pixel(sys, 1, 1), 0x22222222u);
  EXPECT_EQ(Pixel(sys, 5, 5), 0x11111111u);
  // Kinds, pools and sizes must match.
  IDirect3DTexture9* small = Texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  // The 8 x 8 source has a 4 x 4 level 1, and that is the level matched with the top of the
  // destination.
  EXPECT_EQ(device->UpdateTexture(src, small), D3D_OK);  // the extra top level is skipped
  IDirect3DTexture9* wide = Texture(16, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  // No level of the source is 16 x 4, so there is nothing to start the copy from.
  EXPECT_EQ(device->UpdateTexture(src, wide), D3DERR_INVALIDCALL);
  // The direction is wrong: the source has to be in system memory and the destination in the
  // default pool.
  EXPECT_EQ(device->UpdateTexture(dst, src), D3DERR_INVALIDCALL);
  for (IDirect3DSurface9* s : {from, to, sys}) s->Release();
  for (IDirect3DTexture9* t : {src, dst, check, small, wide}) t->Release();
}

TEST_F(NullDevice, FvfSizesAndDeclarations) {
  struct Case {
    DWORD fvf;
    UINT size;
  };
  // The sizes are sums of the parts: XYZRHW is 16 bytes, XYZ and a normal 12 each, a diffuse
  // colour 4, and a texture coordinate pair 8. TEXCOORDSIZE3 makes the pair three floats, giving
  // 12 + 12 + 12 = 36. Four betas add 16 bytes even when the last holds packed indices, giving 12
  // + 16 + 12 = 40.
  const Case cases[] = {
      {D3DFVF_XYZRHW | D3DFVF_TEX1, 24},
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, 28},
      {D3DFVF_XYZ | D3DFVF_DIFFUSE, 16},
      {D3DFVF_XYZ | D3DFVF_TEX1, 20},
      {D3DFVF_XYZ, 12},
      {D3DFVF_XYZ | D3DFVF_TEX2, 28},
      {D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2, 32},
      {D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2, 36},
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0), 36},
      {D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL, 40},
  };
  for (const Case& c : cases) EXPECT_EQ(D3DFVFVertexSize(c.fvf), c.size) << std::hex << c.fvf;

  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
      {2, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
  UINT n = 0;
  // With a null array the call only reports the number of elements. The end marker is counted, so
  // three elements give 4, which is also the size of the array below.
  ASSERT_EQ(decl->GetDeclaration(nullptr, &n), D3D_OK);
  EXPECT_EQ(n, 4u);
  D3DVERTEXELEMENT9 back[4];
  ASSERT_EQ(decl->GetDeclaration(back, &n), D3D_OK);
  EXPECT_EQ(std::memcmp(back, elements, sizeof back), 0);
  // A bound declaration outlives its last reference until it is unbound.
  ASSERT_EQ(device->SetVertexDeclaration(decl), D3D_OK);
  // The count the application sees drops to 0, yet the device's binding keeps the object in being.
  // GetVertexDeclaration then hands out a new reference, which has to be released again.
  EXPECT_EQ(decl->Release(), 0u);
  IDirect3DVertexDeclaration9* current = nullptr;
  ASSERT_EQ(device->GetVertexDeclaration(&current), D3D_OK);
  EXPECT_EQ(current, decl);
  current->Release();
  // This ends the binding that kept the declaration alive, so decl must not be used as an object
  // from here on.
  ASSERT_EQ(device->SetVertexDeclaration(nullptr), D3D_OK);

  // Two elements claim the same usage with the same usage index, which a declaration may not
  // contain.
  const D3DVERTEXELEMENT9 twice[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      D3DDECL_END()};
  EXPECT_EQ(device->CreateVertexDeclaration(twice, &decl), D3DERR_INVALIDCALL);
  // decl still held the old pointer before the call, so this shows that a failed creation clears
  // the out parameter.
  EXPECT_EQ(decl, nullptr);
}

TEST_F(NullDevice, DrawsAreRecordedWithStateAndVertices) {
  IDirect3DTexture9* t = Texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(device->CreateVertexBuffer(96, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr), D3D_OK);
  // Clears the record after the set-up, so that the draw indices checked below start from zero.
  d3d9::ClearDeviceRecord(device);
  struct V {
    float x, y, z, rhw, u, v;
  } quad[4] = {{0, 0, 0, 0.5f, 0, 0}, {8, 0, 0, 0.5f, 1, 0}, {8, 8, 0, 0.5f, 1, 1}, {0, 8, 0, 0.5f, 0, 1}};
  ASSERT_EQ(device->SetTexture(0, t), D3D_OK);
  ASSERT_EQ(device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
  ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR), D3D_OK);
  // Bound before the user memory draw so that there is a binding for that draw to remove.
  ASSERT_EQ(device->SetStreamSource(0, vb, 0, 24), D3D_OK);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(V)), D3D_OK);
  // Drawing from user memory unbinds stream 0.
  IDirect3DVertexBuffer9* stream = nullptr;
  // Both start at 1, so the zero stride read below must have been written by the call.
  UINT offset = 1, stride = 1;
  ASSERT_EQ(device->GetStreamSource(0, &stream, &offset, &stride), D3D_OK);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(stride, 0u);
  ASSERT_EQ(device->SetStreamSource(0, vb, 0, 24), D3D_OK);
  // Starting at vertex 1, one triangle uses vertices 1 to 3, the last three of the 96 / 24 = 4 in
  // the buffer.
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 1, 1), D3D_OK);
  EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
  // No index buffer has been set on this device, so an indexed draw has nothing to read.
  EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);

  const d3d9::CallRecord& rec = d3d9::DeviceRecord(device);
  // Only the two accepted draws are recorded; the refused calls leave no entry.
  ASSERT_EQ(rec.draws.size(), 2u);
  const d3d9::DrawRecord& up = rec.draws[0];
  EXPECT_EQ(up.type, D3DPT_TRIANGLEFAN);
  // A fan of n triangles has n + 2 vertices, so two triangles use all four corners of the quad.
  EXPECT_EQ(up.vertexCount, 4u);
  EXPECT_TRUE(up.userMemory);
  EXPECT_EQ(up.fvf, static_cast<DWORD>(D3DFVF_XYZRHW | D3DFVF_TEX1));
  EXPECT_EQ(up.textures[0], t);
  EXPECT_EQ(up.renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(TRUE));
  EXPECT_EQ(up.stageStates[0][D3DTSS_COLORARG2], D3DTA_TFACTOR);
  ASSERT_EQ(up.vertices.size(), sizeof quad);
  // The record holds the vertex bytes themselves, which lets a test check what was drawn from user
  // memory.
  EXPECT_EQ(std::memcmp(up.vertices.data(), quad, sizeof quad), 0);
  EXPECT_FALSE(rec.draws[1].userMemory);
  EXPECT_EQ(rec.draws[1].startVertex, 1u);
  EXPECT_EQ(rec.draws[1].stride, 24u);
  // A lost device draws nothing.
  d3d9::SimulateDeviceState(device, D3DERR_DEVICELOST);
  // A draw on a lost device reports success, so the result alone does not show that it was
  // dropped. The unchanged count does.
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(V)), D3D_OK);
  EXPECT_EQ(d3d9::DeviceRecord(device).draws.size(), 2u);
  d3d9::SimulateDeviceState(device, D3D_OK);
  // The bindings are removed first, so that the releases below are not held back by the device.
  device->SetTexture(0, nullptr);
  device->SetStreamSource(0, nullptr, 0, 0);
  vb->Release();
  t->Release();
}

TEST_F(NullDevice, TexturesOfSystemMemoryCannotBeBound) {
  IDirect3DTexture9* sys = Texture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
  EXPECT_EQ(device->SetTexture(0, sys), D3DERR_INVALIDCALL);
  // Pixel samplers end at 15, and 16 belongs to no range. Passing null leaves the sampler index as
  // the only possible reason for the error.
  EXPECT_EQ(device->SetTexture(16, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetTexture(257, nullptr), D3D_OK);  // a vertex sampler
  sys->Release();
}

TEST_F(NullDevice, OcclusionQueriesAnswerAfterThePendingPolls) {
  // The adapter settings take effect when the device is opened, so the one made by the fixture is
  // closed and a second one opened. TearDown closes that second device.
  null.Close();
  adapter.queryPendingPolls = 2;
  adapter.occlusionResult = 77;
  SetUp();
  // A null out pointer only asks whether the query type is supported and creates nothing.
  EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3D_OK);
  EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_VCACHE, nullptr), D3DERR_NOTAVAILABLE);
  IDirect3DQuery9* q = nullptr;
  ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &q), D3D_OK);
  EXPECT_EQ(q->GetDataSize(), 4u);
  ASSERT_EQ(q->Issue(D3DISSUE_BEGIN), D3D_OK);
  ASSERT_EQ(q->Issue(D3DISSUE_END), D3D_OK);
  DWORD pixels = 0;
  // Counts the S_FALSE answers. With two pending polls configured, the first two calls report that
  // the result is not ready and the third delivers it.
  int polls = 0;
  HRESULT hr;
  while ((hr = q->GetData(&pixels, sizeof pixels, D3DGETDATA_FLUSH)) == S_FALSE) ++polls;
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(pixels, 77u);
  d3d9::SimulateDeviceState(device, D3DERR_DEVICELOST);
  // A result that was already available is not handed out again while the device is lost.
  EXPECT_EQ(q->GetData(&pixels, sizeof pixels, 0), D3DERR_DEVICELOST);
  d3d9::SimulateDeviceState(device, D3D_OK);
  q->Release();
}

TEST_F(NullDevice, ShadersNeedAVersionAndAnEnd) {
  // After the version comes a comment token whose upper bits give a length of one, then that one
  // word, then the end token. The shader's length has to be found by stepping over the comment,
  // and all four words, 16 bytes, belong to it.
  const DWORD ps[] = {D3DPS_VERSION(2, 0), 0x0000FFFE | (1u << 16), 0x12345678, 0x0000FFFF};
  IDirect3DPixelShader9* shader = nullptr;
  ASSERT_EQ(device->CreatePixelShader(ps, &shader), D3D_OK);
  UINT size = 0;
  ASSERT_EQ(shader->GetFunction(nullptr, &size), D3D_OK);
  EXPECT_EQ(size, sizeof ps);
  // The code is well formed, but its version token is that of a vertex shader, so the pixel shader
  // call must refuse it.
  const DWORD wrongKind[] = {D3DVS_VERSION(2, 0), 0x0000FFFF};
  IDirect3DPixelShader9* bad = nullptr;
  EXPECT_EQ(device->CreatePixelShader(wrongKind, &bad), D3DERR_INVALIDCALL);
  EXPECT_EQ(bad, nullptr);
  ASSERT_EQ(device->SetPixelShader(shader), D3D_OK);
  const float c0[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  ASSERT_EQ(device->SetPixelShaderConstantF(0, c0, 1), D3D_OK);
  float back[4] = {};
  ASSERT_EQ(device->GetPixelShaderConstantF(0, back, 1), D3D_OK);
  EXPECT_EQ(std::memcmp(c0, back, sizeof c0), 0);
  // Register 224 is past the end of the accepted pixel shader constants, so even a single vector
  // does not fit there.
  EXPECT_EQ(device->SetPixelShaderConstantF(224, c0, 1), D3DERR_INVALIDCALL);
  device->SetPixelShader(nullptr);
  shader->Release();
}

TEST_F(NullDevice, TransformsDefaultToIdentityAndMultiply) {
  D3DMATRIX m{};
  // Read before anything is set, so these are the values a new device starts with.
  ASSERT_EQ(device->GetTransform(D3DTS_WORLD, &m), D3D_OK);
  EXPECT_EQ(m._11, 1.0f);
  EXPECT_EQ(m._41, 0.0f);
  D3DMATRIX t{};
  t._11 = t._22 = t._33 = t._44 = 1.0f;
  t._41 = 3.0f;
  ASSERT_EQ(device->SetTransform(D3DTS_VIEW, &t), D3D_OK);
  D3DMATRIX s{};
  s._11 = s._22 = s._33 = 2.0f;
  s._44 = 1.0f;
  // The new matrix is multiplied on the right of the current one. With row vectors the translation
  // by 3 is then scaled by 2, giving 6; in the opposite order it would stay 3.
  ASSERT_EQ(device->MultiplyTransform(D3DTS_VIEW, &s), D3D_OK);
  ASSERT_EQ(device->GetTransform(D3DTS_VIEW, &m), D3D_OK);
  EXPECT_EQ(m._41, 6.0f);  // translation first, then scaling
  // The value 5 lies between the projection state and the first texture state and names no
  // transform.
  EXPECT_EQ(device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(5), &t), D3DERR_INVALIDCALL);
  D3DLIGHT9 light{};
  EXPECT_EQ(device->SetLight(0, &light), D3DERR_INVALIDCALL);  // no type
  light.Type = D3DLIGHT_POINT;
  ASSERT_EQ(device->SetLight(0, &light), D3D_OK);
  ASSERT_EQ(device->LightEnable(0, TRUE), D3D_OK);
  BOOL on = FALSE;
  ASSERT_EQ(device->GetLightEnable(0, &on), D3D_OK);
  // Compared with FALSE and not with TRUE, because any nonzero value means enabled.
  EXPECT_NE(on, FALSE);
}

TEST(D3DFormats, Dxt1BlockDecodesToItsPalette) {
  // Colour 0 red, colour 1 blue (c0 > c1: four colours); rows use index 0..3.
  const uint8_t block[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  uint32_t out[16];
  // Each index byte covers one row, two bits per texel: 0x00, 0x55, 0xAA and 0xFF make the rows
  // all 0, 1, 2 and 3. The first texel of each row, at 0, 4, 8 and 12, therefore shows one palette
  // entry.
  ASSERT_TRUE(D3DDecodeToARGB(D3DFMT_DXT1, block, 8, 4, 4, out));
  EXPECT_EQ(out[0], 0xFFFF0000u);
  EXPECT_EQ(out[4], 0xFF0000FFu);
  EXPECT_EQ(out[8], 0xFFAA0055u);   // 2/3 red + 1/3 blue
  EXPECT_EQ(out[12], 0xFF5500AAu);  // 1/3 red + 2/3 blue
  // c0 <= c1: three colours and transparent black.
  const uint8_t three[8] = {0x1F, 0x00, 0x00, 0xF8, 0xC0, 0, 0, 0};
  // The stored order is swapped, blue before red, and the smaller first value selects the
  // three-colour mode. Index byte 0xC0 has its two highest bits set, so texel 3 gets index 3, the
  // transparent entry, while texels 0 to 2 use colour 0. A height of 1 decodes only the block's
  // first row.
  ASSERT_TRUE(D3DDecodeToARGB(D3DFMT_DXT1, three, 8, 4, 1, out));
  EXPECT_EQ(out[0], 0xFF0000FFu);
  EXPECT_EQ(out[3], 0x00000000u);
  // DXT5 alpha: a0 255, a1 0, index 1 selects a1.
  const uint8_t dxt5[16] = {255, 0, 1, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  // Alpha indices take three bits each, lowest first, so the byte with value 1 gives texel 0 index
  // 1 and alpha 0, while texel 1 has index 0 and alpha 255. Both colours are red, so the two
  // texels differ in alpha alone.
  ASSERT_TRUE(D3DDecodeToARGB(D3DFMT_DXT5, dxt5, 16, 4, 1, out));
  EXPECT_EQ(out[0], 0x00FF0000u);
  EXPECT_EQ(out[1], 0xFFFF0000u);
}

}  // namespace
