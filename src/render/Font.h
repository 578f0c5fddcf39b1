// Game fonts. The glyph atlas, text drawing and the font cache grow here.
#pragma once

#include <string>

#include "platform/win32/win32_types.h"

struct IDirect3DDevice9;

class Font {
 public:
  Font(const char* faceName, int height, int flags);
  HRESULT InitDeviceObjects(IDirect3DDevice9* device);
  HRESULT RestoreDeviceObjects();
  const std::string& FaceName() const { return m_face; }
  int Height() const { return m_height; }

 private:
  std::string m_face;
  int m_height;
  int m_flags;
};

// The main game font and the 16-entry font cache (entries 0 and 1 are made at start-up).
extern Font* MainFont;
constexpr int kFontCacheSize = 16;
extern Font* FontCache[kFontCacheSize];
