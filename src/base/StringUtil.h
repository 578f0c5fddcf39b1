// Shared text helpers: a rotating temporary formatter, case folding, conversions
// between the engine's 8-bit text (Windows code page 1251) and UTF-16, and
// substring helpers with a shared result.
#pragma once

#include <string>

// printf-style formatting into the next of 16 rotating 4096-byte buffers of the
// calling thread; the result stays valid until that thread's 16th further call.
// Longer output is cut to 4095 characters.
char* FormatTemp(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Lower-cases A-Z in place (the C locale's rule); other bytes stay as they are.
char* ToLowerInPlace(char* text);
std::string& ToLowerInPlace(std::string& text);

// New UTF-16 string of length + 1 units converted from code page 1251 text;
// freed with free(). Null for a null input or when memory runs out.
char16_t* MbToWideAlloc(const char* text);
// New code page 1251 string of length + 1 bytes converted from UTF-16; units
// that the code page cannot show become '?'. Freed with free().
char* WideToMbAlloc(const char16_t* text);

std::string WideToString(const std::u16string& text);
std::u16string StringToWide(const std::string& text);

// One code page 1251 byte as UTF-16, and back ('?' when it has no byte).
char16_t Cp1251ToUtf16(unsigned char c);
char Utf16ToCp1251(char16_t c);

// The first n characters of text; empty when n < 0 or n > length. The result is
// the calling thread's shared result text, overwritten by its next call of this
// or MidString.
const std::string& LeftString(const std::string& text, int n);
// Characters a to b - 1; empty when a < 0, b < a or either exceeds the length.
// Same shared result text as LeftString.
const std::string& MidString(const std::string& text, int a, int b);

// Copies src into dst (size bytes), cut to size - 1 characters; the rest of
// dst is zeroed. A null src leaves dst empty.
void CopyBounded(char* dst, size_t size, const char* src);

// The file title of a path: the name between the last '\\' or '/' and the
// last dot, copied with its terminator into output (capacity bytes). The
// path is first cut three characters after its first dot (in place: an
// extension longer than three characters loses the rest). Nothing is copied,
// and false returned, when a pointer is null, the path has no dot or no
// separator before its last dot, the name has fewer than two characters, or
// it does not fit into output with its terminator.
bool ExtractFileTitle(char* path, char* output, size_t capacity);
