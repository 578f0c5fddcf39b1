// Entity data records and inventories: the "Data" records of a description
// by type and in document order, the item descriptions of
// "tools/inventory.xml" (with damaged and missing files), and the choice of
// the current item by slot.
#include <cmath>
#include <memory>

#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/EntityData.h"
#include "EntityFixture.h"
#include "base/files/XmlTree.h"

namespace {

// Turns small XML texts into data records, item descriptions and held items, and checks what each
// loader keeps. Parse supplies a tree that often lives only until the end of the statement using
// it, so the loaders must copy whatever they need. Item descriptions go into one shared inventory
// manager, which InventoryTest empties around each test; Hold then builds an entity whose
// inventory chooses among named items by the slot numbers loaded there. Tests that choose items
// therefore load the descriptions before calling Hold.
std::unique_ptr<XmlNode, void (*)(XmlNode*)> Parse(const std::string& text) {
  // The lambda captures nothing, so it converts to the plain function pointer in the return type.
  // It calls Destroy on the node before deleting it.
  return {ParseXmlTree(text, "test.xml"), [](XmlNode* n) {
            if (n) n->Destroy();
            delete n;
          }};
}

// Looks up the i-th record of type 1. A missing list, an index past its end or a record of another
// class all give null, so callers assert on the result before reading fields. The record still
// belongs to the list.
const CData_Fatality* Fatality(const EntityDataRecords& records, size_t i) {
  const std::list<CData*>* list = records.Find(1);
  if (!list || i >= list->size()) return nullptr;
  return dynamic_cast<const CData_Fatality*>(*std::next(list->begin(), long(i)));
}

}  // namespace

// Five elements go in and three records come out: two of type 1 and one of type 2. Element names
// are case-sensitive, so "Fatality" is skipped just like "unknown".
TEST(EntityDataRecords, RecordsByTypeInDocumentOrderUnknownNamesSkipped) {
  const auto root = Parse(
      "<entity><Data>"
      "<fatality marker='m1' tool_name='knife' distance='1.5' id_self_anim='die' id_player_anim='7' angle_incr='2'"
      " angle='90' bone_name='Bip01 Head' view_angle='30' player_dir_incr='4.25'/>"
      "<Fatality marker='other case'/>"
      "<npc_fatality marker='n' distance='x' id_self_anim='fall' id_player_anim='3.9'/>"
      "<fatality/>"
      "<unknown/>"
      "</Data></entity>");
  ASSERT_NE(root, nullptr);
  EntityDataRecords records;
  records.Load(root.get());
  // This counts types, not records; the two fatality records share one list.
  ASSERT_EQ(records.Records().size(), 2u) << "types 1 and 2 only";
  ASSERT_EQ(records.Find(1)->size(), 2u);
  const CData_Fatality* first = Fatality(records, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->marker, "m1");
  EXPECT_EQ(first->toolName, "knife");
  EXPECT_FLOAT_EQ(first->distance, 1.5f);
  EXPECT_EQ(first->selfAnimation, "die");
  EXPECT_EQ(first->playerAnimation, 7);
  EXPECT_FLOAT_EQ(first->angleIncrement, 2.0f);
  EXPECT_FLOAT_EQ(first->angle, 90.0f);
  EXPECT_EQ(first->boneName, "Bip01 Head");
  EXPECT_FLOAT_EQ(first->viewAngle, 30.0f);
  EXPECT_FLOAT_EQ(first->playerDirIncrement, 4.25f);
  // Index 1 is the element without attributes, which shows both that document order is kept and
  // that the capitalised one left no entry. Absent attributes read as empty strings and zeros.
  const CData_Fatality* bare = Fatality(records, 1);
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->marker.empty() && bare->toolName.empty() && bare->boneName.empty());
  EXPECT_EQ(bare->distance, 0.0f);
  EXPECT_EQ(bare->playerAnimation, 0);
  ASSERT_EQ(records.Find(2)->size(), 1u);
  const auto* npc = dynamic_cast<const CData_NPCFatality*>(records.Find(2)->front());
  ASSERT_NE(npc, nullptr);
  EXPECT_EQ(npc->marker, "n");
  EXPECT_EQ(npc->distance, 0.0f) << "not a number reads as 0";
  EXPECT_EQ(npc->selfAnimation, "fall");
  EXPECT_EQ(npc->playerAnimation, 3) << "an int attribute takes the integer part";

  records.Clear();
  EXPECT_TRUE(records.Records().empty());
  // The records are already empty here, so this shows that a root without a Data element adds
  // nothing; the null root after it must be accepted as well.
  records.Load(Parse("<entity/>").get());
  EXPECT_TRUE(records.Records().empty());
  records.Load(nullptr);
  EXPECT_TRUE(records.Records().empty());
}

TEST_F(EntityTest, ApplyingADescriptionAgainReplacesEveryDataRecord) {
  CEntity entity(MakePerson(0, "models/guard.msh"), 0);
  entity.LoadData(Parse("<e><Data><fatality marker='old'/><npc_fatality/></Data></e>").get());
  ASSERT_NE(entity.GetDataRecords()->Find(2), nullptr);
  entity.LoadData(Parse("<e><Data><fatality marker='new'/></Data></e>").get());
  const EntityDataRecords* records = entity.GetDataRecords();
  ASSERT_NE(records, nullptr);
  // The second description has no npc_fatality, so the type itself must be gone: Find gives null,
  // not an empty list.
  EXPECT_EQ(records->Find(2), nullptr);
  ASSERT_EQ(records->Find(1)->size(), 1u);
  EXPECT_EQ(Fatality(*records, 0)->marker, "new");
}

// The manager outlives a single test, so it is cleared before and after each one to keep items
// from leaking into the next. The held entity is destroyed later, with the fixture object, when
// the item table is already empty.
class InventoryTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    GetInventoryManager().Clear();
  }
  void TearDown() override {
    GetInventoryManager().Clear();
    EntityTest::TearDown();
  }
  // An ability whose owner has an RPG ability, holding the named items.
  void Hold(const std::vector<std::string>& names) {
    // A fresh entity on every call means that no current item or battle flag carries over from an
    // earlier Hold.
    entity = std::make_unique<CEntity>();
    // The RPG ability is there for its battle flag, which a test sets before updating the
    // inventory.
    entity->SetAbility(kRpgSlot, new CRpgAb());
    auto* ability = new CInventoryAb();
    entity->SetAbility(kInventorySlot, ability);
    inventory = ability;
    for (const std::string& n : names) inventory->AddItem(n);
  }
  std::unique_ptr<CEntity> entity;
  // Points at the ability in the entity's inventory slot; null until the first Hold and moved to
  // the new ability by each later one.
  CInventoryAb* inventory = nullptr;
};

TEST_F(InventoryTest, ItemsReadFromTheFileWithDefaultsAndCheckedMatrix) {
  Describe("tools/inventory.xml",
           "<inventory>\n"
           " <gun mesh_dummy='Bip01 R Hand' tool_name='PiStOl' disruptiveness='5' damage='12x' accuracy='70'"
           " fx_math='1 0 0 0 1 0 0 0 1 30 4 5' fx_scale='0.5'/>\n"
           " <radio always_visible='1' disruptiveness='-1' bulletsInShoot='3'/>\n"
           " <eleven fx_math='1 0 0 0 1 0 0 0 1 30 4'/>\n"
           " <thirteen fx_math='1 0 0 0 1 0 0 0 1 30 4 5 6'/>\n"
           " <gun damage='99'/>\n"
           "</inventory>\n");
  GetInventoryManager().Load("tools/inventory.xml");
  const auto& items = GetInventoryManager().Items();
  // Five elements but four items, since gun appears twice.
  ASSERT_EQ(items.size(), 4u);
  const InventoryItem& gun = items.at("gun");
  EXPECT_EQ(gun.damage, 99) << "a later element of the same name replaces the earlier";
  // The first gun had slot 5. Getting 0 shows that the later element replaces the whole item and
  // does not merge with the earlier attributes.
  EXPECT_EQ(gun.slot, 0);
  EXPECT_EQ(gun.bulletsInShoot, 1) << "default";
  const InventoryItem& radio = items.at("radio");
  // The slot comes from the disruptiveness attribute; -1 marks an item that slot selection passes
  // over.
  EXPECT_EQ(radio.slot, -1);
  EXPECT_EQ(radio.alwaysVisible, 1);
  EXPECT_EQ(radio.bulletsInShoot, 3);
  EXPECT_EQ(radio.meshModel, -1);
  EXPECT_EQ(radio.fxScale, 1.0f);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  // Eleven and thirteen numbers are both refused, as the matrix needs exactly twelve; the item
  // itself stays, with an identity matrix. memcmp compares bytes, so even a negative zero would
  // fail.
  for (const char* name : {"eleven", "thirteen", "radio"})
    EXPECT_EQ(std::memcmp(&items.at(name).fxMatrix, &identity, sizeof identity), 0) << name;
  EXPECT_EQ(LogRows("fx_math incorrect params count ( eleven )"), 1u);
  EXPECT_EQ(LogRows("fx_math incorrect params count ( thirteen )"), 1u);
  EXPECT_EQ(LogRows("fx_math incorrect params count ( radio )"), 0u) << "no attribute: identity silently";
}

TEST_F(InventoryTest, MatrixRowsToolNameAndNumbersOfAnItem) {
  const auto root = Parse(
      "<i><gun tool_name='PiStOl' damage='12x' accuracy='-3' disruptiveness='7'"
      " fx_math='1 2 3 4 5 6 7 8 9 10 11 12' fx_scale='2.5'/></i>");
  GetInventoryManager().LoadFromTree(root.get());
  const InventoryItem& gun = GetInventoryManager().Items().at("gun");
  // The tool name is stored in lower case, whatever the file's spelling.
  EXPECT_EQ(gun.toolName, "pistol");
  EXPECT_EQ(gun.damage, 12) << "the leading number";
  EXPECT_EQ(gun.accuracy, -3);
  EXPECT_EQ(gun.slot, 7);
  EXPECT_EQ(gun.fxScale, 2.5f);
  // The twelve numbers fill four rows of three, and the fourth column is set to 0, 0, 0, 1. So 4
  // lands at index 4, the start of the second row, and 10, 11, 12 become the translation row.
  const float expected[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1};
  for (int k = 0; k < 16; ++k) EXPECT_EQ((&gun.fxMatrix._11)[k], expected[k]) << k;
}

TEST_F(InventoryTest, MissingOrDamagedFileIsLoggedByNameAndLeavesNoItems) {
  GetInventoryManager().Load("tools/inventory.xml");
  EXPECT_TRUE(GetInventoryManager().Items().empty());
  EXPECT_EQ(LogRows("tools/inventory.xml"), 1u) << "a missing file";
  // The closing tag lacks its final bracket, so the tree fails to parse, and the gun read before
  // that point must not remain as an item.
  Describe("tools/inventory.xml", "<inventory><gun damage='1'></inventory");
  GetInventoryManager().Load("tools/inventory.xml");
  EXPECT_TRUE(GetInventoryManager().Items().empty());
  // The count includes the row from the missing file, so 2 means at least one new row; a damaged
  // file may log more than one.
  EXPECT_GE(LogRows("tools/inventory.xml"), 2u) << "a damaged file";
  // A name leaving the game folder is not read.
  GetInventoryManager().Load("../inventory.xml");
  EXPECT_TRUE(GetInventoryManager().Items().empty());
}

TEST_F(InventoryTest, SlotChoiceHeldItemsAndDescriptionLists) {
  GetInventoryManager().LoadFromTree(Parse(
      "<i><knife disruptiveness='1'/><rifle disruptiveness='5'/><map disruptiveness='-1'/>"
      "<bat disruptiveness='3'/><axe disruptiveness='3'/></i>").get());
  struct Case {
    std::vector<std::string> held;
    int target;
    std::string chosen;
  };
  const Case cases[] = {
      {{"knife", "rifle", "map"}, 0, "knife"},   // peace: the lowest slot
      {{"knife", "rifle", "map"}, 999, "rifle"}, // battle: the highest
      {{"map"}, 0, ""},                          // slot -1 is never chosen
      {{"bat", "axe", "knife", "rifle"}, 4, "axe"},  // a tie: the first name
      {{"unknown"}, 0, ""},
  };
  for (const Case& c : cases) {
    Hold(c.held);
    // With target 4 the distances are bat 1, axe 1, knife 3 and rifle 1, a tie of three. Axe wins
    // as the first by name, although bat was added before it.
    inventory->SelectNearestSlotItem(c.target);
    // GetCurrentName only reports the choice, with an empty string for none, whereas
    // GetCurrentItem picks the lowest slot when nothing is current.
    EXPECT_EQ(inventory->GetCurrentName(), c.chosen) << c.target << " " << c.held.front();
  }
  Hold({"knife", "rifle"});
  EXPECT_EQ(inventory->GetCurrentItem()->name, "knife") << "no current item: the lowest slot";
  // The GetCurrentItem call above has just made the knife current, and this check relies on that.
  EXPECT_FALSE(inventory->HasItem("knife")) << "the current item does not count";
  EXPECT_TRUE(inventory->HasItem("rifle"));
  // The map has a description in the manager but is not held, so the request leaves no current
  // item, not even the knife chosen before.
  inventory->SetCurrentItem("map");
  EXPECT_EQ(inventory->GetCurrentName(), "") << "an item not held";
  inventory->RemoveItem("rifle");
  EXPECT_FALSE(inventory->HasItem("rifle"));

  // Without a current item the update takes the lowest slot (asking for
  // the current item chooses it); going into battle switches to the highest.
  Hold({"knife", "rifle"});
  entity->Ability<CRpgAb>(kRpgSlot)->battle = true;
  // Even with battle set, the first update settles on the knife in slot 1, because choosing the
  // missing current item comes first.
  inventory->Update();
  EXPECT_EQ(inventory->GetCurrentName(), "knife");
  // The highest slot is requested directly here, not through another update: rifle 5 beats knife
  // 1.
  inventory->SelectHighestSlotItem();
  EXPECT_EQ(inventory->GetCurrentName(), "rifle");

  // The description lists items by attribute name; an unknown one is
  // ignored.
  Hold({});
  inventory->LoadFromXml(Parse("<e><InventoryAb knife='' rifle='x' nothing=''/></e>").get());
  // Only attribute names matter: the empty value and 'x' both add their item, while 'nothing' has
  // no description and is dropped.
  ASSERT_EQ(inventory->Items().size(), 2u);
  inventory->LoadFromXml(Parse("<e><InventoryAb knife=''/></e>").get());
  EXPECT_EQ(inventory->Items().size(), 1u) << "the description's list replaces the earlier";
}
