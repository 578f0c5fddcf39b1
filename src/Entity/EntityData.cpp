#include "Entity/EntityData.h"

DataFactory& DataFactory::Instance() {
  static DataFactory factory;
  return factory;
}

void RegisterDataFatality() {
  DataFactory::Instance().Register(
      "fatality", [](TiXmlElement*) -> CEntityData* { return new PlaceholderEntityData("fatality"); });
}

void RegisterDataNpcFatality() {
  DataFactory::Instance().Register("npc_fatality", [](TiXmlElement*) -> CEntityData* {
    return new PlaceholderEntityData("npc_fatality");
  });
}
