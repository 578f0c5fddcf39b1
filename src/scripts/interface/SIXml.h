// Reading the widget description files: the tree of one XML file and the
// space-separated values of an attribute.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/files/XmlTree.h"

struct SIXmlTreeDeleter {
  void operator()(XmlNode* node) const;
};
using SIXmlTree = std::unique_ptr<XmlNode, SIXmlTreeDeleter>;

// The tree of the file, or null (the reader logs why) for an empty name or a
// file that cannot be read.
SIXmlTree LoadWidgetXml(const std::string& path);
// The values of an attribute (empty when the node or attribute is missing).
std::vector<CVar> SIValues(const XmlNode* node, const char* name);
// Pixels on the 1024 x 768 virtual screen to fractions of the screen.
inline float VirtualX(float x) { return x / 1024.0f; }
inline float VirtualY(float y) { return y * 0.0013020834f; }
// The first of base + "_static_0", "_static_1", ... not in `used`.
std::string FirstFreeStaticName(const std::string& base, const std::vector<std::string>& used);
// A value of a file as a texel or pixel number: truncated, limited to
// +-1000000 (not a number gives 0).
inline int SIInt(float v) {
  if (!(v == v)) return 0;
  if (v > 1000000.0f) return 1000000;
  if (v < -1000000.0f) return -1000000;
  return static_cast<int>(v);
}
// Largest count of values or rows a widget file may ask for; more are cut.
constexpr size_t kSIMaxListEntries = 4096;
