/*
 * Builds and searches a tree of element names and attribute values taken from XML text. Loading
 * reads the file into memory, measures its nesting before any parsing, turns line ends into LF,
 * lets TinyXML parse the result and copies elements and attributes into nodes that outlive the
 * TinyXML document. Each node owns its attributes and children through raw pointers and only
 * refers to its parent, so deleting the root frees the whole tree. Lookups by name scan in
 * document order and return pointers into the tree, valid only while those nodes live.
 */
#include "base/files/XmlTree.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "base/log/LogMgr.h"
#include "base/files/FileSystem.h"

// ---------------------------------------------------------------------------
// XmlAttribute

int XmlAttribute::ParseValueList(std::vector<CVar>& list) const {
  list.clear();
  const std::string& s = m_value;
  size_t i = 0;
  const size_t n = s.size();
  for (;;) {
    while (i < n && s[i] == ' ') ++i;
    if (i >= n) break;
    // For "1 2.5" the first word ends at index 1 and the second, with no space after it, at n.
    // Runs of spaces make no empty entries.
    size_t end = s.find(' ', i);
    if (end == std::string::npos) end = n;
    CVar v;
    v.SetFromString(s.substr(i, end - i));
    list.push_back(v);
    i = end;
  }
  return static_cast<int>(list.size());
}

// ---------------------------------------------------------------------------
// XmlNode

XmlNode::~XmlNode() { Destroy(); }

XmlAttribute* XmlNode::GetAttribute(int index) const {
  if (index < 0 || index >= GetAttributeCount()) return nullptr;
  return m_attributes[static_cast<size_t>(index)];
}

XmlNode* XmlNode::GetChild(int index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return m_children[static_cast<size_t>(index)];
}

XmlAttribute* XmlNode::FindAttribute(const char* name) const {
  if (!name) return nullptr;
  for (XmlAttribute* a : m_attributes)
    if (a->GetName() == name) return a;
  return nullptr;
}

std::string XmlNode::AttributeValue(const char* name) const {
  const XmlAttribute* a = FindAttribute(name);
  return a ? a->GetValue() : std::string();
}

XmlNode* XmlNode::FindChild(const char* name) const {
  if (!name) return nullptr;
  for (XmlNode* c : m_children)
    if (c->m_name == name) return c;
  return nullptr;
}

XmlNode* XmlNode::FindByPath(const char* path) const {
  if (!path || !*path) return nullptr;
  const XmlNode* node = this;
  std::string rest(path);
  while (!rest.empty()) {
    // For "a/b" the first round looks up a and leaves b; the second finds no slash and empties
    // rest. A trailing slash also leaves rest empty, so "a/" finds the same node as "a", while a
    // leading one first looks for an empty name.
    size_t slash = rest.find('/');
    std::string step = rest.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    node = node->FindChild(step.c_str());
    if (!node) return nullptr;
  }
  return const_cast<XmlNode*>(node);
}

void XmlNode::GetPath(std::string& out) const {
  out.clear();
  // Walks upward and prepends, stopping at the node without a parent: for b below a below the
  // root, out grows to "b/" and then "a/b/". The last slash is dropped afterwards.
  for (const XmlNode* n = this; n && n->m_parent; n = n->m_parent) out = n->m_name + "/" + out;
  if (!out.empty()) out.pop_back();
}

XmlNode* XmlNode::AddChild(const std::string& name) {
  XmlNode* child = new XmlNode(name);
  AttachChild(child);
  return child;
}

void XmlNode::AttachChild(XmlNode* child) {
  if (!child) return;
  // Ownership passes here: this node will delete the child, so the same child must not sit under
  // two parents or be deleted elsewhere while it is still listed.
  child->m_parent = this;
  m_children.push_back(child);
}

XmlAttribute* XmlNode::AddAttribute(const std::string& name, const std::string& value) {
  XmlAttribute* a = new XmlAttribute(name, value);
  m_attributes.push_back(a);
  return a;
}

XmlNode* XmlNode::Clone(const XmlNode* node) {
  if (!node) return nullptr;
  XmlNode* copy = new XmlNode(node->m_name);
  for (const XmlAttribute* a : node->m_attributes) copy->AddAttribute(a->GetName(), a->GetValue());
  // Attaching points each copied child at its copied parent; the top copy keeps a null parent
  // until the caller attaches it.
  for (const XmlNode* c : node->m_children) copy->AttachChild(Clone(c));
  return copy;
}

void XmlNode::Destroy() {
  for (XmlAttribute* a : m_attributes) delete a;
  // Dropping the freed pointers lets the destructor run Destroy again without deleting anything
  // twice.
  m_attributes.clear();
  for (XmlNode* c : m_children) delete c;  // each child's destructor destroys it
  m_children.clear();
  m_name.clear();
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// TinyXML parses recursively; a document nested deeper than this is refused
// before parsing, so a hostile file cannot exhaust a thread's stack.
constexpr int kMaxXmlDepth = 256;

// The deepest element nesting of a text (tags inside comments, CDATA,
// declarations and quoted attribute values are not counted).
int MeasureXmlDepth(const std::string& s) {
  // An element closed by "/>" adds no level: <a><b/></a> measures 1, while <a><b></b></a> measures
  // 2.
  int depth = 0, maxDepth = 0;
  size_t i = 0;
  const size_t n = s.size();
  auto skipTo = [&](const char* end) {
    // Without an end marker the rest of the text is skipped, which ends the scan; otherwise i
    // lands just past the marker.
    size_t e = s.find(end, i);
    i = e == std::string::npos ? n : e + std::strlen(end);
  };
  while (i < n) {
    if (s[i] != '<') {
      ++i;
      continue;
    }
    // Comments and CDATA are tested before the plain "<!", because they may hold a ">" that would
    // end that shorter skip too early.
    if (s.compare(i, 4, "<!--") == 0) {
      i += 4;
      skipTo("-->");
    } else if (s.compare(i, 9, "<![CDATA[") == 0) {
      i += 9;
      skipTo("]]>");
    } else if (s.compare(i, 2, "<?") == 0) {
      i += 2;
      skipTo("?>");
    } else if (s.compare(i, 2, "<!") == 0) {
      i += 2;
      skipTo(">");
    } else if (s.compare(i, 2, "</") == 0) {
      i += 2;
      skipTo(">");
      // A stray closing tag at depth 0 is ignored; a negative depth would make later nesting
      // measure too shallow.
      if (depth > 0) --depth;
    } else {
      // An opening tag: find its end outside quoted values.
      ++i;
      // A ">" inside quotes does not end the tag, so <a x="1>2"> is read as one. last ends up as
      // the character before the closing ">", which tells "/>" from ">".
      char quote = 0;
      char last = 0;
      while (i < n) {
        char c = s[i++];
        if (quote) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
        if (c != '>') last = c;
      }
      if (last != '/') {
        ++depth;
        if (depth > maxDepth) maxDepth = depth;
      }
    }
  }
  return maxDepth;
}

void CopyAttributes(const TiXmlElement* element, XmlNode* node) {
  for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
    node->AddAttribute(a->Name() ? a->Name() : "", a->Value() ? a->Value() : "");
}

// Converts the element children of a TinyXML node into children of parent.
// Text, comments, declarations and unknown nodes are skipped.
void ConvertChildren(const TiXmlNode* from, XmlNode* parent) {
  for (const TiXmlNode* c = from->FirstChild(); c; c = c->NextSibling()) {
    const TiXmlElement* e = c->ToElement();
    if (!e) continue;
    XmlNode* node = parent->AddChild(e->Value() ? e->Value() : "");
    CopyAttributes(e, node);
    // Recurses once per element level, so the depth check made before parsing bounds this stack
    // use as well.
    ConvertChildren(e, node);
  }
}

XmlNode* ConvertDocument(const TiXmlDocument& doc) {
  const TiXmlElement* rootElement = doc.RootElement();
  if (!rootElement) return nullptr;
  XmlNode* root = new XmlNode(rootElement->Value() ? rootElement->Value() : "");
  CopyAttributes(rootElement, root);
  ConvertChildren(rootElement, root);
  // Elements after the root at the top level (not well-formed, but accepted)
  // become children of the root.
  for (const TiXmlNode* c = rootElement->NextSibling(); c; c = c->NextSibling()) {
    const TiXmlElement* e = c->ToElement();
    if (!e) continue;
    XmlNode* node = root->AddChild(e->Value() ? e->Value() : "");
    CopyAttributes(e, node);
    ConvertChildren(e, node);
  }
  return root;
}

// Reads a whole file from disk; the name is resolved case-insensitively.
bool ReadXmlDiskFile(const char* path, std::string& out) {
  std::string resolved = ResolveDiskPath(path);
  FILE* f = std::fopen(resolved.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t got;
  out.clear();
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
  // fread returns 0 both at the end of the file and on an error; ferror tells them apart, so a
  // partly read file is refused.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

XmlNode* ParseXmlTree(const std::string& input, const char* sourceName) {
  const char* name = sourceName ? sourceName : "";
  // Exactly kMaxXmlDepth levels still pass. The raw input can be measured because line ends do not
  // affect nesting.
  if (MeasureXmlDepth(input) > kMaxXmlDepth) {
    ENGINE_LOG(3, "xml file [%s] is nested deeper than %d elements", name, kMaxXmlDepth);
    return nullptr;
  }
  // Line ends as a file load sees them: CR LF and a lone CR become LF.
  std::string text;
  text.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    char c = input[i];
    if (c == '\r') {
      text.push_back('\n');
      // Skipping the LF of a pair keeps it from becoming two line ends, which would shift the row
      // numbers reported below: "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < input.size() && input[i + 1] == '\n') ++i;
    } else {
      text.push_back(c);
    }
  }
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  if (doc.Error()) {
    ENGINE_LOG(3, "xml file [%s] is malformed: %s (row %d, column %d)", name,
               doc.ErrorDesc() ? doc.ErrorDesc() : "", doc.ErrorRow(), doc.ErrorCol());
    return nullptr;
  }
  XmlNode* root = ConvertDocument(doc);
  if (!root) ENGINE_LOG(3, "xml file [%s] has no root element", name);
  return root;
}

XmlNode* LoadXmlTree(const char* path) {
  if (!path) return nullptr;
  std::string text;
  if (!ReadXmlDiskFile(path, text)) return nullptr;  // a missing file: the caller reports it
  return ParseXmlTree(text, path);
}
