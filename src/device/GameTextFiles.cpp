#include "device/GameTextFiles.h"

#include <cstdio>
#include <vector>

#include "base/files/FileSystem.h"

const char* const GameTextFiles[kGameTextFileCount] = {
    "txt/objectives.txt",     "txt/tutorial.txt",      "txt/interactive_objects.txt",
    "txt/dialogs.txt",        "txt/system.txt",        "txt/tools.txt",
    "txt/credits.txt",        "txt/levels_help.txt",   "txt/game_nak_type.txt",
    "txt/notes/news1.txt",    "txt/notes/news2.txt",   "txt/notes/news3.txt",
    "txt/notes/news4.txt",    "txt/notes/news5.txt",   "txt/notes/news6.txt",
    "txt/notes/news7.txt",    "txt/notes/news8.txt",   "txt/notes/news9.txt",
    "txt/notes/news10.txt",   "txt/notes/news11.txt",  "txt/notes/news12.txt",
    "txt/notes/news13.txt",   "txt/notes/news14.txt",  "txt/notes/news15.txt",
    "txt/notes/news16.txt",   "txt/notes/news17.txt",  "txt/notes/news18.txt",
    "txt/notes/news19.txt",
};

namespace {

// A line read holds at most this many characters before the terminator.
constexpr size_t kLineLimit = 5000 - 1;

}  // namespace

bool ScanTextFileForGlyphs(const char* fileName, uint8_t* needed) {
  if (!fileName || !needed) return false;
  FILE* file = OpenDiskFile(fileName, "rb");
  if (!file) return false;
  std::vector<unsigned char> bytes;
  unsigned char chunk[16384];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);

  // Units after the byte-order mark; an odd last byte is no character.
  const size_t units = bytes.size() >= 2 ? (bytes.size() - 2) / 2 : 0;
  size_t i = 0;
  while (i < units) {
    // One line: up to and including a line feed, or kLineLimit characters.
    bool counting = true;
    size_t taken = 0;
    while (i < units && taken < kLineLimit) {
      const char16_t c = static_cast<char16_t>(bytes[2 + 2 * i] | (bytes[3 + 2 * i] << 8));
      ++i;
      ++taken;
      if (c < 14) counting = false;
      if (counting) needed[c] = 1;
      if (c == u'\n') break;
    }
  }
  return true;
}
