// Run-length packing of level dumps. Packed form: a little-endian uint32 with
// the unpacked length, then runs: a header byte h of 0x00..0x7F is followed by
// h + 1 literal bytes, a header of 0x80..0xFF by one byte repeated h - 0x7F
// times. No magic, no checksum; the runs end with the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

std::vector<uint8_t> RlePack(const uint8_t* data, size_t size);
// Decodes `packed` (length word included). Output is exactly the stated
// length, but never more than `maxLength` (a stated length above it, a run
// past the packed data or past the stated length, or runs that stop short all
// make the answer false; `out` then holds what was decoded, zero-filled).
bool RleUnpack(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out,
               size_t maxLength = 64u << 20);

// Replaces the file at `path` by its packed form (written under a temporary
// name and renamed). False when the file cannot be read or written; the file
// then stays as it was.
bool RleFilePack(const std::string& path);
// Unpacks the file at `path` into "temp.tmp" of `profileFolder` and answers
// that file opened for binary reading, or nullptr when the packed file is
// missing or damaged (logged) or the temporary file cannot be written.
FILE* RleFileUnpack(const std::string& path, const std::string& profileFolder);
