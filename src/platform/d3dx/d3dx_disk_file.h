// Whole files from disk for the D3DX layer (effect sources and caches, their
// includes, picture files). Internal to platform/d3dx.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx_disk {

// The whole file at path (resolved as OpenDiskFile does) into out, read
// through its descriptor into a growing buffer: no question of its size. False,
// with out empty, when the name matches no file, the file cannot be opened or
// is no regular file, or a read fails.
bool ReadWholeFile(const char* path, std::string* out);
bool ReadWholeFile(const char* path, std::vector<uint8_t>* out);

}  // namespace d3dx_disk
