/*
 * Loads widget XML into a handle that owns the tree, and reads attributes as value lists. An empty
 * path gives an empty handle, and a null node or missing attribute an empty list.
 */
#include "LUA/SIXml.h"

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
