/*
 * Weak fallback that answers -1; a strong definition replaces it at link time.
 */
#include "persons/MapfileModels.h"

__attribute__((weak)) int32_t LoadModel(const char*, int32_t, int32_t, int32_t) { return -1; }
