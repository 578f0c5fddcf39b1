/*
 * Answers 0 for every box, without reading either corner.
 */
#include "render/BoxOutsideView.h"

int IsBoxOutsideView(const D3DXVECTOR3&, const D3DXVECTOR3&) { return 0; }
