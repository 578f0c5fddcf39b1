// Model-table entry point the placed map models call. Minimal home until the
// model table exists (weak definition, replaced by the owner's).
#pragma once

#include <cstdint>

// Loads a model file into the model table; its index, or -1.
int32_t LoadModel(const char* name, int32_t a, int32_t b, int32_t c);
