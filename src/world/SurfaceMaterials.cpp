/*
 * Parses two text files into the surface material tables and answers lookups by name, number and
 * texture. The material file fills the rows and the name map; the list file then assigns each
 * texture to a material through that map, so materials must be loaded first. Both parsers work
 * line by line and carry the current material from one line to the next. Loading adds to what is
 * there, and only a reset empties the maps.
 */
#include "world/SurfaceMaterials.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/files/ResourceManager.h"
#include "sound/SoundSets.h"

GameMaterialName GameMaterialNames[GAME_MATERIAL_NUM];
GameMaterial GameMaterials[GAME_MATERIAL_NUM];

namespace {

constexpr int kLineMax = 1024;
// The length of the tail that ends a texture list ("_end" and underscores).
constexpr size_t kListTailLength = 28;

// Built on first call, so the map is ready even for code that runs during static initialisation.
std::map<std::string, int32_t>& NameMap() {
  static std::map<std::string, int32_t> map;
  return map;
}
// Texture name (normalised) -> material number: a texture stands in one list.
std::map<std::string, int32_t>& TextureLists() {
  static std::map<std::string, int32_t> lists;
  return lists;
}

void ResetRows() {
  for (int i = 0; i < GAME_MATERIAL_NUM; ++i) {
    std::memset(&GameMaterialNames[i], 0, sizeof GameMaterialNames[i]);
    GameMaterialNames[i].number = -1;
    GameMaterial& m = GameMaterials[i];
    std::memset(&m, 0, sizeof m);
    m.shootEmitter1Index = m.shootEmitter2Index = m.grenadeEmitter1Index = m.grenadeEmitter2Index = -1;
    m.part3dModel = -1;
    // A material steps with its own number until a STEP_SOUND line names another.
    m.stepSound = uint8_t(i);
    m.restitution = 0.5f;
    m.staticFriction = 1.0f;
    m.dynamicFriction = 1.0f;
  }
}

// Runs the reset during static initialisation, so that before any load the rows already hold -1
// for "no emitter" and "no model" instead of 0, which would read as a real index.
const bool g_rowsReset = (ResetRows(), true);

// Copies a word into a 128-character field, cut to fit.
void CopyField(char (&field)[128], const char* word) {
  const size_t n = strnlen(word, sizeof field - 1);
  std::memcpy(field, word, n);
  field[n] = 0;
}

// Cuts trailing bytes whose signed value is 32 or less (blanks, line ends and
// every byte of 128 and above).
void TrimLine(char* line) {
  size_t n = std::strlen(line);
  while (n > 0 && static_cast<signed char>(line[n - 1]) <= 32) line[--n] = 0;
}

std::string NormaliseTexture(const char* name) {
  std::string s(name ? name : "");
  for (char& c : s) {
    if (c == '/') c = '\\';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}

void ApplyMaterialLine(const char* line, int32_t& current) {
  char word[kLineMax];
  word[0] = 0;
  char* end = nullptr;
  // "12 metal" stops at the blank, so row 12 gets the name "metal" and the property lines that
  // follow go to it.
  const long long number = std::strtoll(line, &end, 10);
  // A number followed by a letter ("3DPART ...") is a keyword, not a definition.
  if (end != line && (*end == 0 || std::isspace(static_cast<unsigned char>(*end)))) {
    if (std::sscanf(end, "%1023s", word) != 1) word[0] = 0;
    // Numbers outside the table are refused; what follows them belongs to
    // no material.
    if (number < 0 || number >= GAME_MATERIAL_NUM) {
      current = -1;
      return;
    }
    CopyField(GameMaterialNames[number].name, word);
    GameMaterialNames[number].number = number;
    GameMaterials[number].stepSound = uint8_t(number);
    GameMaterials[number].defined = 1;
    // The key is the field after cutting, so a name longer than 127 characters is found only by
    // its first 127.
    NameMap()[GameMaterialNames[number].name] = number;
    current = number;
    return;
  }
  // After a refused number, property lines are dropped until the next valid definition.
  if (current < 0) return;
  GameMaterial& m = GameMaterials[current];
  struct Field {
    const char* format;
    char (*field)[128];
  };
  const Field fields[] = {{"SHOOT_EMT1 %1023s", &m.shootEmitter1},
                          {"SHOOT_EMT2 %1023s", &m.shootEmitter2},
                          {"GRANATA_EMT1 %1023s", &m.grenadeEmitter1},
                          {"GRANATA_EMT2 %1023s", &m.grenadeEmitter2},
                          {"3DPART %1023s", &m.part3d}};
  for (const Field& f : fields) {
    // The result is 1 only when a word follows the keyword; a bare keyword leaves the field as it
    // was.
    if (std::sscanf(line, f.format, word) == 1) {
      CopyField(*f.field, word);
      return;
    }
  }
  if (std::sscanf(line, "STEP_SOUND %1023s", word) == 1) {
    // An unknown name keeps the present step sound. The definition line sets it back to the
    // material's own number in each pass, so this line takes effect only after it.
    const int32_t found = SurfaceMaterials::FindByName(word);
    if (found >= 0 && found < GAME_MATERIAL_NUM) m.stepSound = uint8_t(found);
    return;
  }
  float values[3] = {m.restitution, m.staticFriction, m.dynamicFriction};
  if (std::sscanf(line, "PHYS_PARAMS %f %f %f", &values[0], &values[1], &values[2]) >= 1) {
    // Values the line does not give keep what they were.
    m.restitution = values[0];
    m.staticFriction = values[1];
    m.dynamicFriction = values[2];
  }
}

void ApplyTextureLine(const char* line, int32_t& current) {
  const size_t length = std::strlen(line);
  if (length < 2) return;
  std::string header;
  if (line[0] == '_') {
    header = line + 1;
    // A closing line is an underscore, the material's name and the 28-character tail. With the
    // name "metal" it has 34 characters: 33 remain after the underscore, and 5 once the tail is
    // cut.
    if (header.size() > kListTailLength) header.resize(header.size() - kListTailLength);
  }
  // The whole line is tried first: a material's name opens its list, a closing line ends it, and
  // other lines are textures of the open list. Names must match in case here, unlike textures.
  const int32_t whole = SurfaceMaterials::FindByName(line);
  if (whole >= 0) {
    current = whole;
  } else if (!header.empty() && SurfaceMaterials::FindByName(header.c_str()) >= 0) {
    current = -1;
  } else if (current >= 0 && current < GAME_MATERIAL_NUM) {
    SurfaceMaterials::AddTexture(GameMaterialNames[current].name, line);
  }
}

template <typename LineFn>
void ForEachLine(ResourceFile* file, LineFn fn) {
  char line[kLineMax];
  while (file->ReadLine(line, kLineMax)) {
    TrimLine(line);
    fn(line);
  }
}

void LoadMaterials(ResourceFile* file) {
  // Two passes: a STEP_SOUND line may name a material defined further down.
  int32_t current = -1;
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass must rewind, since the one before it leaves the file at its end.
    file->Seek(0, 0);
    ForEachLine(file, [&](const char* line) { ApplyMaterialLine(line, current); });
  }
  // The step sounds load a sub-folder per defined material, by its name.
  std::vector<StepSoundMaterial> steps;
  // Undefined numbers get a "default" entry too, so that an entry's position equals its material
  // number.
  for (int32_t i = 0; i < GAME_MATERIAL_NUM; ++i) {
    if (GameMaterials[i].defined && GameMaterialNames[i].name[0])
      steps.push_back({GameMaterialNames[i].name, i, true});
    else
      steps.push_back({"default", i, true});
  }
  StepSoundMaterials = std::move(steps);
}

void LoadLists(ResourceFile* file) {
  int32_t current = -1;
  ForEachLine(file, [&](const char* line) { ApplyTextureLine(line, current); });
}

template <typename Loader>
void LoadDiskFile(const char* path, Loader loader) {
  ResourceFile* file = GetResourceManager()->Open(path, true);
  // A file that cannot be opened leaves the tables as they were.
  if (!file) return;
  loader(file);
  ResourceManager::Close(file);
}

template <typename Loader>
void LoadText(const char* text, size_t size, const char* name, Loader loader) {
  ResourceFile* file = ResourceFile::CreateFromMemory(text, uint32_t(size), name);
  if (!file) return;
  loader(file);
  ResourceManager::Close(file);
}

}  // namespace

void SurfaceMaterials::Load() { LoadDiskFile("txt/materialnum.txt", LoadMaterials); }
void SurfaceMaterials::LoadTextureLists() { LoadDiskFile("txt/total.txt", LoadLists); }

void SurfaceMaterials::LoadFromText(const char* text, size_t size) {
  LoadText(text, size, "txt/materialnum.txt", LoadMaterials);
}
void SurfaceMaterials::LoadTextureListsFromText(const char* text, size_t size) {
  LoadText(text, size, "txt/total.txt", LoadLists);
}

// Clears rows and maps together; a name left in the map would still lead to a row that has been
// blanked.
void SurfaceMaterials::Reset() {
  ResetRows();
  NameMap().clear();
  TextureLists().clear();
}

int32_t SurfaceMaterials::FindByName(const char* name) {
  if (!name) return -1;
  const auto it = NameMap().find(name);
  return it == NameMap().end() ? -1 : it->second;
}

int32_t SurfaceMaterials::MaterialForTexture(const char* textureName) {
  // "Walls/Brick.TGA" is looked up as "walls\brick.tga", the same form in which it was stored.
  // Null becomes an empty key and gives -1.
  const std::string key = NormaliseTexture(textureName);
  if (key.empty()) return -1;
  const auto it = TextureLists().find(key);
  return it == TextureLists().end() ? -1 : it->second;
}

// A number in range that no line defined still returns a row, with an empty name and number -1;
// null is only for numbers out of range.
const GameMaterialName* SurfaceMaterials::NameRow(int32_t number) {
  if (number < 0 || number >= GAME_MATERIAL_NUM) return nullptr;
  return &GameMaterialNames[number];
}

void SurfaceMaterials::AddTexture(const char* materialName, const char* textureName) {
  const int32_t number = FindByName(materialName);
  if (number < 0) return;
  // A texture listed twice keeps the material assigned last.
  TextureLists()[NormaliseTexture(textureName)] = number;
}

void SurfaceMaterials::SetParameterNumber(int32_t index, uint8_t number) {
  if (index < 0 || index >= GAME_MATERIAL_NUM) return;
  GameMaterials[index].stepSound = number;
}

SurfacePhysicsValues GetSurfacePhysicsValues(int material) {
  SurfacePhysicsValues v;
  // Out of range, the caller gets the struct's own initial values, not those of a table row.
  if (material < 0 || material >= GAME_MATERIAL_NUM) return v;
  v.restitution = GameMaterials[material].restitution;
  v.staticFriction = GameMaterials[material].staticFriction;
  v.dynamicFriction = GameMaterials[material].dynamicFriction;
  return v;
}
