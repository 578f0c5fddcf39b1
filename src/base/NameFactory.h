// Name-to-creator factories: the AI behaviours, brains, events and entity data
// types enter their creators under their names at start-up, so that entity
// descriptions can name them later.
#pragma once

#include <map>
#include <string>
#include <utility>

// Looks the name up in a name-to-creator map; when present, calls the creator
// with the arguments and returns its result, otherwise returns null and calls
// nothing.
template <class Product, class... Params, class... Passed>
Product* CreateByName(const std::map<std::string, Product* (*)(Params...)>& map,
                      const std::string& name, Passed&&... arguments) {
  auto it = map.find(name);
  if (it == map.end() || !it->second) return nullptr;
  return it->second(std::forward<Passed>(arguments)...);
}

// An ordered map from a name to a creator. The first registration of a name
// wins: a later one leaves the existing entry unchanged.
template <class Product, class... Params>
class NameFactory {
 public:
  using Creator = Product* (*)(Params...);
  using Map = std::map<std::string, Creator>;

  // Inserts (name, creator); false when the name was registered already.
  bool Register(const std::string& name, Creator creator) {
    return m_creators.emplace(name, creator).second;
  }
  // A new product of the named type, or null for a name nobody registered.
  Product* Create(const std::string& name, Params... arguments) const {
    return CreateByName(m_creators, name, arguments...);
  }
  const Map& Creators() const { return m_creators; }

 private:
  Map m_creators;
};
