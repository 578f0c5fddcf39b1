// Bones of a loaded model found by name, the skeleton's bone order (every
// parent before its children) and the tools a person carries on its bones.
#pragma once

struct ModelRecord;

// The first bone whose name has the same length as `name` and equals it
// ignoring case; -1 when there is none or the model is null.
int FindBoneIndex(const char* name, const ModelRecord* model);
int FindBoneIndex(const char* name, int model);
// The first bone whose whole name equals `name` ignoring case, else -1.
int FindBoneIndexExact(const char* name, const ModelRecord* model);
int FindBoneIndexExact(const char* name, int model);
// The first bone whose parent name equals `name` ignoring case, else -1.
int FindBoneByParentName(const char* parentName, const ModelRecord* model);
// Parent indices, lower-body flags (all 1) and the bone order.
void BuildBoneOrder(ModelRecord* model);

// Attaches the tools named in the person's nine bone tool slots; returns the
// neck slot's result.
int MapPersonBones(int person, int keep);
// Loads the tool and hangs its model on the named bone of the person; the
// tool number, or -1 when the name is 9 characters or fewer, has no '.' or
// names no file.
int AttachToolToBone(const char* boneName, const char* toolFile, int person, int keep);
