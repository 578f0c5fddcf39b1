// The physics world in a saved game: two files beside the level's dump, the
// archive ".phsave" (bodies, their owner records, per-body headers and the
// attached meshes) and the scene ".xml" of the physics layer's scene
// exchange. Physics::save and Physics::load (PhysX/Physics.h) do the work;
// these are the file-level entry points the saved-game code calls.
#pragma once

#include <cstdint>
#include <string>

class Physics;

// Writes the world's ".phsave" archive to archivePath and then its scene to
// scenePath, each to a temporary file renamed over the old one. False, with
// a log line, when there is no physics world or a file cannot be written
// (the old files then stay as they were).
bool SavePhysicsFiles(const std::string& archivePath, const std::string& scenePath);
// Reads both back into the world. False, with a log line and the world
// unchanged, when there is no world, a file is missing or either is corrupt.
bool LoadPhysicsFiles(const std::string& archivePath, const std::string& scenePath);

// The scene file: every dynamic body actor of the body list (kinds 1, 2 and
// 6) named "_castType_2_objType_<kind>_objIndex_<index>" and every joint
// between saved actors, none of them a ragdoll body. False when the file
// cannot be written.
bool SavePhysXScene(Physics& world, const char* fileName);

// Attaches level object meshRow's model to shape `shape` of level object
// row's body (offset cm, angles radians, scale) and records the attachment
// in the physics world (saved with the game). -1, with nothing done, when a
// row is out of range, the mesh row has no model, the row's body has no
// actor or the shape index is not below its shape count; otherwise 1.
int MeshAttachToActorShape(int32_t row, int32_t meshRow, int32_t shape, const float offset[3],
                           const float angles[3], const float scale[3]);
