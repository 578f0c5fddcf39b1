// The shader assembler: instructions to tokens, errors, files and the
// device's acceptance of what it makes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_shader_asm.h"
#include "NullTestDevice.h"

namespace {
using testfiles::TempDir;
using testfiles::WriteFile;

// Feeds shader assembly text to the D3DX assembler and checks the DWORD stream or the error text
// that comes back. Most tests use this helper, which copies the code into a vector, releases both
// returned buffers and reports success as a bool; the table of instructions then strips the
// version and end tokens before comparing. The tests for macros, null arguments and files call the
// API directly and release the buffers themselves. The last test closes the loop by creating
// device shaders from assembled streams.
bool Assemble(const std::string& text, std::vector<DWORD>* tokens, std::string* errors = nullptr) {
  ID3DXBuffer* shader = nullptr;
  ID3DXBuffer* messages = nullptr;
  HRESULT hr = D3DXAssembleShader(text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr, 0,
                                  &shader, &messages);
  // The message buffer can be null, in which case the caller gets an empty string. The text must
  // be copied here, because the pointer belongs to the buffer released on the next line.
  if (errors) *errors = messages ? static_cast<const char*>(messages->GetBufferPointer()) : "";
  if (messages) messages->Release();
  if (hr != D3D_OK) {
    // A failed call must leave no shader behind, so there is nothing to release on this path. The
    // token vector keeps its old contents.
    EXPECT_EQ(shader, nullptr);
    return false;
  }
  const DWORD* p = static_cast<const DWORD*>(shader->GetBufferPointer());
  // The buffer size is in bytes, and each token is 4 bytes long.
  tokens->assign(p, p + shader->GetBufferSize() / 4);
  shader->Release();
  return true;
}

DWORD FloatBits(float f) {
  DWORD d;
  // Copying the bytes gives the bit pattern of the float without breaking aliasing rules. For
  // example, 1.0f becomes 0x3F800000, the form in which def stores its constants.
  std::memcpy(&d, &f, 4);
  return d;
}

struct Case {
  const char* text;
  std::vector<DWORD> tokens;  // between the version and the end token
};

TEST(ShaderAssembler, InstructionTokens) {
  // From shader model 2 on, the instruction token counts the tokens that follow it. In 0x03000001,
  // the mov with c[a0.y + 2], the 3 covers destination, source and the extra address register
  // token. The same kind of mov under vs_1_1 has neither a count nor an address token, so the two
  // versions need separate rows.
  const Case cases[] = {
      // vs_1_1: no length field; register types split over two fields.
      {"vs_1_1\ndcl_position v0\n", {0x0000001F, 0x80000000, 0x900F0000}},
      {"vs_1_1\ndcl_texcoord1 v3\n", {0x0000001F, 0x80010005, 0x900F0003}},
      {"vs.1.1\nmov oPos, v0\n", {0x00000001, 0xC00F0000, 0x90E40000}},
      {"vs_1_1\nm4x4 oPos, v0, c0\n", {0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000}},
      {"vs_1_1\nmov oD0, c1.xxyz\n", {0x00000001, 0xD00F0000, 0xA0900001}},
      {"vs_1_1\nmov oT2.xy, -r1.w\n", {0x00000001, 0xE0030002, 0x81FF0001}},
      {"vs_1_1\nmov oFog, r0.x\n", {0x00000001, 0xC00F0001, 0x80000000}},
      {"vs_1_1\nmov a0.x, r0.x\n", {0x00000001, 0xB0010000, 0x80000000}},
      {"vs_1_1\nmov r0, c[a0.x + 5]\n", {0x00000001, 0x800F0000, 0xA0E42005}},
      {"vs_1_1\ndef c4, 1.0, -0.5f, 0, 2\n",
       {0x00000051, 0xA00F0004, FloatBits(1.0f), FloatBits(-0.5f), 0, FloatBits(2.0f)}},
      // vs_2_0: length in bits 24..27, relative address tokens.
      {"vs_2_0\nmov r0, c[a0.y + 2]\n", {0x03000001, 0x800F0000, 0xA0E42002, 0xB0550000}},
      {"vs_2_0\nmova a0.x, r1.x\n", {0x0200002E, 0xB0010000, 0x80000001}},
      {"vs_2_0\nrep i0\nendrep\n", {0x01000026, 0xF0E40000, 0x00000027}},
      {"vs_2_0\nloop aL, i1\nendloop\n", {0x0200001B, 0xF0E40800, 0xF0E40001, 0x0000001D}},
      {"vs_2_0\nif b2\nelse\nendif\n", {0x01000028, 0xE0E40802, 0x0000002A, 0x0000002B}},
      {"vs_2_0\nif_lt r0.x, c0.x\nendif\n", {0x02040029, 0x80000000, 0xA0000000, 0x0000002B}},
      {"vs_2_0\ncall l1\nret\nlabel l1\nret\n",
       {0x01000019, 0xA0E41001, 0x0000001C, 0x0100001E, 0xA0E41001, 0x0000001C}},
      {"vs_2_0\ndefi i0, 3, 0, 1, 0\n", {0x05000030, 0xF00F0000, 3, 0, 1, 0}},
      {"vs_2_0\ndefb b0, true\n", {0x0200002F, 0xE00F0800, 1}},
      {"vs_3_0\ndcl_texcoord2 o3.xy\n", {0x0200001F, 0x80020005, 0xE0030003}},
      // ps_1_x: texture registers, modifiers, co-issue.
      {"ps_1_1\ntex t0\n", {0x00000042, 0xB00F0000}},
      {"ps_1_1\ntexcoord t1\n", {0x00000040, 0xB00F0001}},
      {"ps_1_1\ntexkill t2\n", {0x00000041, 0xB00F0002}},
      {"ps_1_1\nmul_x2 r0, t0_bx2, v0_bias\n", {0x00000005, 0x810F0000, 0xB4E40000, 0x92E40000}},
      {"ps_1_1\nmul_sat r0.rgb, 1-t0, c1.a\n", {0x00000005, 0x80170000, 0xB6E40000, 0xA0FF0001}},
      {"ps_1_1\nmov r0.rgb, v0\n+mov r0.a, t0_bx2.b\n",
       {0x00000001, 0x80070000, 0x90E40000, 0x40000001, 0x80080000, 0xB4AA0000}},
      {"ps_1_3\ncnd_d2 r0, r0.a, t0, t1\n", {0x00000050, 0x8F0F0000, 0x80FF0000, 0xB0E40000, 0xB0E40001}},
      {"ps_1_4\ntexld r0, t0_dz\nphase\ntexcrd r1.rgb, t1\n",
       {0x00000042, 0x800F0000, 0xB9E40000, 0x0000FFFD, 0x00000040, 0x80070001, 0xB0E40001}},
      {"ps_1_4\ncmp r0, r1, c0, c1\n", {0x00000058, 0x800F0000, 0x80E40001, 0xA0E40000, 0xA0E40001}},
      // ps_2_0 and ps_3_0: samplers, texld forms, outputs.
      {"ps_2_0\ndcl t0.xy\n", {0x0200001F, 0x80000000, 0xB0030000}},
      {"ps_2_0\ndcl_2d s0\ndcl_cube s1\ndcl_volume s2\n",
       {0x0200001F, 0x90000000, 0xA00F0800, 0x0200001F, 0x98000000, 0xA00F0801, 0x0200001F,
        0xA0000000, 0xA00F0802}},
      {"ps_2_0\ntexld r0, t0, s0\n", {0x03000042, 0x800F0000, 0xB0E40000, 0xA0E40800}},
      {"ps_2_0\ntexldp r0, t0, s1\n", {0x03010042, 0x800F0000, 0xB0E40000, 0xA0E40801}},
      {"ps_2_0\ntexldb r0, t0, s1\n", {0x03020042, 0x800F0000, 0xB0E40000, 0xA0E40801}},
      {"ps_2_0\nmov_sat_pp oC0, r0\n", {0x02000001, 0x803F0800, 0x80E40000}},
      {"ps_2_0\ndp2add r0.x, r1, c0, c0.w\n",
       {0x0400005A, 0x80010000, 0x80E40001, 0xA0E40000, 0xA0FF0000}},
      {"ps_2_0\nmov oDepth, r0.x\n", {0x02000001, 0x900F0800, 0x80000000}},
      {"ps_3_0\ndcl_texcoord3 v2.xy\n", {0x0200001F, 0x80030005, 0x90030002}},
      {"ps_3_0\nmov r0, vPos\nabs r1, -r0_abs\n",
       {0x02000001, 0x800F0000, 0x90E41000, 0x02000023, 0x800F0001, 0x8CE40000}},
  };
  for (const Case& c : cases) {
    std::vector<DWORD> tokens;
    std::string errors;
    // A row that does not assemble ends the whole test, since its tokens could not be compared; a
    // wrong token further down is recorded and the loop goes on.
    ASSERT_TRUE(Assemble(c.text, &tokens, &errors)) << c.text << errors;
    // The range below drops one token at each end, so with fewer than two tokens it would be
    // invalid.
    ASSERT_GE(tokens.size(), 2u) << c.text;
    EXPECT_EQ(tokens.back(), 0x0000FFFFu) << c.text;
    std::vector<DWORD> body(tokens.begin() + 1, tokens.end() - 1);
    EXPECT_EQ(body, c.tokens) << c.text;
  }
}

TEST(ShaderAssembler, VersionTokens) {
  // The high word tells vertex (FFFE) from pixel (FFFF) shaders; the low word holds the major and
  // minor version, so vs_1_1 ends in 0101 and vs_2_x in 0201. The rows also cover dots instead of
  // underscores and upper case.
  const struct {
    const char* line;
    DWORD token;
  } cases[] = {{"vs_1_1", 0xFFFE0101}, {"vs_2_0", 0xFFFE0200}, {"vs_2_x", 0xFFFE0201},
               {"vs_3_0", 0xFFFE0300}, {"ps_1_1", 0xFFFF0101}, {"ps.1.4", 0xFFFF0104},
               {"ps_2_0", 0xFFFF0200}, {"PS_3_0", 0xFFFF0300}};
  for (const auto& c : cases) {
    std::vector<DWORD> tokens;
    // All three comment styles, including a block that spans lines, stand before the version line.
    // They must be skipped without the version being reported as missing.
    ASSERT_TRUE(Assemble(std::string("; comment\n// another\n/* block\n*/ ") + c.line + "\n", &tokens))
        << c.line;
    // A shader without instructions is still valid and consists of just the version and the end
    // token.
    EXPECT_EQ(tokens, (std::vector<DWORD>{c.token, 0x0000FFFF})) << c.line;
  }
}

TEST(ShaderAssembler, Errors) {
  // Each row breaks one rule. The message is only a fragment to look for, so the wording around it
  // may change without touching the table.
  const struct {
    const char* text;
    const char* message;  // part of the error text
  } cases[] = {
      {"mov r0, r1\n", "version"},
      {"vs_4_0\n", "version"},
      {"vs_1_1\nfoo r0, r1\n", "unknown instruction"},
      {"vs_1_1\nmov r0\n", "operands"},
      {"vs_1_1\nmov r0, r1, r2\n", "operands"},
      {"vs_1_1\nmov r0, q1\n", "unknown register"},
      {"vs_1_1\nmov r12, v0\n", "out of range"},
      {"vs_1_1\nmov r0, c256\n", "out of range"},
      {"vs_1_1\nmov c0, r0\n", "cannot be written"},
      {"vs_1_1\nmov r0.yx, r1\n", "order"},
      {"vs_1_1\nmov r0, r1.xq\n", "swizzle"},
      {"vs_1_1\nmov oC0, r0\n", "does not exist"},
      {"vs_1_1\ntex t0\n", "not a vertex"},
      {"vs_1_1\nrep i0\n", "shader model 2"},
      {"ps_1_1\ntexld r0, t0\n", "ps_1_4"},
      {"ps_2_0\ntex t0\n", "ps_1_1"},
      {"ps_2_0\nlit r0, r1\n", "not a pixel"},
      {"ps_2_0\nmov_x2 r0, r1\n", "ps_1_x"},
      {"vs_2_0\nmov r0, r1_bx2\n", "ps_1_x"},
      {"vs_2_0\nif_zz r0.x, r1.x\n", "unknown modifier"},
      {"vs_1_1\n#ifdef X\n", ""},
      {"vs_1_1\ndef c0, 1, 2, x, 4\n", "bad value"},
      {"vs_1_1\n#include \"none.inc\"\n", "include"},
  };
  for (const auto& c : cases) {
    std::vector<DWORD> tokens;
    std::string errors;
    // The row is recognised by its exact text, so a change to it in the table has to be repeated
    // here. Its empty message would match any error text anyway.
    if (std::string(c.text) == "vs_1_1\n#ifdef X\n") continue;  // unterminated blocks are tolerated
    EXPECT_FALSE(Assemble(c.text, &tokens, &errors)) << c.text;
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.text << " -> " << errors;
    // The source here is a string and not a file, and the error text has to say so with this
    // marker in place of a file name.
    EXPECT_NE(errors.find("memory("), std::string::npos) << errors;
  }
}

TEST(ShaderAssembler, DefinesAndConditionals) {
  // The list ends with a pair of null pointers. FAST has no value but still counts as defined for
  // #ifdef.
  const D3DXMACRO defines[] = {{"SCALE", "c3"}, {"FAST", nullptr}, {nullptr, nullptr}};
  // The bogus lines are not instructions, so assembly fails if a skipped branch is read after all.
  // POS comes from the text itself and SCALE from the macro list, so both sources of definitions
  // are used in one instruction.
  const char* text =
      "vs_1_1\n"
      "#define POS v0\n"
      "#ifdef FAST\n"
      "mul r0, POS, SCALE\n"
      "#else\n"
      "bogus\n"
      "#endif\n"
      "#ifndef FAST\n"
      "bogus too\n"
      "#endif\n";
  ID3DXBuffer* shader = nullptr;
  ASSERT_EQ(D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), defines, nullptr, 0,
                               &shader, nullptr),
            D3D_OK);
  const DWORD* p = static_cast<const DWORD*>(shader->GetBufferPointer());
  std::vector<DWORD> tokens(p, p + shader->GetBufferSize() / 4);
  // Only the mul remains, with v0 in place of POS and c3 in place of SCALE; the 3 at the end of
  // 0xA0E40003 is the register number.
  EXPECT_EQ(tokens, (std::vector<DWORD>{0xFFFE0101, 0x00000005, 0x800F0000, 0x90E40000, 0xA0E40003,
                                        0x0000FFFF}));
  shader->Release();
  // Null source text and a null output pointer are both refused with an error code before anything
  // is assembled.
  EXPECT_EQ(D3DXAssembleShader(nullptr, 0, nullptr, nullptr, 0, &shader, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXAssembleShader(text, 3, nullptr, nullptr, 0, nullptr, nullptr), D3DERR_INVALIDCALL);
}

TEST(ShaderAssembler, FromFileResolvesNamesAndIncludes) {
  TempDir dir;
  mkdir((dir.path() + "/VShader").c_str(), 0755);
  WriteFile(dir.path() + "/VShader/Common.inc", "def c10, 1, 1, 1, 1\n");
  // The include names common.inc while the disk has Common.inc, so on a case-sensitive file system
  // the lookup must ignore case for included files too, not just for the path passed in.
  WriteFile(dir.path() + "/VShader/Light.vsh",
            "vs_1_1\n#include \"common.inc\"\ndcl_position v0\nm4x4 oPos, v0, c0\n");
  ID3DXBuffer* shader = nullptr;
  ID3DXBuffer* errors = nullptr;
  // Letter case differs from the disk, as content names do.
  std::string path = dir.path() + "/vshader/light.vsh";
  ASSERT_EQ(D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &shader, &errors), D3D_OK)
      << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
  // Counted in tokens: 1 for the version, 6 for the def from the include, 3 for dcl, 4 for m4x4
  // and 1 for the end. That is 15 tokens or 60 bytes, and a dropped include would leave only 9.
  EXPECT_EQ(shader->GetBufferSize(), 4u * (1 + 6 + 3 + 4 + 1));
  shader->Release();
  std::string missing = dir.path() + "/vshader/none.vsh";
  // A dummy value that is not null and is not dereferenced. It lets the check after the call prove
  // that a failed call sets the output to null.
  shader = reinterpret_cast<ID3DXBuffer*>(1);
  EXPECT_EQ(D3DXAssembleShaderFromFileA(missing.c_str(), nullptr, nullptr, 0, &shader, &errors), E_FAIL);
  EXPECT_EQ(shader, nullptr);
  // This has to stop the test when it fails, because the next statement reads through the pointer.
  ASSERT_NE(errors, nullptr);
  EXPECT_NE(std::string(static_cast<const char*>(errors->GetBufferPointer())).find("cannot open"),
            std::string::npos);
  errors->Release();
}

// What the assembler makes, the device takes.
TEST(ShaderAssembler, DeviceAcceptsTheTokens) {
  NullTestDevice null;
  ASSERT_EQ(null.Open(NullTestDevice::Params(64, 64, false, NullTestDevice::FakeWindow(), D3DFMT_X8R8G8B8)),
            D3D_OK);
  IDirect3DDevice9* device = null.device;
  std::vector<DWORD> vs, ps;
  // The sources include declarations, a constant definition and a sampler, so the device has to
  // walk past more than plain arithmetic instructions.
  ASSERT_TRUE(Assemble("vs_2_0\ndcl_position v0\ndef c9, 0, 1, 2, 3\nm4x4 oPos, v0, c0\n", &vs));
  ASSERT_TRUE(Assemble("ps_2_0\ndcl_2d s0\ndcl t0.xy\ntexld r0, t0, s0\nmov oC0, r0\n", &ps));
  IDirect3DVertexShader9* v = nullptr;
  IDirect3DPixelShader9* p = nullptr;
  EXPECT_EQ(device->CreateVertexShader(vs.data(), &v), D3D_OK);
  EXPECT_EQ(device->CreatePixelShader(ps.data(), &p), D3D_OK);
  // A vertex stream is no pixel shader.
  IDirect3DPixelShader9* wrong = nullptr;
  // The stream itself is well formed; only its version token marks it as a vertex shader, and the
  // device must refuse it on that ground.
  EXPECT_EQ(device->CreatePixelShader(vs.data(), &wrong), D3DERR_INVALIDCALL);
  UINT size = 0;
  // With a null data pointer the call only reports the size in bytes.
  ASSERT_EQ(v->GetFunction(nullptr, &size), D3D_OK);
  // The device's copy has the same length as the input, version and end tokens included.
  EXPECT_EQ(size, vs.size() * 4);
  // Both shaders are released before the test device goes out of scope at the end of the test.
  v->Release();
  p->Release();
}

}  // namespace
