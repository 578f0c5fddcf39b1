// INI-like configuration files and the small value helpers that go with
// them: "[section]" headers, "key<separator>value" lines, '#' and '@'
// comments; number, vector and list parsing; listing the files of a folder.
// File and folder names resolve on disk case-insensitively.
#pragma once

#include <map>
#include <string>
#include <vector>

class Vec3;

class ConfigFile {
 public:
  // Keys and section names compare exactly (case-sensitive).
  typedef std::map<std::string, std::string> Section;
  typedef std::map<std::string, Section*> SectionMap;

  ConfigFile() = default;
  ~ConfigFile();
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  // Replaces the contents with the file's sections. Lines before the first
  // header go to the section with the empty name. A key is the text before
  // the first occurrence of the separator; the value starts after the run
  // of separator characters. With trim, key and value lose spaces, tabs and
  // carriage returns on both sides. The first value of a key wins. A file
  // that cannot be read leaves only the empty section; nothing is reported.
  void Load(const std::string& path, const std::string& separator, bool trim);
  // The same from a text in memory.
  void LoadFromText(const std::string& text, const std::string& separator, bool trim);

  const SectionMap& GetSections() const { return m_sections; }
  // Null when the section is missing.
  const Section* FindSection(const std::string& name) const;
  // Null when the section or the key is missing.
  const std::string* FindValue(const std::string& section, const std::string& key) const;

 private:
  void Clear();

  SectionMap m_sections;
};

// Removes spaces, tabs and carriage returns from the start and/or the end.
void TrimString(std::string& text, bool left, bool right);
// False for an empty text or one containing "0x"; otherwise true exactly when
// the first character that is not ' ', '-', '+', '.' or ',' is a digit.
bool IsNumberString(const std::string& text);
// The whole text as a float (strict: nothing may stand before or after the
// number), or the default when that fails or the text is not a number.
float ParseFloatOr(const std::string& text, float defaultValue);
// Splits at spaces and commas; exactly three tokens give (x, y, z), each by
// ParseFloatOr with 0; anything else gives (0, 0, 0).
Vec3 ParseFloatVector(const std::string& text);
void ParseFloatVector(const std::string& text, float out[3]);
// Clears the list; when name and text are both non-empty, appends the
// ';'-separated items of the text (empty items dropped), each trimmed.
void SplitList(const std::string& name, const std::string& text, std::vector<std::string>& list);
// Lists the files (not folders) of a folder: absolute paths and file names,
// in directory order. Returns the count (0 for a missing folder).
int ListFolder(const std::string& folder, std::vector<std::string>& paths,
               std::vector<std::string>& names);
