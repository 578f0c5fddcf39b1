/*
 * Rasterises a font's glyphs with FreeType into square 8-bit coverage pages, uploads the pages as
 * textures and draws text as screen-space quads batched per page. A font first goes through
 * InitDeviceObjects, which builds and uploads the atlas, and then RestoreDeviceObjects, which
 * gives each uploaded page a vertex buffer; GetFont runs both when it fills a cache slot. The draw
 * methods set render states, walk the string, queue a quad per placed glyph, flush the pages and
 * put states back. Measuring and drawing read the same glyph rectangles, so a code point without a
 * cell has zero width and takes no room.
 */
#include "device/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log/LogMgr.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "base/files/FileSystem.h"
#include "base/log/StartupLog.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/process.h"
#include "platform/win32/window.h"
#include "device/GameTextFiles.h"
#include "device/RenderDevice.h"
#include "device/Text2dShaderSlots.h"

Font* MainFont = nullptr;
Font* FontCache[kFontCacheSize] = {};
uint8_t FontCharacterWrap = 0;

namespace {

// Must describe the same layout as FontVertex: four position floats, a packed colour, then one
// pair of texture coordinates.
constexpr DWORD kFontFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Empty pixels kept after each glyph and between rows, so that bearings, descenders and linear
// filtering have room before the next cell begins.
constexpr int kGapPixels = 8;

// One glyph as FreeType rendered it (or the space's empty cell).
struct GlyphImage {
  int width = 0;
  int rows = 0;
  int left = 0;
  // Rows from the baseline up to the image's first row, as FreeType's bitmap_top gives it;
  // BuildGlyphAtlas subtracts it from the cell height to find where the image starts.
  int top = 0;
  int pitch = 0;
  const unsigned char* pixels = nullptr;  // null: an empty cell
  std::vector<unsigned char> converted;   // 1-bit bitmaps widened to 8 bits
};

// Returns false only when FreeType cannot load the glyph; a glyph without usable pixels returns
// true with null pixels and still gets a cell. For 8-bit glyphs, out->pixels points into the
// face's glyph slot, so the image has to be copied before the next FT_Load_Char on that face.
bool RenderGlyph(FT_Face face, unsigned codePoint, GlyphImage* out) {
  if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  out->width = static_cast<int>(bm.width);
  out->rows = static_cast<int>(bm.rows);
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  out->pixels = nullptr;
  if (bm.width == 0 || bm.rows == 0 || !bm.buffer) return true;
  if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.num_grays == 256) {
    out->pitch = bm.pitch;
    out->pixels = bm.pitch >= 0 ? bm.buffer : bm.buffer - bm.pitch * (static_cast<int>(bm.rows) - 1);
    if (bm.pitch < 0) out->pitch = -bm.pitch;
    return true;
  }
  // One bit per pixel, leftmost pixel in the highest bit. Column 10, for example, is in byte 10 >>
  // 3 = 1 under mask 0x80 >> 2 = 0x20, and becomes 255 or 0 so that CopyGlyph can treat both
  // formats alike.
  if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
    out->converted.assign(static_cast<size_t>(bm.width) * bm.rows, 0);
    for (unsigned r = 0; r < bm.rows; ++r) {
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (unsigned c = 0; c < bm.width; ++c)
        out->converted[r * bm.width + c] = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
    }
    out->pitch = static_cast<int>(bm.width);
    // The pointer refers to this object's own vector, so a copy of the GlyphImage would still
    // point at the original's pixels.
    out->pixels = out->converted.data();
    return true;
  }
  // Other pixel modes (colour bitmaps): an empty cell of the glyph's size.
  return true;
}

// Copies a glyph image into a page at (x, y), clipped to the page: bearings
// can put parts of a glyph left of or above the cell.
void CopyGlyph(std::vector<uint8_t>& page, int side, int x, int y, const GlyphImage& g) {
  if (!g.pixels) return;
  for (int r = 0; r < g.rows; ++r) {
    const int py = y + r;
    if (py < 0 || py >= side) continue;
    const unsigned char* src = g.pixels + static_cast<ptrdiff_t>(r) * g.pitch;
    for (int c = 0; c < g.width; ++c) {
      const int px = x + c;
      if (px < 0 || px >= side) continue;
      page[static_cast<size_t>(py) * side + px] = src[c];
    }
  }
}

// Tries the file on disk first, then the registered private fonts. The caller owns the returned
// face and must release it with FT_Done_Face before it closes the library.
FT_Face OpenFace(FT_Library library, const char* fileName) {
  FT_Face face = nullptr;
  const std::string path = ResolveDiskPath(fileName);
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) return face;
  // The face name through the private fonts the program registered.
  std::string faceName = fileName;
  // The lookup below goes by face name, so the extension that the constructor appended is cut off,
  // in any letter case.
  if (faceName.size() > 4 && strcasecmp(faceName.c_str() + faceName.size() - 4, ".ttf") == 0)
    faceName.resize(faceName.size() - 4);
  char registered[1024];
  if (GetPrivateFontFileA(faceName.c_str(), registered, sizeof registered) &&
      FT_New_Face(library, registered, 0, &face) == 0)
    return face;
  return nullptr;
}

}  // namespace

Font::Font(const char* faceName, int pixelSize, int fontStyle)
    : size(pixelSize),
      style(fontStyle),
      glyphRects(kGlyphTableSize, GlyphRect{0, 0, 0, 0}),
      glyphPage(kGlyphTableSize, 0),
      needed(kGlyphTableSize, 0),
      placed(kGlyphTableSize, 0) {
  std::snprintf(name, sizeof name, "%s.ttf", faceName ? faceName : "");
  char buffer[kFontNameSize + 48];
  // This key has to be formatted exactly as in GetFont, which finds cached fonts by comparing the
  // two strings. Name "arial", size 20, bold and not italic gives "arial.ttf2010".
  std::snprintf(buffer, sizeof buffer, "%s%d%d%d", name, size, (style & kFontBold) ? 1 : 0,
                (style & kFontItalic) ? 1 : 0);
  key = buffer;
  // The spacing between lines grows with the screen: size 20 at a width of 1920 gives 20 + 6 *
  // 1.875 = 31.25, cut to 31.
  lineHeight = static_cast<int>(static_cast<float>(size) + 6.0f * (ScreenWidth / 1024.0f));
}

Font::~Font() {
  InvalidateDeviceObjects();
  DeleteDeviceObjects();
}

// Needs no device: the result stays in pageImages and the glyph tables. The tables are cleared
// first, so after a failed build each code point has an empty rectangle and counts as not placed.
HRESULT Font::BuildGlyphAtlas(UINT maxTextureWidth) {
  pageImages.clear();
  std::fill(glyphRects.begin(), glyphRects.end(), GlyphRect{0, 0, 0, 0});
  std::fill(glyphPage.begin(), glyphPage.end(), 0);
  std::fill(placed.begin(), placed.end(), 0);

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return E_FAIL;
  FT_Face face = OpenFace(library, name);
  if (!face) {
    ENGINE_LOG(3, "font face not found: %s", name);
    FT_Done_FreeType(library);
    return E_FAIL;
  }
  // The face is set four pixels larger than the nominal size. The cell height is also the distance
  // from a row's top to its baseline, so size 20 puts the baseline 24 pixels down.
  const int cell = size + 4;
  if (cell <= 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(cell)) != 0) {
    ENGINE_LOG(3, "font %s: pixel size %d refused", name, cell);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return E_FAIL;
  }

  std::fill(needed.begin(), needed.end(), 0);
  // Marks the first 256 code points without looking at the text files; the scan then adds what the
  // game's texts use. Only the second placing loop reads these marks.
  std::fill(needed.begin(), needed.begin() + 256, 1);
  for (const char* file : GameTextFiles) ScanTextFileForGlyphs(file, needed.data());

  UINT side = size < 41 ? 512u : 1024u;
  atlasScale = 1.0f;
  // A zero limit means the device caps could not be read, and the preferred side is kept. With a
  // limit of 256 and a preferred side of 512, the page becomes 256 wide and atlasScale 0.5.
  if (maxTextureWidth != 0 && maxTextureWidth < side) {
    atlasScale = static_cast<float>(maxTextureWidth) / static_cast<float>(side);
    side = maxTextureWidth;
  }
  atlasWidth = atlasHeight = side;
  const int s = static_cast<int>(side);
  const float fs = static_cast<float>(side);

  // The space's cell: its advance by the face's height (ascent + descent).
  const FT_Size_Metrics& m = face->size->metrics;
  int spaceWidth = 0;
  // FreeType metrics are in 1/64 pixel, so adding 32 before the shift rounds to the nearest pixel:
  // 400 becomes 432 >> 6 = 6, and 416 becomes 448 >> 6 = 7. Only the advance is needed here, so
  // the space is loaded without rendering.
  if (FT_Load_Char(face, 32, FT_LOAD_DEFAULT) == 0)
    spaceWidth = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  spaceWidth = static_cast<int>(static_cast<float>(spaceWidth) * atlasScale);
  const int spaceHeight = static_cast<int>(static_cast<float>((m.ascender - m.descender + 32) >> 6) * atlasScale);

  pageImages.emplace_back(static_cast<size_t>(s) * s, 0);
  int x = 0, y = 0;
  bool full = false;
  // Puts one glyph at the cursor, moving to a new row and then to a new page when it does not fit.
  // Glyphs are handled in call order, so the low code points come first and start on page 0. Once
  // the last page overflows, all later glyphs are skipped, even ones small enough for a remaining
  // gap.
  auto place = [&](unsigned cp) {
    if (full) return;
    GlyphImage g;
    if (cp == 32) {
      g.width = spaceWidth;
      g.rows = spaceHeight;
      g.left = 0;
      // With top equal to the cell height the image offset cell - top is zero, so the space's cell
      // starts at the row's top and the fit test below reduces to its own height.
      g.top = cell;
    } else if (!RenderGlyph(face, cp, &g)) {
      return;
    }
    // The extra pixel keeps a glyph from touching the page's right edge; the same margin is kept
    // at the bottom.
    if (x + g.width + 1 > s) {
      y += cell + kGapPixels;
      x = 0;
    }
    // The lowest row a glyph reaches is the baseline, y + cell, minus its top plus its rows. With
    // cell 24, top 13 and 18 rows, a descender ends at y + 29, inside the row pitch of 32.
    if (g.rows + y + cell - g.top + 1 > s) {
      if (static_cast<int>(pageImages.size()) == kFontPageCount) {
        ENGINE_LOG(3, "font %s size %d: %d atlas pages are full; further glyphs are left out", name, size,
                   kFontPageCount);
        full = true;
        return;
      }
      pageImages.emplace_back(static_cast<size_t>(s) * s, 0);
      x = 0;
      y = 0;
    }
    CopyGlyph(pageImages.back(), s, x + g.left, y + cell - g.top, g);
    GlyphRect& r = glyphRects[cp];
    if (cp == 32) {
      r = GlyphRect{x / fs, y / fs, (x + g.width) / fs, (y + g.rows) / fs};
    } else {
      // The rectangle starts at the cell's corner, not at the image, so it includes the left
      // bearing and the blank rows above the glyph. Quads drawn at one y therefore share a
      // baseline, and the rectangle's width, left + width, also serves as the pen advance.
      r = GlyphRect{x / fs, y / fs, (x + g.left + g.width) / fs, (y + cell - g.top + g.rows) / fs};
    }
    glyphPage[cp] = static_cast<uint8_t>(pageImages.size() - 1);
    placed[cp] = 1;
    x += g.width + kGapPixels;
  };
  // A glyph index of 0 means the face lacks the character; skipping it keeps the face's "missing"
  // box out of the atlas.
  for (unsigned cp = 32; cp <= 254; ++cp)
    if (FT_Get_Char_Index(face, cp) != 0) place(cp);
  for (unsigned cp = 256; cp <= 65534; ++cp)
    if (needed[cp] && FT_Get_Char_Index(face, cp) != 0) place(cp);

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return S_OK;
}

// On success the font has textures but no vertex buffers, so nothing is drawn until
// RestoreDeviceObjects has run. If a page fails part way, the textures made so far stay in pages
// and are released by the next call, DeleteDeviceObjects or the destructor.
HRESULT Font::InitDeviceObjects(IDirect3DDevice9* d) {
  // A second build (after the device objects were deleted, or without that)
  // starts from empty pages.
  InvalidateDeviceObjects();
  for (IDirect3DTexture9*& page : pages) SafeRelease(page);
  device = d;
  if (!device) return E_FAIL;
  D3DCAPS9 caps{};
  UINT maxWidth = 0;
  if (device->GetDeviceCaps(&caps) >= 0) maxWidth = caps.MaxTextureWidth;
  HRESULT hr = BuildGlyphAtlas(maxWidth);
  if (FAILED(hr)) return hr;
  for (int i = 0; i < PageCount(); ++i) {
    // Managed textures survive a device reset, which is why InvalidateDeviceObjects leaves them
    // alone.
    hr = device->CreateTexture(atlasWidth, atlasHeight, 1, 0, D3DFMT_A8, D3DPOOL_MANAGED, &pages[i], nullptr);
    if (FAILED(hr)) {
      ENGINE_LOG(3, "font %s: atlas page %d not created", name, i);
      pageImages.clear();
      return hr;
    }
    D3DLOCKED_RECT lr{};
    hr = pages[i]->LockRect(0, &lr, nullptr, 0);
    if (FAILED(hr)) {
      pageImages.clear();
      return hr;
    }
    const std::vector<uint8_t>& image = pageImages[i];
    // The locked texture may have rows wider than the image, so each row is copied on its own,
    // stepping by lr.Pitch in the texture and by atlasWidth in the image.
    for (UINT row = 0; row < atlasHeight; ++row)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + static_cast<size_t>(row) * lr.Pitch,
                  image.data() + static_cast<size_t>(row) * atlasWidth, atlasWidth);
    pages[i]->UnlockRect(0);
  }
  // From here PageCount() is 0 although the textures exist; code that runs later has to test
  // pages[i] instead, as RestoreDeviceObjects does.
  pageImages.clear();
  pageImages.shrink_to_fit();
  return S_OK;
}

HRESULT Font::RestoreDeviceObjects() {
  if (!device) return E_FAIL;
  for (int i = 0; i < kFontPageCount; ++i) {
    // Pages that already have a buffer are skipped, so calling this again after a partial failure
    // creates only what is missing.
    if (!pages[i] || vertexBuffers[i]) continue;
    // Dynamic buffers need the default pool, and Direct3D 9 refuses a reset while such resources
    // exist; they have to be released before the reset and created again after it.
    const HRESULT hr = device->CreateVertexBuffer(kFontBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                                  D3DPOOL_DEFAULT, &vertexBuffers[i], nullptr);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT Font::InvalidateDeviceObjects() {
  for (int i = 0; i < kFontPageCount; ++i) {
    // A buffer still locked is unlocked before its release, and its queued vertices are dropped
    // without being drawn.
    if (locked[i] && vertexBuffers[i]) vertexBuffers[i]->Unlock();
    locked[i] = nullptr;
    SafeRelease(vertexBuffers[i]);
    queued[i] = 0;
  }
  queuedTotal = 0;
  return S_OK;
}

HRESULT Font::DeleteDeviceObjects() {
  for (IDirect3DTexture9*& page : pages) SafeRelease(page);
  // With the device cleared, the public draw methods return without drawing until
  // InitDeviceObjects is called again.
  device = nullptr;
  return S_OK;
}

float Font::GlyphWidth(char16_t c) const {
  const GlyphRect& r = glyphRects[c];
  return (r.u1 - r.u0) * static_cast<float>(atlasWidth);
}

float Font::GlyphHeight(char16_t c) const {
  const GlyphRect& r = glyphRects[c];
  return (r.v1 - r.v0) * static_cast<float>(atlasHeight);
}

// Sets up alpha-blended, untransformed quads that ignore depth and fog. The sampler filter is not
// set here: DrawText chooses its own, while the wide methods use whatever is current.
void Font::SetTextStates(DWORD colour, uint8_t alphaRef) {
  IDirect3DDevice9* d = device;
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  d->SetRenderState(D3DRS_ALPHAREF, 128);
  d->SetRenderState(D3DRS_ALPHAREF, alphaRef);
  d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  for (DWORD stage = 1; stage <= 3; ++stage) {
    d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetRenderState(D3DRS_FOGENABLE, FALSE);
  d->SetVertexShader(nullptr);
  d->SetFVF(kFontFVF);
  IDirect3DPixelShader9* shader = Text2dTextPixelShader();
  if (shader) {
    // The shader gets the text colour in constant 0 as red, green, blue from 0 to 1: 0xFFFF8000
    // becomes 1.0, 0.502, 0.0. The constant's fourth component is fixed at 1, so the colour's own
    // alpha travels in the vertices.
    const float c0[4] = {((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                         (colour & 0xFF) / 255.0f, 1.0f};
    d->SetPixelShader(shader);
    d->SetPixelShaderConstantF(0, c0, 1);
  } else {
    // Without the text shader the colour comes from the vertices; the atlas
    // holds coverage only.
    d->SetPixelShader(nullptr);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  }
}

// Undoes depth test, fill mode, shader and colour operation only. Blending and fog stay as
// SetTextStates left them, so a caller that needs other values has to set them itself.
void Font::RestoreStatesAfterText() {
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRS_FILLMODE, cv::wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  device->SetPixelShader(nullptr);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}

void Font::QueueGlyph(int page, float x, float y, float w, float h, DWORD colour, const GlyphRect& r) {
  // A page without a buffer, or one whose lock fails, drops the glyph silently; the caller still
  // advances its pen.
  if (!vertexBuffers[page]) return;
  if (!locked[page]) {
    void* data = nullptr;
    // Discarding hands out fresh memory while the GPU may still be reading the previous batch.
    // This is also what allows a page to be filled, flushed and refilled within one string.
    if (FAILED(vertexBuffers[page]->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) return;
    locked[page] = static_cast<FontVertex*>(data);
    queued[page] = 0;
  }
  // Direct3D 9 puts pixel centres at whole coordinates, so the quad moves back half a pixel to
  // line texels up with pixels; without this, glyphs blur or lose an edge.
  const float l = x - 0.5f, t = y - 0.5f, rgt = x + w - 0.5f, b = y + h - 0.5f;
  FontVertex* v = locked[page] + queued[page];
  // Two triangles, both clockwise on screen, since the states cull counter-clockwise ones. Corners
  // are repeated because the buffer is drawn as a plain triangle list.
  v[0] = FontVertex{l, b, 0.9f, 1.0f, colour, r.u0, r.v1};
  v[1] = FontVertex{l, t, 0.9f, 1.0f, colour, r.u0, r.v0};
  v[2] = FontVertex{rgt, b, 0.9f, 1.0f, colour, r.u1, r.v1};
  v[3] = FontVertex{rgt, t, 0.9f, 1.0f, colour, r.u1, r.v0};
  v[4] = FontVertex{rgt, b, 0.9f, 1.0f, colour, r.u1, r.v1};
  v[5] = FontVertex{l, t, 0.9f, 1.0f, colour, r.u0, r.v0};
  queued[page] += 6;
  queuedTotal += 6;
  // The capacity of 6144 is a multiple of 6, so the buffer fills exactly after 1024 glyphs and the
  // next quad cannot run past its end.
  if (queued[page] >= kFontBufferVertices) FlushPage(page);
}

void Font::FlushPage(int page) {
  if (!locked[page]) return;
  // The buffer has to be unlocked before it is drawn from; clearing the pointer makes the next
  // QueueGlyph lock it again.
  vertexBuffers[page]->Unlock();
  locked[page] = nullptr;
  if (queued[page] > 0) {
    device->SetStreamSource(0, vertexBuffers[page], 0, sizeof(FontVertex));
    device->SetTexture(0, pages[page]);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, queued[page] / 3);
  }
  queued[page] = 0;
}

void Font::FlushAll() {
  for (int i = 0; i < kFontPageCount; ++i) FlushPage(i);
  queuedTotal = 0;
}

// Draws a single line and stops at the first control character, line feeds included. Start
// positions are floored so that glyphs land on whole pixels.
HRESULT Font::DrawTextWide(float x, float y, DWORD colour, const char16_t* text, uint8_t alphaRef) {
  if (!device) return E_FAIL;
  if (!text) return E_FAIL;
  x = std::floor(x);
  y = std::floor(y);
  SetTextStates(colour, alphaRef);
  for (const char16_t* p = text; *p > 31; ++p) {
    const char16_t c = *p;
    int page = glyphPage[c];
    if (page >= kFontPageCount) page = 0;
    const float w = GlyphWidth(c), h = GlyphHeight(c);
    if (placed[c]) QueueGlyph(page, x, y, w, h, colour, glyphRects[c]);
    x += w;
  }
  FlushAll();
  RestoreStatesAfterText();
  return S_OK;
}

HRESULT Font::DrawText(float x, float y, DWORD colour, const char* text, DWORD flags) {
  if (!device) return E_FAIL;
  if (!text) return E_FAIL;
  x = std::floor(x);
  y = std::floor(y);
  const float startX = x;
  SetTextStates(colour, 0);
  const DWORD filter = (flags & kFontFilterLinear) ? D3DTEXF_LINEAR : D3DTEXF_POINT;
  device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
  const float scale = atlasScale > 0.0f ? atlasScale : 1.0f;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    const unsigned char c = *p;
    if (c == '\n') {
      // Lines are the font's line height apart (the glyph table has no
      // cell for code point 0 to measure a line by).
      x = startX;
      y += static_cast<float>(lineHeight);
      continue;
    }
    if (c < 32 || c >= 128) continue;
    const float w = GlyphWidth(c) / scale, h = GlyphHeight(c) / scale;
    // A space only moves the pen, which saves a quad with nothing visible in it.
    if (c != ' ' && placed[c]) QueueGlyph(0, x, y, w, h, colour, glyphRects[c]);
    x += w;
  }
  FlushAll();
  RestoreStatesAfterText();
  return S_OK;
}

HRESULT Font::DrawTextInRect(DWORD colour, const char* text, const RECT* rect) {
  if (!device || !text || !rect) return E_FAIL;
  const float scale = atlasScale > 0.0f ? atlasScale : 1.0f;
  float width = 0.0f;
  // Measuring ends at the first byte below 32, so a text with line feeds is centred by its first
  // line, and DrawText starts the later lines at that same x.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p >= 32; ++p)
    if (*p < 128) width += GlyphWidth(*p) / scale;
  const float x = std::floor(rect->left + (rect->right - rect->left - width) / 2.0f);
  return DrawText(x, static_cast<float>(rect->top), colour, text, 0);
}

HRESULT Font::MeasureText(const char16_t* text, float* width, float* height) {
  if (!text || !width || !height) return E_FAIL;
  *width = 0.0f;
  *height = 0.0f;
  // Runs to the terminator without treating line feeds as breaks, so the width of a text with
  // several lines is the sum of them all. Control characters have no cell and add nothing.
  for (const char16_t* p = text; *p; ++p) {
    *width += GlyphWidth(*p);
    if (*height <= 0.0f) *height = GlyphHeight(*p);
  }
  return S_OK;
}

HRESULT Font::DrawTextWideCentered(DWORD colour, const char16_t* text, uint8_t alphaRef, const RECT* rect) {
  if (!device) return E_FAIL;
  if (!text || !rect) return E_FAIL;
  SetTextStates(colour, alphaRef);
  float width = 0.0f;
  for (const char16_t* p = text; *p >= 32; ++p) width += GlyphWidth(*p);
  // Halving, rounding up and doubling gives an even x: for a rectangle from 0 to 101 and a width
  // of 40, 30.5 becomes 2 * ceil(15.25) = 32.
  const float x = 2.0f * std::ceil((rect->left + (rect->right - rect->left - width) / 2.0f) / 2.0f);
  return DrawTextWide(x, static_cast<float>(rect->top), colour, text, alphaRef);
}

int Font::DrawTextWideInRect(float x, float* y, DWORD colour, const char16_t* text, float right, float lineStep,
                             uint8_t alphaRef, const RECT* clipRect, int kind) {
  if (!device || !text || !y) return 0;
  x = std::floor(x);
  float cy = std::floor(*y);
  SetTextStates(colour, alphaRef);

  RECT clip{};
  if (clipRect) clip = *clipRect;
  if (kind == kTextAlignRight) {
    float w = 0.0f, h = 0.0f;
    MeasureText(text, &w, &h);
    // For right alignment x is the right end, so the start moves left by the width of the whole
    // text. The clip rectangle moves with it, so callers give it relative to the x they pass. The
    // wrap limit stays where it is.
    x -= w;
    if (clipRect) {
      clip.left -= static_cast<LONG>(w);
      clip.right -= static_cast<LONG>(w);
    }
  }
  if (clipRect) {
    device->SetScissorRect(&clip);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  }
  const float startX = x;

  // Breaks are decided on positions from startX; centring only shifts where
  // a line is drawn.
  auto wordWidth = [&](const char16_t* p) {
    float w = 0.0f;
    for (; *p > 32; ++p) w += GlyphWidth(*p);
    return w;
  };
  // Width of the line starting at p, found with the same break tests as the drawing loop below.
  // The two have to change together, or centred lines are placed by a width that differs from what
  // is drawn.
  auto lineWidth = [&](const char16_t* p) {
    float cx = startX;
    for (; *p && *p != u'\n'; ++p) {
      const char16_t c = *p;
      if (c < 32) continue;
      const float w = GlyphWidth(c);
      if (c == u' ' && cx + w + wordWidth(p + 1) > right) break;
      if (FontCharacterWrap && cx > startX && cx + w > right) break;
      cx += w;
    }
    return cx - startX;
  };
  auto lineOffset = [&](const char16_t* p) {
    return kind == kTextAlignCentre ? std::floor((right - startX - lineWidth(p)) / 2.0f) : 0.0f;
  };

  int lines = 0;
  float cx = startX;
  float offset = lineOffset(text);
  // Lines are stepped by whole pixels, but the final y adds the unrounded step: two lines from y
  // 100 with a step of 14.5 put the second at 115 and return 129.5.
  const float step = std::ceil(lineStep);
  auto newLine = [&](const char16_t* next) {
    cy += step;
    cx = startX;
    offset = lineOffset(next);
    ++lines;
  };
  for (const char16_t* p = text; *p; ++p) {
    const char16_t c = *p;
    if (lines == 0) lines = 1;
    if (c == u'\n') {
      newLine(p + 1);
      continue;
    }
    if (c < 32) continue;
    const float w = GlyphWidth(c);
    // Breaks are decided at the space, looking ahead over the next word: at 90 with a space of 5,
    // a word of 30 and a limit of 120, 125 passes the limit and the word moves down. A word wider
    // than a whole line is not split here.
    if (c == u' ' && cx + w + wordWidth(p + 1) > right) {
      newLine(p + 1);  // the space itself is not drawn
      continue;
    }
    // Requiring cx past startX lets a character wider than the whole line be drawn rather than
    // leave an empty line. Unlike at a space, the character itself is kept and opens the new line.
    if (FontCharacterWrap && cx > startX && cx + w > right) newLine(p);
    int page = glyphPage[c];
    if (page >= kFontPageCount) page = 0;
    if (placed[c]) QueueGlyph(page, cx + offset, cy, w, GlyphHeight(c), colour, glyphRects[c]);
    cx += w;
  }
  FlushAll();
  *y = cy + lineStep;

  // Restores more than RestoreStatesAfterText does: blending is switched off, the alpha stage
  // reads the texture alone, and fog returns only if its console variable is on.
  device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetRenderState(D3DRS_FILLMODE, cv::wire ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
  if (cv::fog) device->SetRenderState(D3DRS_FOGENABLE, TRUE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  if (clipRect) device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
  device->SetPixelShader(nullptr);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  return lines;
}

int GetFont(const char* fileName, int fontSize, bool bold, bool italic, bool scaleToScreen) {
  if (!fileName) return -1;
  // The scaled size is part of the key, so the same request at another screen width makes a
  // separate entry. Size 20 at a width of 1920 gives 37.5, cut to 37.
  const int pixelSize =
      scaleToScreen ? static_cast<int>(static_cast<float>(fontSize) * (ScreenWidth / 1024.0f)) : fontSize;
  char key[512];
  std::snprintf(key, sizeof key, "%s%d%d%d", fileName, pixelSize, bold ? 1 : 0, italic ? 1 : 0);
  for (int i = 0; i < kFontCacheSize; ++i)
    if (FontCache[i] && FontCache[i]->Key() == key) return i;
  for (int i = 0; i < kFontCacheSize; ++i) {
    if (FontCache[i]) continue;
    WriteStartupLog("AddFontResource()");
    char folder[1024] = {};
    GetCurrentDirectoryA(sizeof folder, folder);
    const std::string path = std::string(folder) + "/" + fileName;
    if (AddFontResourceExA(path.c_str(), FR_PRIVATE, nullptr) == 0) return -1;
    const size_t len = std::strlen(fileName);
    // The constructor appends ".ttf" itself, so the last four characters are removed here;
    // fileName has to carry that extension for the keys to match.
    const std::string face(fileName, len >= 4 ? len - 4 : 0);
    Font* font = new Font(face.c_str(), pixelSize, (bold ? kFontBold : 0) | (italic ? kFontItalic : 0));
    FontCache[i] = font;
    if (FAILED(font->InitDeviceObjects(RenderDevice.device))) {
      WriteStartupLog("Error init font: InitDeviceObjects");
      // The destructor releases whatever was created before the failure, and clearing the slot
      // lets a later request try again.
      delete font;
      FontCache[i] = nullptr;
      return -1;
    }
    if (FAILED(font->RestoreDeviceObjects())) {
      WriteStartupLog("Error init font: RestoreDeviceObjects");
      delete font;
      FontCache[i] = nullptr;
      return -1;
    }
    WriteStartupLog("Init font Ok");
    return i;
  }
  return 0;
}

// Handles returned by GetFont no longer refer to a font after this call.
void ClearFontCache() {
  for (Font*& font : FontCache) {
    delete font;
    font = nullptr;
  }
}
