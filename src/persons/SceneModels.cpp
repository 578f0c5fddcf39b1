/*
 * Keeps the table of loaded models, where a model is known by its index. The first request for a
 * file adds an entry, copied from the record registered under that name if there is one; later
 * requests return the same index. Drawing only records a call in ModelDrawCalls. A record must be
 * registered before its file is first requested, because the table holds copies.
 */
#include "persons/SceneModels.h"

#include <cctype>
#include <map>

#include "core/ResourceManager.h"

std::vector<ModelRecord> ModelTable;
std::vector<ModelDrawCall> ModelDrawCalls;

namespace {
constexpr size_t kModelTableSize = 1024;
std::map<std::string, ModelRecord> g_registered;

// Spellings that differ only in case or slash direction give the same key, so they share one
// model.
std::string Key(const std::string& name) {
  std::string k;
  for (char c : name) k += c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return k;
}
}  // namespace

// The pointer may go stale at the next GetOrLoadModel, since appending can move the vector's
// records.
ModelRecord* GetModel(int model) {
  if (model < 0 || model >= static_cast<int>(ModelTable.size())) return nullptr;
  return &ModelTable[model];
}

int GetOrLoadModel(const char* file, int) {
  if (!file || !file[0]) return -1;
  const std::string key = Key(file);
  for (size_t i = 0; i < ModelTable.size(); ++i)
    if (Key(ModelTable[i].file) == key) return static_cast<int>(i);
  if (ModelTable.size() >= kModelTableSize) return -1;
  auto it = g_registered.find(key);
  ModelRecord record;
  if (it != g_registered.end()) {
    record = it->second;
  } else if (!GetResourceManager()->Exists(file)) {
    return -1;
  }
  record.file = file;
  ModelTable.push_back(record);
  return static_cast<int>(ModelTable.size() - 1);
}

int LoadModel(const char* file, int, int flags, int) { return GetOrLoadModel(file, flags); }

int FindBoneIndexExact(const char* boneName, int model) {
  const ModelRecord* m = GetModel(model);
  if (!m || !boneName) return -1;
  for (size_t i = 0; i < m->boneNames.size(); ++i)
    if (m->boneNames[i] == boneName) return static_cast<int>(i);
  return -1;
}

void LoadPersonAttachedModels(int model) {
  ModelRecord* m = GetModel(model);
  if (!m) return;
  // Copied, and the record looked up again afterwards, because loading an attachment may move the
  // records and leave m dangling.
  std::vector<std::string> files = m->attachmentFiles;
  std::vector<int32_t> loaded;
  for (const std::string& f : files) loaded.push_back(GetOrLoadModel(f.c_str(), 0));
  if (ModelRecord* again = GetModel(model)) again->attachmentModels = loaded;
}

void DrawModel(int model, int, int flags, int) {
  if (const ModelRecord* m = GetModel(model)) ModelDrawCalls.push_back({model, flags, m->draw});
}

void RegisterSceneModel(const std::string& file, const ModelRecord& record) { g_registered[Key(file)] = record; }

void ClearSceneModels() {
  g_registered.clear();
  ModelTable.clear();
  ModelDrawCalls.clear();
}
