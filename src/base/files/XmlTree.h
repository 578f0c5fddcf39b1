// The engine's XML configuration tree: a light copy of a parsed document that
// keeps only element names and attribute texts, in document order. Consumers
// walk it by index, by name or by a "/"-separated path.
#pragma once

#include <string>
#include <vector>

#include "base/files/XmlCVar.h"

class XmlAttribute {
 public:
  XmlAttribute(const std::string& name, const std::string& value) : m_name(name), m_value(value) {}

  const std::string& GetName() const { return m_name; }
  const std::string& GetValue() const { return m_value; }
  void SetValue(const std::string& value) { m_value = value; }

  // Splits the value at spaces into one CVar per word (empty name; text, float
  // as atof reads it, int truncated, bool = int non-zero). Clears the list
  // first; returns the entry count.
  int ParseValueList(std::vector<CVar>& list) const;

 private:
  std::string m_name;
  std::string m_value;
};

class XmlNode {
 public:
  XmlNode() = default;
  explicit XmlNode(const std::string& name) : m_name(name) {}
  // Frees what Destroy frees (a no-op after Destroy).
  ~XmlNode();
  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;

  const std::string& GetName() const { return m_name; }
  XmlNode* GetParent() const { return m_parent; }
  int GetAttributeCount() const { return static_cast<int>(m_attributes.size()); }
  int GetChildCount() const { return static_cast<int>(m_children.size()); }

  // Null when the index is outside 0..count-1.
  XmlAttribute* GetAttribute(int index) const;
  XmlNode* GetChild(int index) const;
  // First attribute / child whose name equals the given one exactly
  // (case-sensitive); null when none or for a null name.
  XmlAttribute* FindAttribute(const char* name) const;
  // The value of that attribute; empty when it is missing.
  std::string AttributeValue(const char* name) const;
  XmlNode* FindChild(const char* name) const;
  // Steps down by child names separated by "/"; null for an empty path or a
  // missing step. A doubled "/" looks for a child with an empty name.
  XmlNode* FindByPath(const char* path) const;
  // The names from the root's child down to this node joined by "/" (the
  // root's own name is not part of it; empty for the root).
  void GetPath(std::string& out) const;

  // A new child appended last.
  XmlNode* AddChild(const std::string& name);
  // Takes ownership of an existing node: sets its parent and appends it.
  void AttachChild(XmlNode* child);
  // A new attribute appended last.
  XmlAttribute* AddAttribute(const std::string& name, const std::string& value);

  // Deep copy (null for null); the copy has no parent.
  static XmlNode* Clone(const XmlNode* node);
  // Frees all attributes, then every child (recursively), then clears the
  // name. The node itself is deleted by its owner.
  void Destroy();

 private:
  std::string m_name;
  XmlNode* m_parent = nullptr;
  std::vector<XmlAttribute*> m_attributes;
  std::vector<XmlNode*> m_children;
};

// Parses an XML file from disk (legacy 8-bit encoding) into a new tree. Null
// when the file is missing or malformed (a malformed file also gets a log
// row). The caller owns the tree: Destroy it and delete it.
XmlNode* LoadXmlTree(const char* path);
// The same from a text in memory (a malformed text gets a log row naming
// sourceName); used by tests and by callers that already hold the file.
XmlNode* ParseXmlTree(const std::string& text, const char* sourceName);
