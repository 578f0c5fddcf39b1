/*
 * Loads widget description trees, releases them through the unique_ptr's deleter, and reads
 * attribute values and free child names from them.
 */
#include "scripts/interface/SIXml.h"

#include <algorithm>

void SIXmlTreeDeleter::operator()(XmlNode* node) const {
  node->Destroy();
  delete node;
}

SIXmlTree LoadWidgetXml(const std::string& path) {
  if (path.empty()) return SIXmlTree();
  return SIXmlTree(LoadXmlTree(path.c_str()));
}

std::vector<CVar> SIValues(const XmlNode* node, const char* name) {
  std::vector<CVar> list;
  if (!node) return list;
  if (const XmlAttribute* a = node->FindAttribute(name)) a->ParseValueList(list);
  return list;
}

std::string FirstFreeStaticName(const std::string& base, const std::vector<std::string>& used) {
  // With "a_static_0" and "a_static_2" used, base "a" gives "a_static_1": gaps are filled first.
  for (size_t i = 0;; ++i) {
    const std::string candidate = base + "_static_" + std::to_string(i);
    if (std::find(used.begin(), used.end(), candidate) == used.end()) return candidate;
  }
}
