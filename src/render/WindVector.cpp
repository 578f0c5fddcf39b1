/*
 * Defines the shared wind vector, zero until something writes it.
 */
#include "render/WindVector.h"

D3DXVECTOR3 WindVector(0.0f, 0.0f, 0.0f);
