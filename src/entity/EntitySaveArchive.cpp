// The entity archive of a saved level: a Boost text archive (the library's
// header, then values by its text rules) holding, in order, the active-ID
// list, the number of entity slots, every active entity's own fields, every
// active entity's ability section (ten slots, each a presence flag and the
// ability; the behaviour ability followed by its three behaviours) and the
// object-behaviour list.
//
// Polymorphic records (entities, abilities, brains, behaviours and the
// records kept through pointers) carry a class number: the place of their
// class among the classes the archive has been told of, in the order the
// save and load steps register them (the same lists in the same order on
// both sides), -1 for a null pointer. The first record of a class also
// carries its class information (tracking 0, version 0).
//
// Reading is done into objects the list does not hold yet; only a file read
// whole and found consistent replaces the running level's entities.
#include "entity/EntitySaveArchive.h"

#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "entity/abilities/AnimationAb.h"
#include "entity/abilities/BehaviorAb.h"
#include "entity/abilities/BrainAb.h"
#include "entity/abilities/InventoryAb.h"
#include "entity/abilities/PlayerCarryAb.h"
#include "entity/abilities/RagdollAb.h"
#include "entity/abilities/MoverAb.h"
#include "entity/abilities/PerceptionAb.h"
#include "entity/abilities/RpgAb.h"
#include "core/AlarmTimer.h"
#include "entity/behaviours/Behavior.h"
#include "entity/brains/Brain.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "entity/helpers/WaypointSearch.h"
#include "entity/helpers/WebAnalizer.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "base/log/LogMgr.h"
#include "base/files/ConfigFileWrite.h"
#include "base/files/CheckedArchive.h"
#include "game/save/SaveSlots.h"
#include "persons/animation/BasicBlender.h"
#include "persons/PersonTable.h"
#include "physics/ragdolls/Ragdoll.h"

namespace {

// Both limits serve reading only. ReadStaged passes the byte cap, 64 * 1048576 = 67108864, to
// ReadSaveFileBytes and the text cap to the checked archive; saving consults neither.
constexpr std::size_t kMaxArchiveBytes = 64u << 20;
constexpr std::size_t kMaxText = 65536;

// The registration lists; their order fixes the class numbers.
const char* const kEntityClasses[] = {"CEntity", "CAbility"};
// This order is not the slot order: CInventoryAb comes last here but lives in slot 7. After
// CEntity and CAbility have taken 0 and 1, these classes take 2 to 11, so moving or inserting a
// name changes the numbers in the archive and makes existing saves unreadable.
const char* const kAbilityClasses[] = {"CRpgAb",      "CAnimationAb",   "CPerceptionAb", "CMoverAb",
                                       "CMoverPostUpdateAb", "CPlayerCarryAb", "CRagdollAb", "CBehaviorAb",
                                       "CBrainAb",    "CInventoryAb"};
// CHelicopterDieBrain stands here twice but takes one number, because Register ignores a name it
// already knows. The 24 entries therefore use 23 numbers, and the classes after the second mention
// follow on without a gap.
const char* const kBrainClasses[] = {
    "CBrain",           "CDamageBrain",         "CDangerousSoundBrain", "CDieBrain",
    "CEnemySpottedBrain", "CFearBrain",          "CFireOnSeenBrain",     "CFoundCorpseBrain",
    "CHelicopterDieBrain", "CMarkerBrain",       "CSpeakerBrain",        "CSufferBrain",
    "CUnDangerousSoundBrain", "CWanderBrain",    "CSpineBrain",          "CHelicopterDieBrain",
    "CMissileLauncherBrain", "CSimpleTurretBrain", "CLightBrain",        "CCoverAttackBrain",
    "CHeadBrain",       "CTeethBrain",          "CSlotBrain",           "CDoorBrain"};
// Saved behaviour classes with the factory names that make them (none for
// the base and for the cover behaviour, which only the battle makes).
const struct {
  const char* className;
  const char* factoryName;
} kBehaviorClasses[] = {{"CBehavior", nullptr},
                        {"CPlayerBehavior", "Player"},
                        {"CDummyBehavior", "Dummy"},
                        {"CStayBehavior", "Stay"},
                        {"CMoveBehavior", "Move"},
                        {"CLookAtBehavior", "LookAt"},
                        {"CPatrolBehavior", "Patrol"},
                        {"CPatrolAtPointBehavior", "PatrolAtPoint"},
                        {"CBattleBehavior", "Battle"},
                        {"CSearchBehavior", "Search"},
                        {"CToStayBehavior", "ToStay"},
                        {"CAnimationBehavior", "Animation"},
                        {"CAnimationSufferBehavior", "AnimationSuffer"},
                        {"CWanderBehavior", "Wander"},
                        {"CCheckBehavior", "Check"},
                        {"CCoverBehavior", nullptr},
                        {"CCoverAttackBehavior", "CoverAttack"},
                        {"CDieBehavior", "Die"},
                        {"CFearBehavior", "Fear"},
                        {"CCriticalDamageBehavior", "CriticalDamage"},
                        {"CFoundCorpseBehavior", "FoundCorpse"},
                        {"CHelicopterBehavior", "Helicopter"},
                        {"CHelicopterDieBehavior", "HelicopterDie"},
                        {"CTeamMateBehavior", "TeamMate"},
                        {"CHoverBotBehavior", "HoverBot"},
                        {"CMineBehavior", "Mine"},
                        {"CActionBehavior", "Action"}};

// Every registered class belongs to one family, and a class number is accepted only where its
// family is expected. The number of a brain in the place of a behaviour is thus refused instead of
// being read as the wrong kind of object.
enum class Family { kEntity, kAbility, kBrain, kBehavior, kRecord };

// Makes an object with its constructor's defaults, which Serialize then overwrites. The names must
// match those AbilityClassOf writes; a new ability class needs an entry here, in AbilityClassOf,
// in AbilitySlotOf and in kAbilityClasses.
CAbility* MakeAbility(const std::string& className) {
  if (className == "CRpgAb") return new CRpgAb();
  if (className == "CAnimationAb") return new CAnimationAb();
  if (className == "CPerceptionAb") return new CPerceptionAb();
  if (className == "CMoverAb") return new CMoverAb();
  if (className == "CMoverPostUpdateAb") return new CMoverPostUpdateAb();
  if (className == "CBehaviorAb") return new CBehaviorAb();
  if (className == "CBrainAb") return new CBrainAb();
  if (className == "CPlayerCarryAb") return new CPlayerCarryAb();
  if (className == "CRagdollAb") return new CRagdollAb();
  if (className == "CInventoryAb") return new CInventoryAb();
  return nullptr;  // an ability this program does not have
}

// The saved class of an ability object (empty for one without a record).
std::string AbilityClassOf(const CAbility* a) {
  // A cast of a null pointer gives null, so an empty slot falls through to the empty name as well.
  // A cast also succeeds for classes derived from the tested one, so a subclass of a listed
  // ability would be saved under the first listed class it matches.
  if (dynamic_cast<const CRpgAb*>(a)) return "CRpgAb";
  if (dynamic_cast<const CAnimationAb*>(a)) return "CAnimationAb";
  if (dynamic_cast<const CPerceptionAb*>(a)) return "CPerceptionAb";
  if (dynamic_cast<const CMoverAb*>(a)) return "CMoverAb";
  if (dynamic_cast<const CMoverPostUpdateAb*>(a)) return "CMoverPostUpdateAb";
  if (dynamic_cast<const CPlayerCarryAb*>(a)) return "CPlayerCarryAb";
  if (dynamic_cast<const CRagdollAb*>(a)) return "CRagdollAb";
  if (dynamic_cast<const CBehaviorAb*>(a)) return "CBehaviorAb";
  if (dynamic_cast<const CBrainAb*>(a)) return "CBrainAb";
  if (dynamic_cast<const CInventoryAb*>(a)) return "CInventoryAb";
  return std::string();
}

// The slot an ability class belongs in.
int AbilitySlotOf(const std::string& className) {
  // The position in this table is the slot number and has to follow the AbilitySlot enum. For
  // example CInventoryAb gives 7 and CBehaviorAb gives 9, whatever their places in
  // kAbilityClasses.
  static const char* const bySlot[kAbilitySlotCount] = {
      "CRpgAb",         "CAnimationAb", "CPerceptionAb", "CMoverAb", "CMoverPostUpdateAb",
      "CPlayerCarryAb", "CRagdollAb",   "CInventoryAb",  "CBrainAb", "CBehaviorAb"};
  for (int i = 0; i < kAbilitySlotCount; ++i)
    if (className == bySlot[i]) return i;
  // No slot is -1, so an unknown or empty name fails the slot comparison both when saving and when
  // loading.
  return -1;
}

// The archive stores class names while the brain factory works by element name, so the catalogue
// translates between them; its first row with the class decides. The brain is created without a
// description node, as its saved fields come from the record afterwards.
CBrain* MakeBrain(const std::string& className) {
  if (className == "CBrain") return new CBrain();
  size_t count = 0;
  const BrainCatalogueEntry* rows = BrainCatalogue(&count);
  for (size_t i = 0; i < count; ++i)
    if (className == rows[i].className) return GetBrainFactory().Create(rows[i].element, nullptr);
  return nullptr;
}

}  // namespace

// The maker that PolymorphicRecord uses for behaviours. Null comes back for an unknown name and
// for a row without a factory name other than CBehavior, and the caller then refuses the archive.
// The behaviour is made without a description node, since its record follows.
CBehavior* CreateSavedBehavior(const std::string& className) {
  for (const auto& row : kBehaviorClasses) {
    if (className != row.className) continue;
    if (!row.factoryName) return className == "CBehavior" ? new CBehavior() : nullptr;
    return BehaviorFactory::Instance().Create(row.factoryName, nullptr);
  }
  return nullptr;
}

// The state behind one EntityArchive. Save sets only the output and ReadStaged only the input, and
// Loading tells the direction by the input pointer. The class list starts empty for each archive,
// so class numbers and the seen marks hold within one save or load only.
struct EntityArchive::Impl {
  boost::archive::text_oarchive* out = nullptr;
  CheckedTextIArchive* in = nullptr;

  struct ClassInfo {
    std::string name;
    Family family;
    bool seen = false;  // class information written or read
  };
  std::vector<ClassInfo> classes;

  // Registering a known name changes nothing, which is why callers may register a whole group
  // again for each entity or ability. A class keeps the number of its first registration.
  void Register(const char* name, Family family) {
    for (const ClassInfo& c : classes)
      if (c.name == name) return;
    classes.push_back({name, family, false});
  }
  int NumberOf(const std::string& name) const {
    for (size_t i = 0; i < classes.size(); ++i)
      if (classes[i].name == name) return int(i);
    return -1;
  }

  template <class T>
  void Put(const T& v) {
    *out << v;
  }
  template <class T>
  void Get(T& v) {
    *in >> v;
  }

  // Writes the class number of a pointer record (-1 for null), with the
  // class information the first time; answers the class name read back
  // (empty for null), checked against the family.
  void WriteClass(const std::string& name, Family family, bool null) {
    // A null pointer is the bare number -1: no class is looked up, no class information is written
    // and no record follows.
    if (null) {
      Put(int32_t(-1));
      return;
    }
    const int number = NumberOf(name);
    if (number < 0 || classes[size_t(number)].family != family)
      throw SaveFileError("class [" + name + "] is not registered");
    Put(int32_t(number));
    ClassInfo& c = classes[size_t(number)];
    // Only the first record of a class carries its class information. The first CRpgAb in an
    // archive writes 2 0 0, a later one just 2.
    if (!c.seen) {
      c.seen = true;
      Put(int32_t(0));  // tracking
      Put(uint32_t(0));  // version
    }
  }
  // The mirror of WriteClass. It returns the empty string for a null pointer and throws for a
  // number outside the list or of another family, so a non-empty result is always a registered
  // class of the requested family.
  std::string ReadClass(Family family) {
    int32_t number = 0;
    Get(number);
    if (number == -1) return std::string();
    if (number < 0 || size_t(number) >= classes.size() || classes[size_t(number)].family != family)
      throw SaveFileError("unknown class number");
    ClassInfo& c = classes[size_t(number)];
    // The mark is set at the same record as during the save. If the two sides disagreed on which
    // record comes first, the tracking and version values would be taken for the record's own
    // fields and everything behind them would shift.
    if (!c.seen) {
      c.seen = true;
      int32_t tracking = 0;
      uint32_t version = 0;
      Get(tracking);
      Get(version);
      if (tracking != 0) throw SaveFileError("tracked object where none is shared");
      if (version != 0) throw SaveFileError("class version is not 0");
    }
    return c.name;
  }
};

bool EntityArchive::Loading() const { return m_impl.in != nullptr; }

// Throws and so does not return; code after a failed check may rely on the checked condition. An
// exception during a read unwinds to Load or ReadEntityArchive before anything is installed.
void EntityArchive::Refuse(const std::string& why) { throw SaveFileError(why); }

// Saving and loading have to call this at the same points with the same groups. Records kept
// through pointers are registered in between by Pointer, so the numbers that brains and behaviours
// get depend on what came before them in the archive.
void EntityArchive::Register(Group group) {
  switch (group) {
    case Group::kEntity:
      m_impl.Register(kEntityClasses[0], Family::kEntity);
      m_impl.Register(kEntityClasses[1], Family::kAbility);
      break;
    case Group::kAbilities:
      for (const char* name : kAbilityClasses) m_impl.Register(name, Family::kAbility);
      break;
    case Group::kBrains:
      for (const char* name : kBrainClasses) m_impl.Register(name, Family::kBrain);
      break;
    case Group::kBehaviors:
      for (const auto& row : kBehaviorClasses) m_impl.Register(row.className, Family::kBehavior);
      break;
  }
}

// When saving, the argument is the class to write; when loading, it is ignored and the class found
// in the archive is returned. A null is refused because the presence flag before it already said
// that an ability follows.
std::string EntityArchive::AbilityClass(const std::string& className) {
  if (!Loading()) {
    m_impl.WriteClass(className, Family::kAbility, false);
    return className;
  }
  const std::string name = m_impl.ReadClass(Family::kAbility);
  if (name.empty()) Refuse("null ability");
  return name;
}

std::string EntityArchive::EntityClass() {
  if (!Loading()) {
    m_impl.WriteClass("CEntity", Family::kEntity, false);
    return "CEntity";
  }
  // CEntity is the only class of the entity family, so ReadClass has already refused any other;
  // what fails this comparison is the empty name of a null pointer.
  if (m_impl.ReadClass(Family::kEntity) != "CEntity") Refuse("null entity");
  return "CEntity";
}

// Tells the caller whether a record follows. When saving, the answer is the argument; when
// loading, the argument is ignored and the archive decides. The class is registered even for a
// null pointer, so that both sides number the later classes alike.
bool EntityArchive::Pointer(const char* className, bool present) {
  // Records kept through pointers become known at their first pointer.
  m_impl.Register(className, Family::kRecord);
  if (!Loading()) {
    m_impl.WriteClass(className, Family::kRecord, !present);
    return present;
  }
  const std::string name = m_impl.ReadClass(Family::kRecord);
  if (name.empty()) return false;
  if (name != className) Refuse(std::string("a record of another class where a ") + className + " belongs");
  return true;
}

void EntityArchive::Bool(bool& v) {
  if (Loading()) {
    m_impl.Get(v);
  } else {
    m_impl.Put(v);
  }
}

// Passes the byte through a real bool, so any non-zero value is stored as 1. The caller's byte is
// normalised in both directions: a 5 in memory becomes 1 even when only saving.
void EntityArchive::Bool(uint8_t& v) {
  bool b = v != 0;
  Bool(b);
  v = b ? 1 : 0;
}

void EntityArchive::Byte(uint8_t& v) {
  if (Loading()) {
    // Going through 16 bits keeps the value a number in the text and lets a too large one be seen.
    // Without the check a stored 300 would silently become 44.
    uint16_t s = 0;
    m_impl.Get(s);
    if (s > 255) Refuse("byte value out of range");
    v = uint8_t(s);
  } else {
    m_impl.Put(uint16_t(v));
  }
}

void EntityArchive::Int(int32_t& v) {
  if (Loading())
    m_impl.Get(v);
  else
    m_impl.Put(v);
}

void EntityArchive::UInt(uint32_t& v) {
  if (Loading())
    m_impl.Get(v);
  else
    m_impl.Put(v);
}

// For fields where -1 means none but the archive holds an unsigned number: -1 is written as
// 4294967295 and becomes -1 again on loading. It checks no range; the callers do that.
void EntityArchive::Index(int32_t& v) {
  uint32_t u = static_cast<uint32_t>(v);
  UInt(u);
  v = static_cast<int32_t>(u);
}

void EntityArchive::Float(float& v) {
  if (Loading())
    m_impl.Get(v);
  else
    m_impl.Put(v);
}

void EntityArchive::Floats(float* v, int count) {
  for (int i = 0; i < count; ++i) Float(v[i]);
}

void EntityArchive::Text(std::string& v) {
  if (Loading())
    m_impl.Get(v);
  else
    m_impl.Put(v);
}

void EntityArchive::Vec(D3DXVECTOR3& v) {
  Float(v.x);
  Float(v.y);
  Float(v.z);
}

void EntityArchive::Matrix(D3DXMATRIX& m) { Floats(&m._11, 16); }

// When saving, writes the given count and returns it; when loading, ignores the argument and
// returns the stored count, so one loop bound can serve both directions.
uint32_t EntityArchive::Count(uint32_t n) {
  if (!Loading()) {
    m_impl.Put(n);
    return n;
  }
  return m_impl.in->LoadCount(2);
}

void EntityArchive::Timer(CAlarmTimer& t) {
  Float(t.elapsed);
  Float(t.startTime);
  Float(t.duration);
  Bool(t.autoRestart);
  Bool(t.autoCheck);
  Bool(t.expired);
  Bool(t.running);
  // The saved start time belongs to the clock of the session that saved. Counting back from the
  // current time keeps the elapsed part: with 3 elapsed and the clock at 100 the start becomes 97.
  // The stored start time is still read, as the fields behind it depend on its place.
  if (Loading()) t.startTime = GetStepTime()->now - t.elapsed;
}

void EntityArchive::Damage(CDamageEvent::TDesc& d) {
  Float(d.damage);
  Float(d.staminaDamage);
  Enum(d.kind);
  Index(d.bone);
  Floats(d.hitPosition, 3);
  Floats(d.pushDirection, 3);
  Float(d.pushStrength);
  Float(d.factor);
  Floats(d.sourcePosition, 3);
  Text(d.name);
}

void EntityArchive::DeathDamage(CDeathRequestEvent::TDamageDesc& d) {
  Index(d.bone);
  Floats(d.hitPosition, 3);
  Floats(d.pushDirection, 3);
  Float(d.pushStrength);
  Float(d.factor);
  Text(d.name);
}

void EntityArchive::Suffer(CSufferEvent::TDesc& d) {
  Float(d.damage);
  Floats(d.sourcePosition, 3);
  Enum(d.reaction);
  Text(d.partName);
}

namespace {
// Path points are only read through this record.
void PathPoints(EntityArchive& ar, std::vector<NavPoint>& points) {
  // One loop serves both directions: a save copies each point into the local and writes it, a load
  // fills the local, checks it and appends it.
  const uint32_t n = ar.Count(uint32_t(points.size()));
  if (ar.Loading()) {
    points.clear();
    points.reserve(n);
  }
  for (uint32_t i = 0; i < n; ++i) {
    NavPoint p;
    if (!ar.Loading()) p = points[i];
    ar.Vec(p.position);
    ar.Index(p.node);
    if (ar.Loading()) {
      // A point refers to a waypoint by index, with -1 for none. The check uses the nodes present
      // now, so the level's waypoints have to be in place before the archive is read; with 200
      // nodes, 199 passes and 200 is refused.
      if (p.node < -1 || p.node >= int32_t(Waypoints.nodes.size())) ar.Refuse("path point node out of range");
      points.push_back(p);
    }
  }
}
}  // namespace

// Saves or loads an owned path. On loading, the new path is completed in a local owner before the
// old one is deleted, so a read that throws halfway frees the partial path and leaves the field
// pointing at a valid object.
void EntityArchive::Path(CPathTraking*& path) {
  if (!Loading()) {
    if (!Pointer("CPathTraking", path != nullptr)) return;
    Vec(path->start);
    Vec(path->goal);
    Float(path->arrival);
    Float(path->gap);
    PathPoints(*this, path->points);
    return;
  }
  if (!Pointer("CPathTraking", false)) {
    delete path;
    path = nullptr;
    return;
  }
  auto made = std::make_unique<CPathTraking>();
  Vec(made->start);
  Vec(made->goal);
  Float(made->arrival);
  Float(made->gap);
  PathPoints(*this, made->points);
  delete path;
  path = made.release();
}

// Handles ownership like Path: a stored null deletes the held request, and a stored request
// replaces it only after all of its damage entries have been read.
void EntityArchive::DeathRequest(CDeathRequestEvent*& request) {
  if (!Loading()) {
    if (!Pointer("CDeathRequestEvent", request != nullptr)) return;
    const uint32_t n = Count(uint32_t(request->descs.size()));
    for (uint32_t i = 0; i < n; ++i) DeathDamage(request->descs[i]);
    return;
  }
  if (!Pointer("CDeathRequestEvent", false)) {
    delete request;
    request = nullptr;
    return;
  }
  auto made = std::make_unique<CDeathRequestEvent>();
  const uint32_t n = Count(0);
  made->descs.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    CDeathRequestEvent::TDamageDesc d;
    DeathDamage(d);
    made->descs.push_back(d);
  }
  delete request;
  request = made.release();
}

void EntityArchive::DropBehavior(CBehavior* p) { delete p; }

namespace {

// A brain or behaviour through a base pointer: its class number, then its
// record. A loaded one is made by its class's maker and must keep the type
// id and name of that class; it replaces (and frees) what the field held.
template <class T>
void PolymorphicRecord(EntityArchive& ar, EntityArchive::Impl& impl, Family family, const char* kind, T*& b,
                       T* (*make)(const std::string&), int32_t T::*type) {
  if (!ar.Loading()) {
    // A class without a number is caught before anything of the record is written, and the message
    // then names the kind as well as the class.
    if (b && impl.NumberOf(b->className) < 0)
      ar.Refuse(std::string(kind) + " class [" + b->className + "] has no saved record");
    impl.WriteClass(b ? b->className : std::string(), family, b == nullptr);
    if (b) b->Serialize(ar);
    return;
  }
  const std::string name = impl.ReadClass(family);
  T* made = nullptr;
  if (!name.empty()) {
    made = make(name);
    if (!made) ar.Refuse(std::string(kind) + " class [" + name + "] is not available");
    // The maker has just set the type id and the name, and Serialize may overwrite both from the
    // archive. They are kept here to be compared afterwards: a record numbered as one class but
    // carrying the type of another would otherwise be treated later as something it is not.
    const int32_t typeId = made->*type;
    const std::string className = made->className;
    // The new object is held by a plain pointer, so it has to be deleted by hand when its record
    // cannot be read. The field still holds its old object at that point.
    try {
      made->Serialize(ar);
    } catch (...) {
      delete made;
      throw;
    }
    // The type id and name decide how the object is used.
    if (made->*type != typeId || made->className != className) {
      delete made;
      ar.Refuse(std::string(kind) + " record of class [" + name + "] with another type or name");
    }
  }
  // Reached only after a complete record or a null, so the old object is given up last. A stored
  // null leaves the field null.
  delete b;
  b = made;
}

}  // namespace

void EntityArchive::Behavior(CBehavior*& b) {
  PolymorphicRecord<CBehavior>(*this, m_impl, Family::kBehavior, "behaviour", b, CreateSavedBehavior,
                               &CBehavior::typeId);
}

void EntityArchive::Brain(CBrain*& b) {
  PolymorphicRecord<CBrain>(*this, m_impl, Family::kBrain, "brain", b, MakeBrain, &CBrain::brainType);
}

// A ragdoll read from the archive, built again at installation.
struct SavedRagdoll {
  int32_t person = -1;
  // Ranges from 0 to 2 in an accepted archive; 2 makes the restore step resume the simulation.
  uint8_t state = 0;
  uint8_t flags[2] = {0, 0};
  uint32_t bodyCount = 0;
  // Holds the joint count of the saved row. It is read to keep the record's layout, but the
  // rebuilt ragdoll uses its own count.
  uint32_t fourth = 0;
  struct Body {
    // Four rows of four floats in row-vector form: rotation in the first three rows, position in
    // elements 12 to 14 in engine units, which are a hundredth of a physics metre.
    float pose[16];
    bool dynamic = false;
    NxVec3 linearVelocity, linearMomentum, angularVelocity, angularMomentum;
  };
  std::vector<Body> bodies;
};

namespace {
// The ragdolls of the archive being read (null outside a read).
thread_local std::map<const CRagdollAb*, SavedRagdoll>* StagedRagdolls = nullptr;
}  // namespace

// ---- Saved classes ----

void CAbility::Serialize(EntityArchive& ar) {
  // LoadAbilities compares this name with the one the constructor gave, so an ability must not
  // change its name while it runs, or its save will be refused.
  ar.Text(name);
  ar.Bool(active);
  ar.Bool(initialised);
}

void CBrain::Serialize(EntityArchive& ar) {
  ar.Text(className);
  ar.Enum(brainType);
}

void CEntity::Serialize(EntityArchive& ar) {
  // The ID goes through a local so that a value out of range never reaches the member. Install
  // later uses the entity's ID as an index into the entity slots.
  int32_t id = m_id;
  ar.Index(id);
  if (ar.Loading()) {
    if (id < 0 || id >= kPersonTableSize) ar.Refuse("entity ID out of range");
    m_id = id;
  }
  ar.Int(hostilityGroup);
  ar.Text(m_name);
  ar.Text(m_descriptionPath);
  ar.Bool(instanceFlag);
  ar.Bool(heroFlag);
  ar.Bool(m_active);
  ar.Byte(instanceByteCopy);
  ar.Float(instanceFloatCopy);
}

namespace {
void SavedParam(EntityArchive& ar, CVar& v) {
  ar.Text(v.name);
  ar.Text(v.text);
  ar.Int(v.intValue);
  ar.Float(v.floatValue);
  ar.Bool(v.boolValue);
}

void ViewParam(EntityArchive& ar, CPerceptionAb::TParam& p) {
  ar.Float(p.vertical);
  ar.Float(p.horizontal);
  ar.Float(p.distance);
  ar.Float(p.hear);
  ar.Bool(p.ignore_lighting);
}

void NxVec(EntityArchive& ar, NxVec3& v) {
  ar.Float(v.x);
  ar.Float(v.y);
  ar.Float(v.z);
}

void TrackState(EntityArchive& ar, BasicBlender::TSaveDesc& d) {
  ar.Text(d.clipName);
  ar.Float(d.currentFrame);
  ar.Float(d.previousFrame);
  ar.Bool(d.finished);
}

// An index into a table of `size` rows, or -1.
void CheckRow(EntityArchive& ar, int32_t index, size_t size, const char* what) {
  // Takes -1 and every index below the size: for a size of 4096, -1 and 4095 pass while -2 and
  // 4096 are refused.
  if (index < -1 || (index >= 0 && size_t(index) >= size)) ar.Refuse(std::string(what) + " out of range");
}
}  // namespace

void CRpgAb::Serialize(EntityArchive& ar) {
  CAbility::Serialize(ar);
  ar.Bool(battle);
  ar.Text(weaponOverride);
  const uint32_t n = ar.Count(kRpgParamCount);
  // A smaller count is accepted, and the remaining parameters then keep the values the constructor
  // gave them. A larger one would write past the end of the array.
  if (n > uint32_t(kRpgParamCount)) ar.Refuse("more parameters than the array holds");
  for (uint32_t i = 0; i < n; ++i) SavedParam(ar, params[i]);
}

void CAnimationAb::Serialize(EntityArchive& ar) {
  CAbility::Serialize(ar);
  ar.Vec(m_pendingRoot);
  // The animation player through a pointer (null when none yet).
  if (!ar.Pointer("BasicBlender", m_blender != nullptr)) {
    // A stored null also removes a player that the new ability may already have, so the loaded
    // state matches the saved one. Nothing more follows in this record.
    if (ar.Loading()) m_blender.reset();
    return;
  }
  // The track states are read straight into the player's snapshots, so the player has to exist
  // first. The tracks themselves are rebuilt from these snapshots later, by RestoreAnimation at
  // the end of Install.
  if (ar.Loading() && !m_blender) MakeBlender();
  for (int t = 0; t < BasicBlender::kTrackCount; ++t) TrackState(ar, m_blender->SavedState(BasicBlender::Track(t)));
  float blend = m_blender->BlendRemaining();
  ar.Float(blend);
  if (ar.Loading()) m_blender->SetBlendRemaining(blend);
}

void CPerceptionAb::Serialize(EntityArchive& ar) {
  CAbility::Serialize(ar);
  // Locals hold both indices until CheckRow has accepted them, so the members only receive values
  // in range.
  int32_t bone = headBone, targetId = targetID;
  ar.Index(bone);
  ar.Index(targetId);
  ar.Bool(targetIsPlayer);
  ar.Bool(battleMark);
  ViewParam(ar, defaults);
  const uint32_t n = ar.Count(uint32_t(viewTable.size()));
  if (ar.Loading()) {
    CheckRow(ar, bone, 4096, "head bone");
    CheckRow(ar, targetId, kPersonTableSize, "perception target");
    headBone = bone;
    targetID = targetId;
    // A pointer cannot be saved. The target's ID is kept instead, and the set-owner step turns it
    // back into a pointer once the entities are in place.
    target = nullptr;
    viewTable.clear();
    for (uint32_t i = 0; i < n; ++i) {
      std::string key;
      TParam value;
      ar.Text(key);
      ViewParam(ar, value);
      viewTable[key] = value;
    }
  } else {
    for (auto& entry : viewTable) {
      // The keys of the table are constant, while Text takes a changeable string for both
      // directions, hence the copy.
      std::string key = entry.first;
      ar.Text(key);
      ViewParam(ar, entry.second);
    }
  }
}

void CMoverAb::Serialize(EntityArchive& ar) {
  CAbility::Serialize(ar);
  NxVec(ar, lastHorizontalMove);
  ar.Bool(waterImpulsePending);
  ar.Bool(started);
  ar.Int(pushCount);
  ar.Float(centreOffset);
  ar.Float(jump.u);
  ar.Float(jump.t);
  ar.Bool(jump.running);
  ar.Bool(jump.slowMotionSeen);
  ar.Int(stanceMode);
  // Holds a place in the record: a save writes false and a load drops what it reads. Removing it
  // would shift every field behind it. The two unused integers further down do the same.
  bool unusedFlag = false;
  ar.Bool(unusedFlag);
  NxVec(ar, pushVelocity);
  ar.Float(pushTime);
  NxVec(ar, extraDisplacement);
  NxVec(ar, waterImpulse);
  ar.Bool(platformCarry);
  int32_t unusedA = 0, unusedB = 0;
  ar.Int(unusedA);
  ar.Index(waterIndex);
  ar.Bool(inWater);
  ar.Int(unusedB);
  ar.Index(ladderIndex);
  ar.Bool(onLadder);
  ar.Bool(attached);
  ar.Index(attachedObject);
  ar.Index(attachedShapeIndex);
  NxVec(ar, attachedOffset);
  ar.Bool(skip);
  NxVec(ar, controllerCentre);
  ar.Float(capsuleHeight);
  ar.Int(moveMode);
  ar.Bool(suspended);
  // The volumes and the attached object and shape are saved as indices, checked here only against
  // a fixed bound: 65535 passes, 65536 does not. The pointers are cleared so that none is used
  // before the set-owner step has found the objects again.
  if (ar.Loading()) {
    CheckRow(ar, waterIndex, 1u << 16, "water volume");
    CheckRow(ar, ladderIndex, 1u << 16, "ladder volume");
    CheckRow(ar, attachedObject, 1u << 16, "attached object");
    CheckRow(ar, attachedShapeIndex, 1u << 16, "attached shape");
    controller = nullptr;
    waterVolume = ladderVolume = nullptr;
    attachedShape = nullptr;
    ridden = nullptr;
    source = nullptr;
  }
}

void CMoverPostUpdateAb::Serialize(EntityArchive& ar) {
  CAbility::Serialize(ar);
  ar.Bool(started);
}

void CBrainAb::Serialize(EntityArchive& ar) {
  // The brain classes become known at the first brain ability rather than at the start, and this
  // call has to come before the first Brain call. Both directions pass through here, so the
  // numbers agree.
  ar.Register(EntityArchive::Group::kBrains);
  CAbility::Serialize(ar);
  ar.Bool(started);
  const uint32_t n = ar.Count(uint32_t(brains.size()));
  if (ar.Loading()) {
    // The ability owns its brains, so any it already has are freed before the loaded ones take
    // their place.
    for (CBrain* b : brains) delete b;
    brains.clear();
    brains.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      CBrain* b = nullptr;
      ar.Brain(b);
      // Null entries have no meaning in this list, so one in the archive makes the whole read
      // fail.
      if (!b) ar.Refuse("empty brain entry");
      brains.push_back(b);
    }
  } else {
    for (CBrain* b : brains) ar.Brain(b);
  }
}

void CPlayerCarryAb::Serialize(EntityArchive& ar) {
  CAbility::Serialize(ar);
  ar.Enum(state);
  ar.Index(carriedObject);
  ar.Timer(grabTimer);
  ar.Timer(releaseTimer);
  ar.Float(throwCharge);
  if (ar.Loading()) {
    // The state was read as a plain number, so it is checked against the first and last enumerator
    // before any code can branch on it.
    if (state < kIdle || state > kCoolingDown) ar.Refuse("carry state out of range");
    CheckRow(ar, carriedObject, 1u << 16, "carried object");
    carriedActor = nullptr;
  }
}

namespace {
// The two model indices of an item are not part of the record, as they hold for the running
// session only; the paths they came from are saved in their stead.
void Item(EntityArchive& ar, InventoryItem& item) {
  ar.Text(item.name);
  ar.Text(item.animationGroup);
  ar.Text(item.meshDummy);
  ar.Text(item.meshPath);
  ar.Text(item.fxPath);
  ar.Text(item.toolName);
  ar.Text(item.shootSound);
  ar.Int(item.slot);
  ar.Int(item.damage);
  ar.Int(item.accuracy);
  ar.Int(item.bulletsInShoot);
  ar.Int(item.alwaysVisible);
  ar.Matrix(item.fxMatrix);
  ar.Float(item.fxScale);
}
}  // namespace

void CInventoryAb::Serialize(EntityArchive& ar) {
  CAbility::Serialize(ar);
  ar.Text(currentName);
  const uint32_t n = ar.Count(uint32_t(items.size()));
  if (!ar.Loading()) {
    for (auto& entry : items) {
      std::string key = entry.first;
      ar.Text(key);
      Item(ar, entry.second);
    }
    return;
  }
  // Loading replaces the inventory instead of merging into it. Should a key occur twice in the
  // archive, the later item wins.
  items.clear();
  for (uint32_t i = 0; i < n; ++i) {
    std::string key;
    InventoryItem item;
    ar.Text(key);
    Item(ar, item);
    item.meshModel = item.fxModel = -1;  // looked up again by the set-owner step
    items[key] = item;
  }
}

void CRagdollAb::Serialize(EntityArchive& ar) {
  CAbility::Serialize(ar);
  ar.Bool(ragdollOn);
  // With the ragdoll off the record ends after this flag, in both directions, and the ability
  // keeps its person index.
  if (!ragdollOn) return;
  SavedRagdoll saved;
  if (!ar.Loading()) {
    saved.person = personIndex;
    if (personIndex >= 0 && personIndex < kRagdollRowCount) {
      const RagdollRecord& row = RagdollRows[personIndex];
      saved.state = uint8_t(PersonRagdollActive(personIndex));
      saved.flags[0] = row.active;
      saved.flags[1] = row.secondFlag;
      saved.fourth = row.jointCount;
      for (const RagdollBody& body : row.bodies) {
        // Bodies without an actor are left out, so the saved bodies are packed: if rows 0 and 2
        // have actors, they become entries 0 and 1. RestoreSavedRagdoll skips such bodies the same
        // way, which keeps the pairs in step.
        if (!body.actor) continue;
        SavedRagdoll::Body b;
        const NxMat34 pose = body.actor->getGlobalPose();
        float m[9];
        pose.M.getRowMajor(m);
        // Row-vector form: the rotation's columns, then the place in engine units.
        for (int col = 0; col < 3; ++col) {
          // The physics rotation acts on column vectors, so it is transposed for the engine's
          // row-vector form. The element in row 1 and column 0, m[3], goes to pose[1].
          for (int r = 0; r < 3; ++r) b.pose[col * 4 + r] = m[r * 3 + col];
          b.pose[col * 4 + 3] = 0.0f;
        }
        // Physics works in metres and the engine in hundredths of them, so 1.5 becomes 150.
        // RestoreSavedRagdoll divides again.
        b.pose[12] = pose.t.x * 100.0f;
        b.pose[13] = pose.t.y * 100.0f;
        b.pose[14] = pose.t.z * 100.0f;
        b.pose[15] = 1.0f;
        // A kinematic actor is also a dynamic one to the physics library, so both questions are
        // needed to tell a body that is really simulated. Only for such a body do the velocities
        // and momenta mean anything, and only then are they written.
        b.dynamic = body.actor->isDynamic() && !body.actor->readBodyFlag(NX_BF_KINEMATIC);
        if (b.dynamic) {
          b.linearVelocity = body.actor->getLinearVelocity();
          b.linearMomentum = body.actor->getLinearMomentum();
          b.angularVelocity = body.actor->getAngularVelocity();
          b.angularMomentum = body.actor->getAngularMomentum();
        }
        saved.bodies.push_back(b);
      }
    }
    // The body records that follow are those of the bodies with actors.
    saved.bodyCount = uint32_t(saved.bodies.size());
  }
  ar.Index(saved.person);
  ar.Byte(saved.state);
  ar.Byte(saved.flags[0]);
  ar.Byte(saved.flags[1]);
  ar.UInt(saved.bodyCount);
  ar.UInt(saved.fourth);
  if (ar.Loading()) {
    if (saved.person < 0 || saved.person >= kRagdollRowCount) ar.Refuse("ragdoll person out of range");
    if (saved.state > 2) ar.Refuse("ragdoll state out of range");
    // The count comes from the file and sets the size of the vector below, so it is limited before
    // memory is taken for it.
    if (saved.bodyCount > 256) ar.Refuse("more ragdoll bodies than a model has bones");
    saved.bodies.resize(saved.bodyCount);
  }
  // In a save these are the bodies collected above; in a load the vector has just been resized,
  // and the same loop fills its default entries.
  for (SavedRagdoll::Body& b : saved.bodies) {
    ar.Floats(b.pose, 16);
    ar.Bool(b.dynamic);
    if (!b.dynamic) continue;
    NxVec(ar, b.linearVelocity);
    NxVec(ar, b.linearMomentum);
    NxVec(ar, b.angularVelocity);
    NxVec(ar, b.angularMomentum);
  }
  if (ar.Loading()) {
    // Only the person index goes into the ability itself. Actors cannot be made while the archive
    // may still be refused, so the poses wait in the staged map under the ability's address, which
    // stays the same until Install looks it up.
    personIndex = saved.person;
    if (StagedRagdolls) (*StagedRagdolls)[this] = saved;
  }
}

// Writes only the ability's own flags. The three behaviours follow through SerializeBehaviors,
// which the slot loops call right after this.
void CBehaviorAb::Serialize(EntityArchive& ar) {
  CAbility::Serialize(ar);
  ar.Bool(locked);
  ar.Bool(passEvents);
}

void CBehaviorAb::SerializeBehaviors(EntityArchive& ar) {
  ar.Register(EntityArchive::Group::kBehaviors);
  // The order default, current, next is part of the format and serves both directions.
  ar.OptionalBehavior(defaultBehavior);
  ar.OptionalBehavior(currentBehavior);
  ar.OptionalBehavior(nextBehavior);
}

void CBehaviorAb::ReattachBehaviors() {
  // Hands each behaviour the ability's owner, so it may run only after the ability has been put
  // into its entity.
  for (CBehavior* b : {defaultBehavior, currentBehavior, nextBehavior})
    if (b) b->Reattach(owner);
}

// ---- The entity list ----

struct StagedEntityArchive {
  // Filled during the read by CRagdollAb::Serialize, and only for abilities whose ragdoll was on.
  std::map<const CRagdollAb*, SavedRagdoll> ragdolls;
  uint32_t slots = 0;
  std::vector<int> activeIDs;
  // Per active ID: the entity and its ten ability slots.
  struct Entry {
    // The unique pointers free everything read so far when a later record is refused. Install
    // releases them one by one into the entity list.
    std::unique_ptr<CEntity> entity;
    std::unique_ptr<CAbility> abilities[kAbilitySlotCount];
  };
  // Runs parallel to the active IDs: entry i belongs to active ID i, which Install relies on after
  // it has released the entities.
  std::vector<Entry> entries;
};

namespace {

void SaveAbilities(EntityArchive& ar, CEntity& entity) {
  ar.Register(EntityArchive::Group::kAbilities);
  for (int slot = 0; slot < kAbilitySlotCount; ++slot) {
    CAbility* ability = entity.GetAbility(slot);
    // An empty slot gives an empty name and so counts as not present. So does an ability sitting
    // in a slot other than the one of its class, because the load would refuse it there.
    const std::string name = AbilityClassOf(ability);
    // An ability of a class without a saved record is left out.
    const bool present = ability && AbilitySlotOf(name) == slot;
    bool flag = present;
    ar.Bool(flag);
    if (!present) continue;
    ar.AbilityClass(name);
    ability->Serialize(ar);
    // The presence test has tied this slot to CBehaviorAb, which makes the static cast valid. The
    // behaviours come directly behind the ability's record, and LoadAbilities reads them at the
    // same place.
    if (slot == kBehaviorSlot) static_cast<CBehaviorAb*>(ability)->SerializeBehaviors(ar);
  }
}

void LoadAbilities(EntityArchive& ar, StagedEntityArchive::Entry& entry) {
  ar.Register(EntityArchive::Group::kAbilities);
  for (int slot = 0; slot < kAbilitySlotCount; ++slot) {
    bool present = false;
    ar.Bool(present);
    if (!present) continue;
    const std::string name = ar.AbilityClass(std::string());
    // Checked before the object is made. Besides catching a misplaced record, it guarantees that
    // slot 9 holds a CBehaviorAb and slot 6 a CRagdollAb, which the static casts here and in
    // Install depend on.
    if (AbilitySlotOf(name) != slot) ar.Refuse("ability [" + name + "] in the wrong slot");
    std::unique_ptr<CAbility> ability(MakeAbility(name));
    if (!ability) ar.Refuse("ability class [" + name + "] is not available");
    // Serialize replaces the name with the stored one, so the constructor's name is kept to check
    // that the record belongs to this class.
    const std::string madeName = ability->name;
    ability->Serialize(ar);
    if (ability->name != madeName) ar.Refuse("ability record of class [" + name + "] with another name");
    if (slot == kBehaviorSlot) static_cast<CBehaviorAb*>(ability.get())->SerializeBehaviors(ar);
    // An ability is staged only once its whole record, including the behaviours, has been read.
    entry.abilities[slot] = std::move(ability);
  }
}

}  // namespace

namespace {

// One log row of what a save wrote or a load took: each entity's ID, name
// and hit points.
std::string EntitySummary(const EntityList& list) {
  std::string row;
  for (int id : list.ActiveIDs()) {
    const CEntity* e = list.GetByID(id);
    if (!e) continue;
    const auto* rpg = e->Ability<CRpgAb>(kRpgSlot);
    // A long name is cut to fit, as snprintf never writes past the buffer. Hit points are rounded
    // to whole numbers, so 87.6 shows as 88, and an entity without the rpg ability shows 0.
    char part[160];
    std::snprintf(part, sizeof part, "%s%d %s hp %.0f", row.empty() ? "" : ", ", id, e->GetName().c_str(),
                  rpg ? rpg->Param(kRpgHP).floatValue : 0.0f);
    row += part;
  }
  return row;
}

}  // namespace

// Writes the running entities to the stream and leaves them as they are, apart from flag bytes
// that are normalised to 0 or 1. On false the stream may hold part of an archive, so the caller
// has to discard it, as SaveEntityArchive does.
bool EntityList::Save(std::ostream& out) {
  try {
    boost::archive::text_oarchive text(out);
    EntityArchive::Impl impl;
    impl.out = &text;
    EntityArchive ar(impl);
    ar.Register(EntityArchive::Group::kEntity);
    // Only IDs of filled slots, ascending, as the load expects.
    std::vector<int> ids;
    for (int id : m_activeIDs)
      if (id >= 0 && size_t(id) < m_entities.size() && m_entities[size_t(id)]) ids.push_back(id);
    // The load demands strictly ascending IDs. Active IDs 7, 3, 7 are written as 3, 7.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    ar.Count(uint32_t(ids.size()));
    for (int id : ids) {
      uint32_t u = uint32_t(id);
      ar.UInt(u);
    }
    // Counts all slots, empty ones included, because the load compares it with the level's number
    // of persons.
    uint32_t slots = uint32_t(m_entities.size());
    ar.UInt(slots);
    // All entities come first and all abilities afterwards in a second pass. ReadStaged has the
    // same two passes, so the loops cannot be merged on one side alone.
    for (int id : ids) {
      ar.Register(EntityArchive::Group::kEntity);
      ar.EntityClass();
      m_entities[size_t(id)]->Serialize(ar);
    }
    for (int id : ids) SaveAbilities(ar, *m_entities[size_t(id)]);
    // The object-behaviour list: none are kept by this program's levels.
    ar.Count(0);
  } catch (const std::exception& e) {
    ENGINE_LOG(4, "EntityList::Save: %s", e.what());
    return false;
  }
  ENGINE_LOG(1, "saved entities: %s", EntitySummary(*this).c_str());
  // The archive object ended with the try block, so its last output is already in the stream when
  // the stream's state is tested.
  return bool(out);
}

namespace {

// `levelSlotCount`: the slots of the entity list the archive is for.
std::shared_ptr<StagedEntityArchive> ReadStaged(std::istream& in, size_t levelSlotCount) {
  // The whole input is taken into memory first, so the checked archive knows how many bytes there
  // are in total.
  const std::string bytes = ReadSaveFileBytes(in, kMaxArchiveBytes);
  std::istringstream stream(bytes);
  ArchiveLimits limits;
  limits.maxText = kMaxText;
  CheckedTextIArchive text(stream, bytes.size(), limits);
  EntityArchive::Impl impl;
  impl.in = &text;
  EntityArchive ar(impl);
  auto staged = std::make_shared<StagedEntityArchive>();
  // The ragdoll records find the staged map through the thread's pointer. The guard clears it on
  // every way out, including a refusal, so the pointer never outlives the map it refers to.
  struct RagdollsGuard {
    explicit RagdollsGuard(std::map<const CRagdollAb*, SavedRagdoll>* to) { StagedRagdolls = to; }
    ~RagdollsGuard() { StagedRagdolls = nullptr; }
  } ragdolls(&staged->ragdolls);
  ar.Register(EntityArchive::Group::kEntity);
  // The entity list has one slot per person of the level, made when the
  // level starts; an archive of another slot count is of another level.
  const uint32_t levelSlots = uint32_t(std::min<size_t>(levelSlotCount, size_t(kPersonTableSize)));
  const uint32_t count = ar.Count(0);
  if (count > levelSlots)
    ar.Refuse(LogFormat("active IDs: %u, the level has %u persons", unsigned(count), unsigned(levelSlots)));
  staged->activeIDs.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    ar.UInt(id);
    // Clamped before the conversion, because a large unsigned value would turn negative:
    // 4294967295 becomes 2147483647, which the slot check below refuses.
    staged->activeIDs.push_back(int(std::min<uint32_t>(id, 0x7fffffff)));
  }
  ar.UInt(staged->slots);
  if (staged->slots != levelSlots)
    ar.Refuse(LogFormat("entity slots: %u, the level has %u persons", unsigned(staged->slots), unsigned(levelSlots)));
  // The IDs can be judged only now, as the slot count stands behind them in the archive. Each must
  // name a slot and an existing person, and be greater than the one before, which also rules out
  // duplicates.
  for (size_t i = 0; i < staged->activeIDs.size(); ++i) {
    const int id = staged->activeIDs[i];
    if (id < 0 || uint32_t(id) >= staged->slots) ar.Refuse("active ID outside the entity slots");
    if (!PersonTable[id]) ar.Refuse(LogFormat("active ID %d: entity of a person the level does not have", id));
    if (i > 0 && id <= staged->activeIDs[i - 1]) ar.Refuse("active IDs not ascending");
  }
  staged->entries.resize(staged->activeIDs.size());
  for (size_t i = 0; i < staged->activeIDs.size(); ++i) {
    ar.Register(EntityArchive::Group::kEntity);
    ar.EntityClass();
    auto entity = std::make_unique<CEntity>();
    entity->Serialize(ar);
    // The entity's own ID has to agree with the list, because Install places the entity by its own
    // ID and later finds it by the listed one.
    if (entity->GetID() != staged->activeIDs[i]) ar.Refuse("entity record under another ID");
    staged->entries[i].entity = std::move(entity);
  }
  for (auto& entry : staged->entries) LoadAbilities(ar, entry);
  if (ar.Count(0) != 0) ar.Refuse("object behaviours this program does not have");
  return staged;
}

}  // namespace

namespace {

// Builds a loaded ragdoll again (kinematic) and puts its saved bodies where
// they were: at most as many as the rebuilt ragdoll has; the rebuilt row
// keeps its own body and joint counts.
void RestoreSavedRagdoll(CRagdollAb& ability, const SavedRagdoll& saved) {
  const int person = saved.person;
  if (person < 0 || person >= kRagdollRowCount || !PersonTable[person]) return;
  // The bodies have to exist before poses can be set, and the row is read only after this call has
  // rebuilt it.
  ability.RestoreRagdoll(person);
  RagdollRecord& row = RagdollRows[person];
  row.active = saved.flags[0];
  row.secondFlag = saved.flags[1];
  size_t next = 0;
  // Pairs the bodies that have an actor with the saved ones in order. Bodies left over on either
  // side are ignored, and the rebuilt ones among them keep the pose they were built with.
  for (RagdollBody& body : row.bodies) {
    if (!body.actor) continue;
    if (next >= saved.bodies.size()) break;
    const SavedRagdoll::Body& b = saved.bodies[next++];
    float m[9];
    for (int col = 0; col < 3; ++col)
      for (int r = 0; r < 3; ++r) m[r * 3 + col] = b.pose[col * 4 + r];
    NxMat34 pose;
    pose.M.setRowMajor(m);
    // Back from engine units to metres, 150 to 1.5, just as the loop above undoes the
    // transposition made when saving.
    pose.t = NxVec3(b.pose[12] * 0.01f, b.pose[13] * 0.01f, b.pose[14] * 0.01f);
    // The saved entry has already been counted, so a body with an unusable pose keeps its built
    // one and the bodies after it still get their own entries.
    if (!pose.isFinite()) continue;
    body.actor->setGlobalPose(pose);
    if (b.dynamic && body.actor->isDynamic()) {
      // The rebuilt body is kinematic and would not move by velocity, so the flag has to go before
      // the motion is set.
      body.actor->clearBodyFlag(NX_BF_KINEMATIC);
      body.actor->setLinearVelocity(b.linearVelocity);
      body.actor->setLinearMomentum(b.linearMomentum);
      body.actor->setAngularVelocity(b.angularVelocity);
      body.actor->setAngularMomentum(b.angularMomentum);
    }
  }
  // The state comes after all poses and velocities, so the simulation resumes from the saved pose
  // and not from the freshly built one.
  SetPersonRagdollActive(person, saved.state);
  if (saved.state == 2) ability.ResumeSimulated();
}

}  // namespace

// Replaces the running entities by the staged ones and cannot be undone, so every check has to be
// done by then. It empties the staged owners as it goes, and one staged archive can therefore be
// installed only once.
void EntityList::Install(StagedEntityArchive& staged) {
  Clear();
  m_entities.assign(staged.slots, nullptr);
  for (auto& entry : staged.entries) {
    CEntity* entity = entry.entity.release();
    m_entities[size_t(entity->GetID())] = entity;
  }
  RebuildActiveIDs();
  // This pass finishes every entity before any ability is attached, since an ability may refer by
  // ID to an entity in another slot. RebuildAfterLoad comes before IsPlayer because the answer
  // lies in the person's record, which that call looks up.
  for (CEntity* entity : m_entities)
    if (entity) {
      entity->RebuildAfterLoad();
      entity->SetList(this);
      if (entity->IsPlayer()) m_player = entity;
    }
  // Abilities in slot order, entities in ascending ID order (the order the
  // records were read in); the set-owner step rebinds their saved IDs.
  for (size_t i = 0; i < staged.entries.size(); ++i) {
    // The staged entity pointer was released above, so the entity is found through its ID.
    CEntity* entity = m_entities[size_t(staged.activeIDs[i])];
    for (int slot = 0; slot < kAbilitySlotCount; ++slot) {
      CAbility* ability = staged.entries[i].abilities[slot].release();
      if (!ability) continue;
      // From here the entity owns the ability. The behaviours and the ragdoll need that owner, so
      // their steps come after this line.
      entity->SetAbility(slot, ability);
      if (slot == kBehaviorSlot) static_cast<CBehaviorAb*>(ability)->ReattachBehaviors();
      if (slot == kRagdollSlot) {
        auto* ragdoll = static_cast<CRagdollAb*>(ability);
        // No entry means that the ragdoll was off when the game was saved, and nothing has to be
        // built.
        auto it = staged.ragdolls.find(ragdoll);
        if (it != staged.ragdolls.end()) RestoreSavedRagdoll(*ragdoll, it->second);
      }
    }
  }
  // Animation comes last, when every entity has all its abilities. Entities without a description
  // have nothing to rebuild their tracks from and are passed over.
  for (CEntity* entity : m_entities)
    if (entity && entity->GetDescription()) entity->RestoreAnimation(entity->GetDescription());
  ENGINE_LOG(1, "loaded entities: %s", EntitySummary(*this).c_str());
  // Reservations of the behaviours that ran at save time are not kept.
  for (WaypointNode& node : Waypoints.nodes)
    if (WaypointUsable(node)) {
      node.busyUntil = 0.0f;
      node.visitStamp = 0;
    }
}

// The running entities are touched only after the archive has been read completely: a refused one
// is logged and returns false with the list unchanged.
bool EntityList::Load(std::istream& in, const std::string& source) {
  std::shared_ptr<StagedEntityArchive> staged;
  try {
    staged = ReadStaged(in, m_entities.size());
  } catch (const std::exception& e) {
    ENGINE_LOG(4, "saved entities [%s] refused: %s", source.c_str(), e.what());
    return false;
  }
  Install(*staged);
  return true;
}

// The archive is built in memory first, so a save that fails halfway never reaches the file and an
// earlier one at this path stays as it was.
bool SaveEntityArchive(const std::string& path) {
  EntityList* list = game() ? game()->m_pEM : nullptr;
  std::ostringstream out;
  if (list) {
    if (!list->Save(out)) return false;
  } else {
    // No level: an archive without entities. Only then may a list of our own
    // come and go: a list's lifetime also sets up and tears down the shared
    // animation helper, patrol routes, event queue and game time, which a
    // running level's entities go on using after the save.
    EntityList none(0);
    if (!none.Save(out)) return false;
  }
  const std::string bytes = out.str();
  if (!WriteFileReplacing(path, bytes.data(), bytes.size(), nullptr)) {
    ENGINE_LOG(4, "saved entities [%s] not written", path.c_str());
    return false;
  }
  return true;
}

// The reading half of a load, kept apart from InstallEntityArchive so that a caller can learn
// whether the archive is acceptable before giving up the running level. Null means that it could
// not be opened or was refused.
std::shared_ptr<StagedEntityArchive> ReadEntityArchive(const std::string& path) {
  const std::string name = SavedFileName(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ENGINE_LOG(4, "saved entities [%s] refused: cannot be opened", name.c_str());
    return nullptr;
  }
  // Without a running list the archive holds no slots (a save without a level).
  const EntityList* list = game() ? game()->m_pEM : nullptr;
  try {
    // With 0 slots only an archive without entities passes, which is what SaveEntityArchive writes
    // when no level runs.
    return ReadStaged(in, list ? list->SlotCount() : 0);
  } catch (const std::exception& e) {
    ENGINE_LOG(4, "saved entities [%s] refused: %s", name.c_str(), e.what());
  }
  return nullptr;
}

void InstallEntityArchive(StagedEntityArchive& staged) {
  if (EntityList* list = game() ? game()->m_pEM : nullptr) list->Install(staged);
}

// Reads and installs in one go. Without a running list an empty archive still counts as loaded,
// and the install step then does nothing.
bool LoadEntityArchive(const std::string& path) {
  std::shared_ptr<StagedEntityArchive> staged = ReadEntityArchive(path);
  if (!staged) return false;
  InstallEntityArchive(*staged);
  return true;
}
