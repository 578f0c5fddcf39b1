// The XML configuration tree: loading, lookups, paths, copies and value lists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "base/log/LogMgr.h"
#include "TestFiles.h"
#include "base/files/XmlTree.h"

namespace {

// Destroy empties a node but leaves the object itself allocated, as BuildCloneAndDestroy checks
// below, so delete must follow it. unique_ptr skips its deleter for a null pointer, so a failed
// load held in a Tree is harmless.
struct TreeDeleter {
  void operator()(XmlNode* n) const {
    if (n) {
      n->Destroy();
      delete n;
    }
  }
};
using Tree = std::unique_ptr<XmlNode, TreeDeleter>;

// Names of a subtree in document order, "name[attr=value,...](children)".
std::string Dump(const XmlNode* n) {
  // Each bracket pair is written just when it has content, so a leaf prints as its bare name and
  // "<a x="1"><b/><c/></a>" gives "a[x=1](b c)". Values are not escaped: one holding "," or "]"
  // would blur the dump. The recursion goes as deep as the tree.
  std::string s = n->GetName();
  if (n->GetAttributeCount()) {
    s += "[";
    for (int i = 0; i < n->GetAttributeCount(); ++i) {
      if (i) s += ",";
      s += n->GetAttribute(i)->GetName() + "=" + n->GetAttribute(i)->GetValue();
    }
    s += "]";
  }
  if (n->GetChildCount()) {
    s += "(";
    for (int i = 0; i < n->GetChildCount(); ++i) {
      if (i) s += " ";
      s += Dump(n->GetChild(i));
    }
    s += ")";
  }
  return s;
}

// Captures the engine log into a temporary file for the test's lifetime.
class XmlTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { m_log = std::make_unique<LogMgr>(m_dir / "log.html"); }
  void TearDown() override { m_log.reset(); }
  // Reads the file while m_log is still open, so the tests depend on rows reaching the disk as
  // they are logged.
  std::string LogText() const { return testfiles::ReadFile(m_dir / "log.html"); }

  // Declared before m_log because members are destroyed in reverse order: the log must close its
  // file before the folder goes.
  testfiles::TempDir m_dir;
  std::unique_ptr<LogMgr> m_log;
};

TEST_F(XmlTreeTest, ConvertsElementsAndAttributesInDocumentOrder) {
  testfiles::TempDir dir;
  const std::string path = dir / "entity.xml";
  ASSERT_TRUE(testfiles::WriteFile(path,
                                   "<?xml version=\"1.0\"?>\r\n"
                                   "<!-- leading comment -->\r\n"
                                   "<entity name=\"guard\" z=\"1\" a=\"2\">\r\n"
                                   "  text is skipped\r\n"
                                   "  <brain kind=\"patrol\"/>\r\n"
                                   "  <!-- inner comment -->\r\n"
                                   "  <abilities><rpg hp=\"100\"/><mover/></abilities>\r\n"
                                   "  <brain kind=\"fight\" v=\"a &amp; b &lt;c&gt;\"/>\r\n"
                                   "</entity>\r\n"));
  Tree root(LoadXmlTree(path.c_str()));
  ASSERT_TRUE(root);
  // Attributes stay in written order (name, z, a), not sorted, and the two "brain" elements stay
  // separate with "abilities" between them. Entities are decoded, while text and comments leave no
  // node.
  EXPECT_EQ(Dump(root.get()),
            "entity[name=guard,z=1,a=2](brain[kind=patrol] abilities(rpg[hp=100] mover) "
            "brain[kind=fight,v=a & b <c>])");
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(root->GetChild(1)->GetParent(), root.get());
}

TEST_F(XmlTreeTest, LegacyEncodingKeepsEightBitBytes) {
  // These three bytes are not valid UTF-8 and no encoding is declared; a parser that insisted on
  // UTF-8 would reject or change them.
  Tree root(ParseXmlTree("<t s=\"\xcf\xf0\xe8\"/>", "cp1251.xml"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->FindAttribute("s")->GetValue(), "\xcf\xf0\xe8");
}

TEST_F(XmlTreeTest, TopLevelElementsAfterTheRootBecomeItsChildren) {
  Tree root(ParseXmlTree("<a x=\"1\"><b/></a><c/>", "two-roots.xml"));
  ASSERT_TRUE(root);
  EXPECT_EQ(Dump(root.get()), "a[x=1](b c)");
}

TEST_F(XmlTreeTest, FileNameResolvesCaseInsensitively) {
  testfiles::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Scripts").c_str(), 0755), 0);
  ASSERT_TRUE(testfiles::WriteFile(dir / "Scripts/Menu.XML", "<menu/>"));
  // Only the part below the temporary folder differs from the disk: backslashes for slashes, and
  // another case in both the folder and the file name.
  Tree root(LoadXmlTree((dir.path() + "\\scripts\\menu.xml").c_str()));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetName(), "menu");
}

TEST_F(XmlTreeTest, MissingFileGivesNullWithoutALogRow) {
  testfiles::TempDir dir;
  EXPECT_EQ(LoadXmlTree((dir / "none.xml").c_str()), nullptr);
  EXPECT_EQ(LoadXmlTree(nullptr), nullptr);
  // Absence is an ordinary result, unlike a file that exists but does not parse, which must leave
  // a row naming it.
  EXPECT_EQ(LogText().find("none.xml"), std::string::npos);
}

TEST_F(XmlTreeTest, MalformedDocumentsGiveNullAndALogRow) {
  const struct {
    const char* name;
    // A std::string because one case holds a zero byte: "<a>", the zero and "</a>" make 3 + 1 + 4
    // = 8 bytes, and a char pointer would end the text after "<a>".
    std::string text;
  } cases[] = {
      {"unclosed.xml", "<a><b></a>"},
      {"truncated.xml", "<a x=\"1"},
      {"garbage.xml", std::string("\x01\x02\xff<<>>", 7)},
      {"empty.xml", ""},
      {"only-comment.xml", "<!-- nothing -->"},
      {"duplicate-attr.xml", "<a x=\"1\" x=\"2\"/>"},
      {"mismatched.xml", "<a></b>"},
      {"nul-inside.xml", std::string("<a>\0</a>", 8)},
      {"deep.xml", [] {
         // 100000 open tags and no closing one: the text is malformed at any depth limit, but a
         // parser recursing once per level could exhaust the stack before it noticed.
         std::string s;
         for (int i = 0; i < 100000; ++i) s += "<d>";
         return s;
       }()},
  };
  testfiles::TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    ASSERT_TRUE(testfiles::WriteFile(path, c.text));
    EXPECT_EQ(LoadXmlTree(path.c_str()), nullptr) << c.name;
    // The log grows over the whole loop, so this proves a row for the current case only because
    // each file name is different.
    EXPECT_NE(LogText().find(c.name), std::string::npos) << c.name;
  }
}

TEST_F(XmlTreeTest, ModeratelyDeepDocumentsLoad) {
  std::string s;
  // The "<>" in the attribute value must not be taken for tags, although strict XML forbids a bare
  // "<" there.
  for (int i = 0; i < 200; ++i) s += "<d a=\"<>\">";
  for (int i = 0; i < 200; ++i) s += "</d>";
  Tree root(ParseXmlTree(s, "deep-ok.xml"));
  ASSERT_TRUE(root);
  int depth = 1;
  // Counting starts at 1 for the root, so 199 steps down give 200.
  for (XmlNode* n = root.get(); n->GetChildCount(); n = n->GetChild(0)) ++depth;
  EXPECT_EQ(depth, 200);
}

TEST(XmlNodeTest, LookupsByIndexNameAndPath) {
  // "name" and "Name" count as two attributes, since names are case-sensitive; an exact repeat
  // would make the parse fail.
  Tree root(ParseXmlTree("<root><a name=\"1\" Name=\"2\"><b/><c/></a><a><x/></a><d/></root>", "t"));
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetChildCount(), 3);
  EXPECT_EQ(root->GetChild(-1), nullptr);
  EXPECT_EQ(root->GetChild(3), nullptr);
  XmlNode* a = root->GetChild(0);
  EXPECT_EQ(a->GetAttribute(-1), nullptr);
  EXPECT_EQ(a->GetAttribute(2), nullptr);
  EXPECT_EQ(a->GetAttribute(1)->GetValue(), "2");

  EXPECT_EQ(a->FindAttribute("name")->GetValue(), "1");
  EXPECT_EQ(a->FindAttribute("Name")->GetValue(), "2");
  EXPECT_EQ(a->FindAttribute("NAME"), nullptr);
  EXPECT_EQ(a->FindAttribute(nullptr), nullptr);
  EXPECT_EQ(root->FindChild("a"), a);  // the first of two
  EXPECT_EQ(root->FindChild("A"), nullptr);
  EXPECT_EQ(root->FindChild(nullptr), nullptr);

  EXPECT_EQ(root->FindByPath("a/b"), a->GetChild(0));
  EXPECT_EQ(root->FindByPath("a/c"), a->GetChild(1));
  EXPECT_EQ(root->FindByPath("a/x"), nullptr);  // only the first "a" is searched
  EXPECT_EQ(root->FindByPath("d"), root->GetChild(2));
  EXPECT_EQ(root->FindByPath("a/"), a);  // a trailing "/" takes no further step
  EXPECT_EQ(root->FindByPath(""), nullptr);
  EXPECT_EQ(root->FindByPath(nullptr), nullptr);
  // The empty part between the slashes is a name to look for, and no child here has it.
  EXPECT_EQ(root->FindByPath("a//b"), nullptr);
}

TEST(XmlNodeTest, DoubledSlashLooksForAChildWithAnEmptyName) {
  XmlNode root("root");
  XmlNode* a = root.AddChild("a");
  // Built by hand because no XML element can have an empty name.
  XmlNode* unnamed = a->AddChild("");
  XmlNode* b = unnamed->AddChild("b");
  EXPECT_EQ(root.FindByPath("a//b"), b);
}

TEST(XmlNodeTest, GetPathLeavesOutTheRoot) {
  Tree root(ParseXmlTree("<root><a><c/></a></root>", "t"));
  ASSERT_TRUE(root);
  // Old content shows that GetPath replaces the string instead of appending to it.
  std::string path = "stale";
  root->GetPath(path);
  EXPECT_EQ(path, "");
  root->FindByPath("a/c")->GetPath(path);
  EXPECT_EQ(path, "a/c");
  root->FindChild("a")->GetPath(path);
  EXPECT_EQ(path, "a");
}

TEST(XmlNodeTest, BuildCloneAndDestroy) {
  XmlNode* root = new XmlNode("root");
  XmlNode* a = root->AddChild("a");
  a->AddAttribute("k", "v");
  a->AddAttribute("k2", "v2");
  a->AddChild("b")->AddAttribute("x", "1");
  XmlNode* detached = new XmlNode("late");
  // The root takes over the heap node: the test never deletes it itself.
  root->AttachChild(detached);
  EXPECT_EQ(detached->GetParent(), root);
  EXPECT_EQ(Dump(root), "root(a[k=v,k2=v2](b[x=1]) late)");

  // Cloning a node from inside the tree gives a new root: its parent is null, and its children
  // point to the copy, not to the original.
  Tree copy(XmlNode::Clone(a));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_EQ(Dump(copy.get()), "a[k=v,k2=v2](b[x=1])");
  EXPECT_EQ(copy->GetChild(0)->GetParent(), copy.get());
  EXPECT_NE(copy->GetChild(0), a->GetChild(0));
  EXPECT_EQ(XmlNode::Clone(nullptr), nullptr);

  // From here on the pointers a and detached must not be used; root stays a valid, empty node
  // until the delete.
  root->Destroy();
  EXPECT_EQ(root->GetName(), "");
  EXPECT_EQ(root->GetChildCount(), 0);
  EXPECT_EQ(root->GetAttributeCount(), 0);
  delete root;
  // The copy is independent of the destroyed original.
  EXPECT_EQ(Dump(copy.get()), "a[k=v,k2=v2](b[x=1])");
}

// ---------------------------------------------------------------------------

struct ValueCase {
  std::string text;
  int32_t intValue;
  float floatValue;
  // Follows the truncated integer, not the float: "0.5" has intValue 0 and so is false, while
  // "-3.9" gives -3 and true.
  bool boolValue;
};

std::vector<ValueCase> Parse(const std::string& value) {
  XmlAttribute attr("v", value);
  // The list starts with one entry so that a parse which appended instead of replacing would show;
  // for "" the result must be 0 entries.
  std::vector<CVar> list{CVar()};
  int n = attr.ParseValueList(list);
  EXPECT_EQ(n, static_cast<int>(list.size()));
  std::vector<ValueCase> out;
  for (const CVar& v : list) {
    EXPECT_EQ(v.name, "");
    out.push_back({v.text, v.intValue, v.floatValue, v.boolValue});
  }
  return out;
}

void ExpectValues(const std::string& value, const std::vector<ValueCase>& expected) {
  std::vector<ValueCase> got = Parse(value);
  // Must be fatal, because the loop indexes expected by the size of got.
  ASSERT_EQ(got.size(), expected.size()) << "[" << value << "]";
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, expected[i].text) << "[" << value << "] #" << i;
    EXPECT_EQ(got[i].intValue, expected[i].intValue) << "[" << value << "] #" << i;
    EXPECT_EQ(got[i].floatValue, expected[i].floatValue) << "[" << value << "] #" << i;
    EXPECT_EQ(got[i].boolValue, expected[i].boolValue) << "[" << value << "] #" << i;
  }
}

TEST(XmlValueList, SplitsAtSpacesIntoTypedValues) {
  // Leading, doubled and trailing spaces make no empty words: three values come out.
  ExpectValues("  10 2.5  abc ", {{"10", 10, 10.0f, true}, {"2.5", 2, 2.5f, true}, {"abc", 0, 0.0f, false}});
  ExpectValues("0.5", {{"0.5", 0, 0.5f, false}});
  // Truncation goes towards zero, so -3, not -4.
  ExpectValues("-3.9", {{"-3.9", -3, -3.9f, true}});
  ExpectValues("", {});
  ExpectValues("   ", {});
  // Only ' ' separates; a tab stays inside the word (atof skips it in front).
  ExpectValues("\t4\t5", {{"\t4\t5", 4, 4.0f, true}});
  // atof reads a leading decimal number and ignores the rest.
  ExpectValues("12px 1e2 .5e1x", {{"12px", 12, 12.0f, true}, {"1e2", 100, 100.0f, true},
                                  {".5e1x", 5, 5.0f, true}});
  // Decimal only: hexadecimal and special words read as 0.
  ExpectValues("0x10 inf nan", {{"0x10", 0, 0.0f, false}, {"inf", 0, 0.0f, false},
                                {"nan", 0, 0.0f, false}});
  // A number outside the int range truncates to the processor's overflow value.
  ExpectValues("1e20", {{"1e20", INT32_MIN, 1e20f, true}});
}

TEST(XmlValueList, CVarSettersKeepTheFormsInStep) {
  CVar v;
  EXPECT_EQ(v.text, "0");
  EXPECT_EQ(v.intValue, 0);
  EXPECT_FALSE(v.boolValue);
  v.SetFloat(0.3f);
  // The text is rebuilt from the number with six decimals.
  EXPECT_EQ(v.text, "0.300000");
  EXPECT_EQ(v.intValue, 0);
  EXPECT_FALSE(v.boolValue);
  v.SetFloat(-2.75f);
  EXPECT_EQ(v.intValue, -2);
  EXPECT_TRUE(v.boolValue);
  // Fits a float but not an int, so the conversion gives INT32_MIN, which is not 0 and therefore
  // reads as true.
  v.SetFloat(3.0e38f);
  EXPECT_EQ(v.intValue, INT32_MIN);
  EXPECT_TRUE(v.boolValue);
  // One variable is reused throughout, so each setter must overwrite what the last one left in all
  // four forms.
  v.SetInt(100);
  EXPECT_EQ(v.text, "100");
  EXPECT_EQ(v.floatValue, 100.0f);
  EXPECT_TRUE(v.boolValue);
  v.SetBool(false);
  EXPECT_EQ(v.text, "0");
  EXPECT_EQ(v.intValue, 0);
  EXPECT_EQ(v.floatValue, 0.0f);
  // Unlike ParseValueList, this does not split at the space: the whole text is kept and the number
  // comes from its start.
  v.SetFromString("7.9 apples");
  EXPECT_EQ(v.text, "7.9 apples");
  EXPECT_EQ(v.intValue, 7);
  EXPECT_EQ(v.floatValue, 7.9f);
  EXPECT_TRUE(v.boolValue);
}

}  // namespace
