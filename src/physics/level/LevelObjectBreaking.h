// Breaking level objects into crack pieces and the debris queue. A breakable
// object's model lists its crack pieces as attachment records; breaking it
// turns each present piece into a DebrisPartRecord (model, pose, velocities)
// and deletes the object's body. The physics world's update then makes a few
// short-lived crack-piece bodies per step from the queued records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameDynamicBody;

// One crack piece waiting to become a body.
struct DebrisPartRecord {
  int32_t model = -1;               // model table index of the piece
  float linearVelocity[3] = {};     // m/s
  float angularVelocity[3] = {};    // rad/s
  float scale[3] = {1, 1, 1};
  float matrix[16] = {};            // row-vector world matrix, translation in cm
  uint8_t collidesWithPersons = 1;  // shape group 2 when set, 18 otherwise
};

// The cracks file of a model: the model name cut at its first "." plus ".xml"
// ("models/crate.msh" gives "models/crate.xml").
std::string CracksFileName(const char* modelName);

// What a cracks file sets: the root's "crack_sound", "crack_script" and
// "cracks_collision" attributes (each only when present; the switch only
// when its value list has an entry).
class XmlNode;
struct CracksSettings {
  const std::string* sound = nullptr;
  const std::string* script = nullptr;
  bool hasCollide = false;
  bool collide = true;
};
CracksSettings ReadCracksSettings(const XmlNode* root);

// Breaks the level object of `row` into its crack pieces (queued in the
// physics world) and marks it broken (state 10): the tools of its drop list
// are thrown out (once: the list is emptied), its crack sound plays and its
// crack script runs. False, with the object left intact and nothing dropped,
// for a bad row, a row without a model or body, a blocked whole piece or a
// body without an actor. A model without crack pieces keeps its body and
// only becomes broken. The broken object's body leaves the scene's
// collisions at once and is deleted by the next draw pass over the bodies.
bool BreakLevelObject(uint32_t row);

// Makes a crack-piece body from one record (shape group 2 or 18, no CCD);
// null, with nothing made, when its actor cannot be created.
GameDynamicBody* MakeDebrisBody(const DebrisPartRecord& part);
