// Entity data types by name, as the start-up registrations fill them. The
// data classes are not written yet: each registered name creates a stand-in
// that remembers its name.
#pragma once

#include <string>

#include "core/NameFactory.h"

class TiXmlElement;

// Base class of the entity data objects that entity descriptions name.
class CEntityData {
 public:
  virtual ~CEntityData() = default;
};

// Stand-in created for a registered data name until its class exists.
class PlaceholderEntityData : public CEntityData {
 public:
  explicit PlaceholderEntityData(const char* name) : name(name) {}
  std::string name;
};

// Entity data creators by name (the creator takes the XML element); the map
// is created on first use.
class DataFactory : public NameFactory<CEntityData, TiXmlElement*> {
 public:
  static DataFactory& Instance();
};

// Insert "fatality" and "npc_fatality"; an existing name is not replaced.
void RegisterDataFatality();
void RegisterDataNpcFatality();
