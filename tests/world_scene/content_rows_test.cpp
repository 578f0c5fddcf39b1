// Content that cannot be opened or read is never dropped in silence: each
// case leaves a row in the engine log that names the file.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "persons/models/ModelFile.h"
#include "persons/models/ModelTable.h"
#include "device/EffectSets.h"
#include "../../tools/ToolFileWriter.h"

namespace {

// Runs one table of broken or missing content through the engine's loaders and checks the log rows
// that each load adds. A case prepares its files below the game folder, calls a loader and ignores
// its result, since the log text alone decides. The cases share one fixture, so the loop compares
// just the rows written since the case began and clears the tool files and records after it.
class ContentRows : public SceneTest {
 public:
  // Public because m_dir is protected, and RegisterTool5 and the case lambdas reach the fixture
  // from outside through a pointer.
  const testfiles::GameDir& Dir() const { return m_dir; }
  void Mkdir(const std::string& folder) { (void)std::system(("mkdir -p '" + (m_dir / folder) + "'").c_str()); }
};

// A tool file registered as tool 5, for the loads that need one.
void RegisterTool5(ContentRows* t) {
  t->Mkdir("tools");
  // The file has to exist before RegisterToolFiles runs; cases that need it missing delete it
  // afterwards.
  testfiles::WriteFile(t->Dir() / "tools/tool_0005.tol",
                       toolwriter::Write(toolwriter::DemoPistol("models/none.msh")));
  RegisterToolFiles();
}

// tools.txt as UTF-16 with its byte-order mark.
std::string ToolText(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  // The braces build a two-character string, the letter and a zero byte, which is low byte first
  // as the mark announces. This holds for ASCII input only.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

TEST_F(ContentRows, EachUnreadableFileIsNamedInTheLog) {
  struct Case {
    const char* what;
    std::function<void(ContentRows*)> run;
    std::vector<const char*> named;  // texts the log must hold
  };
  const Case cases[] = {
      {"missing model",
       [](ContentRows*) {
         ModelRecord m;
         LoadMeshFile(&m, "models/gone.msh", 0, 0, 0, 0);
         ReleaseModelData(&m);
       },
       {"models/gone.msh"}},
      {"model that is a folder",
       [](ContentRows* t) {
         // The path exists here, so a test for existence alone would not catch this case.
         t->Mkdir("models/folder.msh");
         ModelRecord m;
         LoadMeshFile(&m, "models/folder.msh", 0, 0, 0, 0);
         ReleaseModelData(&m);
       },
       {"models/folder.msh"}},
      {"missing person description",
       [](ContentRows*) {
         sw::SceneFile scene;
         sw::Record person(sw::kPersonBlockSize);
         person.Text(0, "persons/missing.prs", 128).U8(128, 1).U8(164, 1);
         scene.persons.push_back(person);
         // Read is static, which lets a lambda without captures call it.
         Read(scene.Write());
       },
       {"persons/missing.prs"}},
      {"missing tool file",
       [](ContentRows* t) {
         RegisterTool5(t);
         // Tool 5 stays registered while its file is gone, so LoadTool gets as far as opening the
         // file.
         std::remove((t->Dir() / "tools/tool_0005.tol").c_str());
         LoadTool(5, 0);
       },
       {"tools/tool_0005.tol"}},
      {"missing tool texts", [](ContentRows* t) { RegisterTool5(t); ReadToolText(5); }, {"txt/tools.txt"}},
      {"empty tool texts",
       [](ContentRows* t) {
         RegisterTool5(t);
         t->Mkdir("txt");
         testfiles::WriteFile(t->Dir() / "txt/tools.txt", "");
         ReadToolText(5);
       },
       {"txt/tools.txt", "empty"}},
      {"tool texts cut in a character",
       [](ContentRows* t) {
         RegisterTool5(t);
         t->Mkdir("txt");
         // The mark takes 2 bytes and a character 2 more, so 27 bytes hold 12 whole characters, up
         // to the space after "x", and the first half of "1".
         testfiles::WriteFile(t->Dir() / "txt/tools.txt", ToolText("5 pistol\r\nx 1 Pis").substr(0, 27));
         ReadToolText(5);
       },
       {"txt/tools.txt", "cut"}},
      {"missing tool names", [](ContentRows*) { LoadToolsMapping(nullptr); }, {"tools/tools_mapping.txt"}},
      {"empty tool names",
       [](ContentRows* t) {
         t->Mkdir("tools");
         testfiles::WriteFile(t->Dir() / "tools/tools_mapping.txt", "");
         LoadToolsMapping(nullptr);
       },
       {"tools/tools_mapping.txt", "empty or cut"}},
      {"tool names cut in a line",
       [](ContentRows* t) {
         t->Mkdir("tools");
         // The last line stops at "rif", with no tab, number or line end.
         testfiles::WriteFile(t->Dir() / "tools/tools_mapping.txt", "[tools]\npistol\t5\nrif");
         LoadToolsMapping(nullptr);
       },
       {"tools/tools_mapping.txt", "middle of a line"}},
      {"missing effect source without a compiled file",
       [](ContentRows*) {
         ID3DXEffect* effect = nullptr;
         // The 3 passed here must show up twice, as the variant in the row and within the name of
         // the compiled file.
         LoadEffectCached(nullptr, "pshaders/gone.psh", nullptr, &effect, 3, 0);
       },
       {"pshaders/gone.psh (variant 3)", "gone_00000000_3_.fxc"}},
      {"broken included effect file",
       [](ContentRows* t) {
         t->Mkdir("pshaders");
         testfiles::WriteFile(t->Dir() / "pshaders/main.psh",
                              "float4 A;\n#include \"broken.fxh\"\ntechnique T { pass { } }\n");
         testfiles::WriteFile(t->Dir() / "pshaders/broken.fxh",
                              "float4 B;\ntechnique X { pass { AlphaRef = Nope; } }\n");
         ID3DXEffect* effect = nullptr;
         LoadEffectCached(nullptr, "pshaders/main.psh", nullptr, &effect, 0, 0);
       },
       {"pshaders/main.psh", "broken.fxh(2): error"}},
      {"missing scene file", [](ContentRows*) { LoadSceneFile("levels/gone.scn"); }, {"levels/gone.scn"}},
      {"empty scene file",
       [](ContentRows* t) {
         t->Mkdir("levels");
         testfiles::WriteFile(t->Dir() / "levels/empty.scn", "");
         LoadSceneFile("levels/empty.scn");
       },
       {"levels/empty.scn", "empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log grows over all cases; cutting at the old size keeps rows of earlier cases from
    // satisfying this one.
    const size_t before = LogText().size();
    c.run(this);
    const std::string rows = LogText().substr(before);
    for (const char* text : c.named) EXPECT_NE(rows.find(text), std::string::npos) << rows;
    (void)std::system(("rm -rf '" + (m_dir / "tools") + "' '" + (m_dir / "txt") + "'").c_str());
    // The records go together with the tool files, so the next case registers tool 5 from a clean
    // start.
    ResetToolRecords();
  }
}

}  // namespace
