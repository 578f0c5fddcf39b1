#include "Entity/GlobalsEntityData.h"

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

std::map<std::string, int>& RpgParamNames() {
  static std::map<std::string, int> names;
  return names;
}

void InitRpgParamNames() { RpgParamNames(); }
