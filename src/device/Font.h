// Game fonts: glyph atlases built with FreeType at start-up (every glyph the
// game can show: code points 32 to 254 and every character of the game's
// UTF-16 text files), text drawn as textured quads from dynamic vertex
// buffers (one per atlas page), and the 16-entry font cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/winapi/win32_types.h"

struct IDirect3DDevice9;
struct IDirect3DTexture9;
struct IDirect3DVertexBuffer9;

// A glyph's rectangle in atlas units.
struct GlyphRect {
  float u0, v0, u1, v1;
};

// Text vertex: pre-transformed position, diffuse colour, one texture
// coordinate (28 bytes, XYZRHW | DIFFUSE | TEX1).
struct FontVertex {
  float x, y, z, rhw;
  DWORD colour;
  float u, v;
};
static_assert(sizeof(FontVertex) == 28, "text vertices are 28 bytes");

constexpr int kFontPageCount = 16;
constexpr UINT kFontBufferVertices = 6144;  // 2048 triangles
constexpr UINT kFontBufferBytes = kFontBufferVertices * sizeof(FontVertex);
constexpr int kFontNameSize = 80;

// Style bits.
constexpr int kFontBold = 1;
constexpr int kFontItalic = 2;

// DrawText flag: linear filtering (else point sampling).
constexpr DWORD kFontFilterLinear = 4;

// DrawTextWideInRect alignment kinds.
constexpr int kTextAlignLeft = 0;
constexpr int kTextAlignCentre = 1;
constexpr int kTextAlignRight = 2;

class Font {
 public:
  // name: the font file name without ".ttf" (the file is name + ".ttf" in
  // the current directory, or the private font registered under that face
  // name); pixelSize in pixels; style kFontBold | kFontItalic.
  Font(const char* name, int pixelSize, int style);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Builds the glyph atlas and creates its pages (A8, managed).
  HRESULT InitDeviceObjects(IDirect3DDevice9* device);
  // Creates the dynamic vertex buffer of every page that has a texture.
  HRESULT RestoreDeviceObjects();
  // Releases the vertex buffers (before a device reset).
  HRESULT InvalidateDeviceObjects();
  // Releases the atlas pages.
  HRESULT DeleteDeviceObjects();

  // 8-bit text from page 0; bytes below 32 other than the line feed and
  // bytes of 128 or more are skipped. A line feed starts a new line.
  HRESULT DrawText(float x, float y, DWORD colour, const char* text, DWORD flags);
  // 8-bit text on one line centred between rect's left and right, at its top.
  HRESULT DrawTextInRect(DWORD colour, const char* text, const RECT* rect);
  // UTF-16 text up to the first character of 31 or less.
  HRESULT DrawTextWide(float x, float y, DWORD colour, const char16_t* text, uint8_t alphaRef);
  // UTF-16 text wrapped at `right` (at line feeds, before words that would
  // pass it, and before any character when FontCharacterWrap is on); kind
  // 0 left, 1 centred between x and right, 2 right-aligned at x. The clip
  // rectangle (optional) becomes the scissor rectangle. y moves down by the
  // lines drawn plus one more lineStep. Returns the number of lines.
  int DrawTextWideInRect(float x, float* y, DWORD colour, const char16_t* text, float right, float lineStep,
                         uint8_t alphaRef, const RECT* clipRect, int kind);
  // UTF-16 text centred (on an even pixel) between rect's left and right, at its top.
  HRESULT DrawTextWideCentered(DWORD colour, const char16_t* text, uint8_t alphaRef, const RECT* rect);
  // Width: the sum of all glyph widths; height: the first positive glyph height.
  HRESULT MeasureText(const char16_t* text, float* width, float* height);

  // The atlas without a device: pages as 8-bit alpha images in memory.
  // InitDeviceObjects calls it with the device's maximum texture width.
  HRESULT BuildGlyphAtlas(UINT maxTextureWidth);

  const char* Name() const { return name; }
  const std::string& Key() const { return key; }
  int Size() const { return size; }
  int Style() const { return style; }
  int LineHeight() const { return lineHeight; }
  UINT AtlasSide() const { return atlasWidth; }
  float AtlasScale() const { return atlasScale; }
  const GlyphRect& GlyphRectOf(char16_t c) const { return glyphRects[c]; }
  uint8_t GlyphPageOf(char16_t c) const { return glyphPage[c]; }
  bool IsNeeded(char16_t c) const { return needed[c] != 0; }
  // Whether the code point got a cell in the atlas.
  bool HasGlyph(char16_t c) const { return placed[c] != 0; }
  int PageCount() const { return static_cast<int>(pageImages.size()); }
  // The built page images (side x side bytes), kept until the pages exist.
  const std::vector<std::vector<uint8_t>>& PageImages() const { return pageImages; }
  IDirect3DTexture9* Page(int i) const { return pages[i]; }
  IDirect3DVertexBuffer9* VertexBuffer(int i) const { return vertexBuffers[i]; }

 private:
  // Glyph size in pixels (atlas units times the side).
  float GlyphWidth(char16_t c) const;
  float GlyphHeight(char16_t c) const;
  void SetTextStates(DWORD colour, uint8_t alphaRef);
  void RestoreStatesAfterText();
  // Appends one glyph quad; flushes the page's buffer when it is full.
  void QueueGlyph(int page, float x, float y, float w, float h, DWORD colour, const GlyphRect& r);
  void FlushPage(int page);
  void FlushAll();

  char name[kFontNameSize] = {};
  std::string key;
  int size = 0;
  int style = 0;
  IDirect3DDevice9* device = nullptr;
  IDirect3DTexture9* pages[kFontPageCount] = {};
  IDirect3DVertexBuffer9* vertexBuffers[kFontPageCount] = {};
  UINT atlasWidth = 0;
  UINT atlasHeight = 0;
  float atlasScale = 1.0f;
  std::vector<GlyphRect> glyphRects;
  std::vector<uint8_t> glyphPage;
  std::vector<uint8_t> needed;
  std::vector<uint8_t> placed;
  // Queued vertices per page while a text is drawn, and the locked memory.
  UINT queued[kFontPageCount] = {};
  FontVertex* locked[kFontPageCount] = {};
  UINT queuedTotal = 0;
  int lineHeight = 0;
  std::vector<std::vector<uint8_t>> pageImages;
};

// The main game font and the 16-entry font cache (indices are font handles;
// entries 0 and 1 are made at start-up).
extern Font* MainFont;
constexpr int kFontCacheSize = 16;
extern Font* FontCache[kFontCacheSize];

// Wrap lines before any character that would pass the right edge in
// Font::DrawTextWideInRect (off: only between words).
extern uint8_t FontCharacterWrap;

// A font from the cache or newly made: fileName names a ".ttf" file in the
// current directory; the size is scaled by screen width / 1024 when
// scaleToScreen is set. -1 when the font cannot be made; 0 when the cache is
// full and holds no match.
int GetFont(const char* fileName, int size, bool bold, bool italic, bool scaleToScreen);
// Deletes every cached font (tests and shutdown).
void ClearFontCache();
