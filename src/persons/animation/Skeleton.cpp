/*
 * Looks up bones in a model's bone table by name, derives parent links and a parents-first order
 * from those names, and hangs tool models on a person's bones. The lookups match whole names
 * ignoring case and give -1 for a miss, which the callers here pass on or test. MapPersonBones
 * feeds the person's tool slots one by one to AttachToolToBone and turns the returned tool numbers
 * into the person's hand, head and neck state.
 */
#include "persons/animation/Skeleton.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/files/ResourceManager.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "persons/PersonsHooks.h"

namespace {
constexpr int kMaxOrderedBones = 256;

// Table names are read up to 64 characters, as they may fill the field without a terminator.
// Comparing lengths first keeps "Bip01" from matching "Bip01 Head".
bool SameName(const char* a, size_t aLen, const char* b) {
  const size_t bLen = strnlen(b, 64);
  return aLen == bLen && strncasecmp(a, b, aLen) == 0;
}
}  // namespace

int FindBoneIndex(const char* name, const ModelRecord* model) {
  if (!model || !name) return -1;
  const size_t len = std::strlen(name);
  for (size_t i = 0; i < model->Bones.size(); ++i)
    if (SameName(name, len, model->Bones[i].name)) return int(i);
  return -1;
}

int FindBoneIndex(const char* name, int model) { return FindBoneIndex(name, GetModel(model)); }

int FindBoneIndexExact(const char* name, const ModelRecord* model) {
  const int bone = FindBoneIndex(name, model);
  // The in-memory names are tried only when the bone table is empty; a model with a table that
  // lacks the name gives -1.
  if (bone >= 0 || !model || !name || !model->Bones.empty()) return bone;
  // Models built in memory carry only their bone names.
  for (size_t i = 0; i < model->boneNames.size(); ++i)
    if (strcasecmp(model->boneNames[i].c_str(), name) == 0) return int(i);
  return -1;
}

int FindBoneIndexExact(const char* name, int model) { return FindBoneIndexExact(name, GetModel(model)); }

int FindBoneByParentName(const char* parentName, const ModelRecord* model) {
  if (!model || !parentName) return -1;
  const size_t len = std::strlen(parentName);
  for (size_t i = 0; i < model->Bones.size(); ++i)
    if (SameName(parentName, len, model->Bones[i].parentName)) return int(i);
  return -1;
}

void BuildBoneOrder(ModelRecord* model) {
  if (!model) return;
  std::vector<ModelBone>& bones = model->Bones;
  // Without a child of "Scene Root" the order stays all zeros and the parent indices are left
  // untouched.
  model->BoneOrder.assign(bones.size(), 0);
  const int root = FindBoneByParentName("Scene Root", model);
  if (root < 0) return;
  std::vector<uint8_t> visited(kMaxOrderedBones, 0);
  model->BoneOrder[0] = root;
  if (root < kMaxOrderedBones) visited[size_t(root)] = 1;
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].parent = int(i) == root ? -1 : FindBoneIndexExact(bones[i].parentName, model);
    bones[i].lowerBody = 1;
  }
  if (bones.size() <= 1) return;
  // Breadth-first walk in which BoneOrder is its own queue: cursor reads the next parent while
  // placed appends its children. With root 2, children 0 and 3 of bone 2, and child 1 of bone 0,
  // the order becomes 2, 0, 3, 1.
  size_t placed = 1;
  for (size_t cursor = 0; cursor < placed && placed < bones.size(); ++cursor) {
    const char* current = bones[size_t(model->BoneOrder[cursor])].name;
    const size_t len = strnlen(current, 64);
    for (size_t j = 0; j < bones.size() && j < size_t(kMaxOrderedBones) && placed < bones.size(); ++j) {
      // The visited mark keeps a bone from being placed twice when names repeat or parents form a
      // ring.
      if (visited[j] || !SameName(current, len, bones[j].parentName)) continue;
      visited[j] = 1;
      model->BoneOrder[placed++] = int32_t(j);
    }
  }
}

int AttachToolToBone(const char* boneName, const char* toolFile, int person, int keep) {
  if (!toolFile) return -1;
  const size_t len = strnlen(toolFile, kBoneToolNameSize);
  const char* dot = static_cast<const char*>(std::memchr(toolFile, '.', len));
  if (len <= 9 || !dot || !GetResourceManager()->Exists(toolFile)) return -1;
  // The four characters before the first dot are the tool number, so they must exist:
  // "abcdef0042.x" gives 42.
  if (dot - toolFile < 4) return -1;
  int number = 0;
  for (const char* c = dot - 4; c < dot; ++c) {
    if (*c < '0' || *c > '9') return -1;
    number = number * 10 + (*c - '0');
  }
  // The tool is loaded before the person is looked up, so an invalid person still gets the tool
  // loaded and its number returned.
  if (GetPersonsHooks().loadTool) GetPersonsHooks().loadTool(number, keep);
  PersonRecord* p = (person >= 0 && person < kPersonTableSize) ? PersonTable[person] : nullptr;
  if (!p) return number;
  const int bone = FindBoneIndex(boneName, p->modelIndex);
  if (bone >= 0 && bone < kPersonBoneSlots) {
    if (ResourceFile* f = GetResourceManager()->Open(toolFile)) {
      char model[129] = {};
      // A failed seek or read leaves the model already in this bone slot; the tool number is
      // returned either way.
      if (f->Seek(4, 0) == 0 && f->Read(model, 128, 1) == 1) {
        model[128] = 0;  // the stored name need not be terminated
        p->BoneAttachedModels[bone] = GetOrLoadModel(model, keep);
      }
      ResourceManager::Close(f);
    }
  }
  return number;
}

int MapPersonBones(int person, int keep) {
  PersonRecord* p = (person >= 0 && person < kPersonTableSize) ? PersonTable[person] : nullptr;
  if (!p) return -1;
  p->handToolState = p->handTool = p->secondHandFlag = p->secondHandTool = 0;
  p->WeaponHoldMode = 0;
  auto slot = [&](int k) { return p->boneTools[k]; };
  int r = AttachToolToBone("Bip01", slot(0), person, keep);
  // For the body and hand slots, number 0 counts as no tool, just like -1.
  if (r != 0 && r != -1) {
    p->WeaponHoldMode = 2;
    p->handToolState = 1;
    p->handTool = r;
  }
  r = AttachToolToBone("Bip01 R Hand", slot(1), person, keep);
  if (r != 0 && r != -1) {
    p->handToolState = 1;
    p->handTool = r;
  }
  r = AttachToolToBone("Bip01 L Hand", slot(2), person, keep);
  if (r != 0 && r != -1) {
    p->WeaponHoldMode = 1;
    // This must run after slots 0 and 1: handToolState tells whether one of them already supplied
    // a tool. If so, the left hand becomes the second tool and the mode 3; otherwise it is the
    // main tool with mode 1.
    if (p->handToolState) {
      p->WeaponHoldMode = 3;
      p->secondHandFlag = 1;
      p->secondHandTool = r;
    } else {
      p->handToolState = 1;
      p->handTool = r;
    }
  }
  AttachToolToBone("Bip01 R Forearm", slot(3), person, keep);
  AttachToolToBone("Bip01 L Forearm", slot(4), person, keep);
  AttachToolToBone("Bip01 R Foot", slot(5), person, keep);
  AttachToolToBone("Bip01 L Foot", slot(6), person, keep);
  r = AttachToolToBone("Bip01 Head", slot(7), person, keep);
  if (r != -1) {
    p->headToolFlag = 1;
    p->headTool = r;
  }
  r = AttachToolToBone("Bip01 Neck", slot(8), person, keep);
  if (r != -1) {
    p->neckToolFlag = 1;
    p->neckTool = r;
  }
  return r;
}
