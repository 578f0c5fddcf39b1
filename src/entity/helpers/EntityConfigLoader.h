// Per-person settings of a level: an XML file beside the level's scene file,
// named after the person, applied on top of the entity's description after
// the entity list has attached the level's entities.
#pragma once

#include <string>

class EntityList;

class EntityConfigLoader {
 public:
  // Each person's file applied over its entity's description; nothing
  // happens without a list or a level path.
  void ApplyEntityFiles(EntityList* list, const char* levelPath) const;
  // The file tried for a person: the scene folder followed by the person's
  // name; empty when the name would lead out of that folder.
  static std::string PersonFile(const std::string& levelPath, const std::string& personName);
};

EntityConfigLoader* GetEntityConfigLoader();
