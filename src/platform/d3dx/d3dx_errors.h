// Result codes of the D3DX layer shared by its texture, effect and shader calls.
#pragma once

#include "base/winapi/win32_types.h"

constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);
