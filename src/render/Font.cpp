/*
 * Stores a font's face name, height and flags; both device steps just report success.
 */
#include "render/Font.h"

Font* MainFont = nullptr;
Font* FontCache[kFontCacheSize] = {};

// A null face name becomes an empty string, since std::string cannot be built from null.
Font::Font(const char* faceName, int height, int flags)
    : m_face(faceName ? faceName : ""), m_height(height), m_flags(flags) {}

HRESULT Font::InitDeviceObjects(IDirect3DDevice9*) { return S_OK; }

HRESULT Font::RestoreDeviceObjects() { return S_OK; }
