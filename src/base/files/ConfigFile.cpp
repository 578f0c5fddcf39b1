/*
 * Parses INI-like text into a map of heap-allocated sections that the object owns, and offers free
 * helpers that turn strings into numbers, vectors and lists. Load only fetches the bytes;
 * LoadFromText does the parsing and starts by deleting the old sections, so pointers handed out by
 * FindSection and FindValue end with the next load or with the object. The helpers keep no state
 * and answer bad input with defaults, zeros or empty results.
 */
#include "base/files/ConfigFile.h"

#include "base/files/FileSystem.h"
#include "base/math/MathUtil.h"

#include <boost/lexical_cast.hpp>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

const char kTrimSet[] = " \t\r";

// Reads a whole file. The stream is opened read-only, so a file that the
// user may not write still reads.
bool ReadConfigDiskFile(const std::string& path, std::string& out) {
  std::string resolved = ResolveDiskPath(path);
  FILE* f = std::fopen(resolved.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t got;
  out.clear();
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
  // fread returns 0 both at the end and on an error, so ferror has to tell them apart. A folder,
  // which Linux lets fopen open for reading, fails here.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// ConfigFile

ConfigFile::~ConfigFile() { Clear(); }

void ConfigFile::Clear() {
  for (auto& entry : m_sections) delete entry.second;
  m_sections.clear();
}

void ConfigFile::Load(const std::string& path, const std::string& separator, bool trim) {
  std::string text;
  // A read that breaks off midway can leave part of the text; dropping it keeps a truncated file
  // from being parsed as a whole one.
  if (!ReadConfigDiskFile(path, text)) text.clear();
  LoadFromText(text, separator, trim);
}

void ConfigFile::LoadFromText(const std::string& input, const std::string& separator, bool trim) {
  Clear();
  // The unnamed section exists before the first line, so current is never null; a "[]" header
  // leads back to it.
  Section* current = new Section;
  m_sections[std::string()] = current;

  // The files are text files: a CR LF pair ends a line like a LF alone.
  size_t pos = 0;
  const size_t n = input.size();
  while (pos < n) {
    size_t eol = input.find('\n', pos);
    size_t next = eol == std::string::npos ? n : eol + 1;
    size_t end = eol == std::string::npos ? n : eol;
    if (eol != std::string::npos && end > pos && input[end - 1] == '\r') --end;
    std::string line = input.substr(pos, end - pos);
    pos = next;

    // The first character is tested before trimming, so an indented "#" or "[" goes on to the
    // separator search.
    if (line.empty() || line[0] == '#' || line[0] == '@') continue;
    if (line[0] == '[' && line.size() >= 2 && line.back() == ']') {
      std::string name = line.substr(1, line.size() - 2);
      auto it = m_sections.find(name);
      // A repeated header reopens its section, and later keys join the earlier ones.
      if (it == m_sections.end()) it = m_sections.emplace(name, new Section).first;
      current = it->second;
      continue;
    }
    size_t at = line.find(separator);
    if (at == std::string::npos) continue;
    std::string key = line.substr(0, at);
    // The separator was found as a whole string but is skipped here as a set of characters: with
    // "=", "a==5" gives key "a" and value "5", and "a=" gives an empty value.
    size_t valueStart = line.find_first_not_of(separator, at);
    std::string value = valueStart == std::string::npos ? std::string() : line.substr(valueStart);
    if (trim) {
      TrimString(key, true, true);
      TrimString(value, true, true);
    }
    current->emplace(key, value);  // an existing key keeps its first value
  }
}

const ConfigFile::Section* ConfigFile::FindSection(const std::string& name) const {
  auto it = m_sections.find(name);
  return it == m_sections.end() ? nullptr : it->second;
}

const std::string* ConfigFile::FindValue(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  auto it = s->find(key);
  return it == s->end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Value helpers

void TrimString(std::string& text, bool left, bool right) {
  size_t first = text.find_first_not_of(kTrimSet);
  if (first == std::string::npos) {
    if (left || right) text.clear();
    return;
  }
  if (right) text.erase(text.find_last_not_of(kTrimSet) + 1);
  if (left) text.erase(0, first);
}

bool IsNumberString(const std::string& text) {
  if (text.empty() || text.find("0x") != std::string::npos) return false;
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == ','))
    ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

float ParseFloatOr(const std::string& text, float defaultValue) {
  if (!IsNumberString(text)) return defaultValue;
  float value;
  // IsNumberString looks no further than the first digit, so "12abc" passes it and is rejected
  // here. In turn it keeps out "nan" and "inf", which lexical_cast would accept.
  if (!boost::conversion::try_lexical_convert(text, value)) return defaultValue;
  return value;
}

void ParseFloatVector(const std::string& text, float out[3]) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    size_t start = text.find_first_not_of(" ,", i);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" ,", start);
    if (end == std::string::npos) end = text.size();
    tokens.push_back(text.substr(start, end - start));
    i = end;
  }
  // Runs of separators count once: "1, 2,3" gives three tokens, while "1,,2" gives two and so the
  // zero vector.
  if (tokens.size() != 3) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = ParseFloatOr(tokens[static_cast<size_t>(k)], 0.0f);
}

Vec3 ParseFloatVector(const std::string& text) {
  float v[3];
  ParseFloatVector(text, v);
  return Vec3(v[0], v[1], v[2]);
}

void SplitList(const std::string& name, const std::string& text, std::vector<std::string>& list) {
  list.clear();
  if (name.empty() || text.empty()) return;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(';', pos);
    if (end == std::string::npos) end = text.size();
    // The length is tested before trimming: "a;;b" gives two items, "a; ;b" three with an empty
    // middle one.
    if (end > pos) {
      std::string item = text.substr(pos, end - pos);
      TrimString(item, true, true);
      list.push_back(item);
    }
    pos = end + 1;
  }
}

int ListFolder(const std::string& folder, std::vector<std::string>& paths,
               std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  paths.clear();
  names.clear();
  std::error_code ec;
  fs::path dir = fs::absolute(fs::path(ResolveDiskPath(folder)), ec);
  if (ec || !fs::is_directory(dir, ec)) return 0;
  std::string base = dir.string();
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  int count = 0;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return 0;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // With its own error code, an entry that cannot be examined is skipped without ending the
    // listing.
    std::error_code entryError;
    bool isDir = it->is_directory(entryError);
    if (entryError || isDir) continue;
    std::string name = it->path().filename().string();
    paths.push_back(base + "/" + name);
    names.push_back(name);
    ++count;
  }
  return count;
}
