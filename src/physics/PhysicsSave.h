// The physics world in a saved game: two files beside the level's dump, the
// archive ".phsave" (bodies, their owner records, per-body headers and the
// attached meshes) and the scene ".xml" of the physics layer's scene
// exchange. Physics::save and Physics::load (physics/Physics.h) do the work;
// these are the file-level entry points the saved-game code calls.
#pragma once

#include <memory>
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
// The same in two steps, so that a caller can refuse the whole load before
// anything changes: both files read and checked against the level's tables
// (null, with a log line, when missing, corrupt or of another level), then
// put in place of the current world's bodies. `logName` names the archive in
// the log rows (the path when empty).
struct StagedPhysicsFiles;
std::shared_ptr<StagedPhysicsFiles> ReadPhysicsFiles(const std::string& archivePath, const std::string& scenePath,
                                                     const std::string& logName = std::string());
bool InstallPhysicsFiles(StagedPhysicsFiles& staged);

// The scene file: every dynamic body actor of the body list (kinds 1, 2 and
// 6) named "_castType_2_objType_<kind>_objIndex_<index>" and every joint
// between saved actors, none of them a ragdoll body. False when the file
// cannot be written.
bool SavePhysXScene(Physics& world, const char* fileName);
