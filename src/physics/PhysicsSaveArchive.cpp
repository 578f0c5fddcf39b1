// The physics world in a saved game. The ".phsave" archive is a Boost
// binary archive in the layout Boost writes on this platform, holding in
// order: the listed bodies of kinds 1, 2 and 6 (count, then each as a
// tracked pointer, its owner record tracked behind it), a raw header per
// body, and the attached meshes (count, then each). Every class is version
// 0, serialized by one routine for both directions and registered by type.
// The scene goes to a separate file through the physics layer's exchange;
// the actors there are named after their bodies so that loading binds them.
//
// Reading trusts nothing in the file: the archive is read through a checked
// archive that refuses class ids, object ids, versions, counts and text
// lengths no valid file holds, object indices are checked against the level
// object and world item tables, and the whole archive and scene file are
// read before the world changes, so a bad file leaves the world as it was.
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "base/log/LogMgr.h"
#include "physics/bodies/BodyContacts.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Physics.h"
#include "physics/PhysicsSave.h"
#include "base/files/ConfigFileWrite.h"
#include "base/files/FileSystem.h"
#include "base/math/MathUtil.h"
#include "base/files/CheckedArchive.h"
#include "persons/models/ModelTable.h"
#include "platform/physx/physx_exchange.h"
#include "world/NakModel.h"
#include "world/SceneRecords.h"

namespace {

using SaveFormatError = SaveFileError;

// Longest text the archive holds (names of models, sounds and bodies).
constexpr std::size_t kMaxSavedText = 4096;
// Most bodies or attached meshes one archive lists.
constexpr std::size_t kMaxSavedRecords = 1u << 20;
// Largest archive read into memory.
constexpr std::size_t kMaxArchiveBytes = 256u << 20;

// Only two classes are ever read through pointers (bodies and owner
// records, registered first, class numbers 0 and 1), and they are exactly
// the tracked ones.
ArchiveLimits PhysicsArchiveLimits() {
  ArchiveLimits limits;
  limits.maxText = kMaxSavedText;
  limits.maxClassId = 1;
  limits.trackedPointersOnly = true;
  return limits;
}

// The two empty bases of a body, written as in the class they stand for.
struct SelfRemovableEntityBase {};
struct DrawableEntityBase {};

}  // namespace

namespace physics_save_load {

// What the archive made while a load runs: freed again when it fails.
struct LoadContext {
  std::vector<GameDynamicBody*> bodies;
  std::vector<GameObject*> objects;
  std::vector<int32_t> presentRows;  // level objects whose body-present byte the load sets
  std::vector<GameDynamicBody*> ownerRead;  // bodies whose owner pointer the archive set

  bool Made(const GameObject* g) const { return std::find(objects.begin(), objects.end(), g) != objects.end(); }
  bool Made(const GameDynamicBody* b) const { return std::find(bodies.begin(), bodies.end(), b) != bodies.end(); }
};

// Everything read from the archive, not yet in the world.
struct LoadedRecords {
  std::vector<GameDynamicBody*> bodies;
  std::vector<bool> rebuildStatic;
  std::vector<AttachedMesh> meshes;
};

}  // namespace physics_save_load

namespace {

using physics_save_load::LoadContext;
using physics_save_load::LoadedRecords;

thread_local LoadContext* CurrentLoad = nullptr;

bool LevelObjectRow(int32_t row) { return row >= 0 && static_cast<size_t>(row) < NakModels.rows.size(); }
bool WorldItemRow(int32_t item) { return item >= 0 && static_cast<size_t>(item) < WorldItemRecords.size(); }

// Whether `index` names a row of the table that an owner record of `kind` refers to.
bool ObjectIndexValid(int32_t kind, int32_t index) {
  if (kind == kBodyLevelObject || kind == kBodyOwnModelLevelObject) return LevelObjectRow(index);
  if (kind == kBodyToolItem) return WorldItemRow(index);
  return false;
}

// A level object whose body is rebuilt as a static actor on load.
bool StaticLevelObject(const GameObject& g) {
  if (g.kind != kBodyLevelObject || !LevelObjectRow(g.objIndex)) return false;
  const ModelRecord* model = GetModel(NakModels.rows[static_cast<size_t>(g.objIndex)].model);
  return model && (model->kind == 0 || model->kind == 1);
}

}  // namespace


namespace boost {
namespace serialization {

template <class Archive>
void serialize(Archive&, SelfRemovableEntityBase&, const unsigned int) {}
template <class Archive>
void serialize(Archive&, DrawableEntityBase&, const unsigned int) {}

template <class Archive>
void serialize(Archive& ar, Vec3& v, const unsigned int) {
  ar & v.x & v.y & v.z;
}

template <class Archive>
void serialize(Archive& ar, AttachedMesh& m, const unsigned int) {
  ar & m.bodyObject & m.meshObject & m.shapeIndex;
  for (auto& vector : m.vectors) {
    Vec3 v(vector[0], vector[1], vector[2]);
    ar & v;
    vector[0] = v.x;
    vector[1] = v.y;
    vector[2] = v.z;
  }
}

template <class Archive>
void serialize(Archive& ar, GameObject& g, const unsigned int) {
  constexpr bool loading = Archive::is_loading::value;
  if (loading && CurrentLoad) CurrentLoad->objects.push_back(&g);
  ar & g.kind & g.objIndex & g.modelIndex & g.lastContactEvents & g.surface;
  ar & g.scale[0] & g.scale[1] & g.scale[2];
  ar & g.name & g.drawFlag;
  int32_t trailing[3] = {0, 0, 0};  // three words that stay zero
  ar & trailing[0] & trailing[1] & trailing[2];
  ar & g.reserved;
  float rotation[9];
  g.attachPose.M.getRowMajor(rotation);
  for (float& f : rotation) ar & f;
  ar & g.attachPose.t.x & g.attachPose.t.y & g.attachPose.t.z;
  if (loading) {
    g.attachPose.M.setRowMajor(rotation);
    g.followActor = nullptr;
    g.body = nullptr;
    if (!ObjectIndexValid(g.kind, g.objIndex))
      throw SaveFormatError(LogFormat("owner record of kind %d with object index %d out of range", g.kind, g.objIndex));
    if (g.kind != kBodyToolItem && g.modelIndex != -1 && !GetModel(g.modelIndex))
      throw SaveFormatError(LogFormat("owner record with model index %d that is not loaded", g.modelIndex));
    if (g.kind == kBodyLevelObject && CurrentLoad) CurrentLoad->presentRows.push_back(g.objIndex);
  } else if (g.kind == kBodyLevelObject && LevelObjectRow(g.objIndex)) {
    NakModels.rows[static_cast<size_t>(g.objIndex)].active = 1;
  }
}

template <class Archive>
void serialize(Archive& ar, GameDynamicBody& b, const unsigned int) {
  constexpr bool loading = Archive::is_loading::value;
  if (loading && CurrentLoad) CurrentLoad->bodies.push_back(&b);
  SelfRemovableEntityBase selfRemovable;
  DrawableEntityBase drawable;
  ar & selfRemovable & drawable;
  ar & b.m_static & b.m_keep & b.m_life & b.m_initialLife & b.m_canDamage & b.m_impactsEnabled;
  if (loading) {
    // The owner record comes from the archive, not from the constructor.
    delete b.m_gameObject;
    b.m_gameObject = nullptr;
    // From here the pointer is the archive's (set before the record is
    // read, possibly to an object of another class).
    if (CurrentLoad) CurrentLoad->ownerRead.push_back(&b);
  }
  ar & b.m_gameObject;
  if (loading && !b.m_gameObject) throw SaveFormatError("body without owner record");
  if (loading && CurrentLoad && !CurrentLoad->Made(b.m_gameObject)) {
    b.m_gameObject = nullptr;  // an object id of another class: not an owner record
    throw SaveFormatError("owner record refers to another object");
  }
  ar & b.m_groupSwitchPending & b.m_weightClass & b.m_crackSound & b.m_cracksCollide;
  GameObject& g = *b.m_gameObject;
  if (g.kind == kBodyToolItem) {
    uint8_t hasModel = 0;
    std::string name;
    if (!loading) {
      if (const ModelRecord* m = GetModel(g.modelIndex)) {
        hasModel = 1;
        name = m->file.empty() ? std::string(m->Name) : m->file;
      }
    }
    ar & hasModel;
    if (hasModel) ar & name;
    if (loading) {
      g.modelIndex = -1;
      char confined[kMaxFileNameLength + 1];
      if (hasModel && NormalizeConfinedPath(name.c_str(), confined, sizeof confined))
        g.modelIndex = GetOrLoadModel(confined, 0);
      else if (hasModel)
        ENGINE_LOG(3, "Physics::load: tool item model name [%s] refused", name.c_str());
    }
  }
  if (loading) {
    b.m_crackScript.clear();
    char confined[kMaxFileNameLength + 1];
    if (!b.m_crackSound.empty() && !NormalizeConfinedPath(b.m_crackSound.c_str(), confined, sizeof confined)) {
      ENGINE_LOG(3, "Physics::load: crack sound [%s] refused", b.m_crackSound.c_str());
      b.m_crackSound.clear();
    }
  }
}

}  // namespace serialization
}  // namespace boost

// ---- Per-body header ----

void GameDynamicBody::WriteSaveHeader(boost::archive::binary_oarchive& archive) const {
  const uint8_t hasActor = m_actor ? 1 : 0;
  archive.save_binary(&hasActor, 1);
  if (!hasActor) return;
  const uint8_t isStatic = m_gameObject && StaticLevelObject(*m_gameObject) ? 1 : 0;
  const int32_t objIndex = m_gameObject ? m_gameObject->objIndex : -1;
  archive.save_binary(&isStatic, 1);
  archive.save_binary(&objIndex, 4);
}

bool GameDynamicBody::ReadSaveHeader(CheckedBinaryIArchive& archive) {
  uint8_t hasActor = 0, isStatic = 0;
  archive.load_binary(&hasActor, 1);
  m_forceUpdate = true;
  if (hasActor > 1) throw SaveFormatError("bad body header");
  if (!hasActor) return false;
  int32_t objIndex = 0;
  archive.load_binary(&isStatic, 1);
  archive.load_binary(&objIndex, 4);
  const int32_t kind = m_gameObject ? m_gameObject->kind : 0;
  if (isStatic > 1 || (isStatic && kind != kBodyLevelObject)) throw SaveFormatError("bad body header");
  if (!ObjectIndexValid(kind, objIndex))
    throw SaveFormatError(LogFormat("body header with object index %d out of range", objIndex));
  m_gameObject->objIndex = objIndex;
  return isStatic != 0;
}

// ---- Scene file ----

namespace {

// Binds the actors the scene file makes to the bodies named by their user
// properties, and reports the exchange's warnings and errors.
class MyUserNotify : public NXU::NXU_userNotify {
 public:
  explicit MyUserNotify(Physics& world) : m_world(world) {}
  void NXU_errorMessage(bool isError, const char* str) override {
    std::printf(isError ? "NxuStream ERROR: %s\r\n" : "NxuStream WARNING: %s\r\n", str ? str : "");
    if (isError) ENGINE_LOG(3, "NxuStream ERROR: %s", str ? str : "");
  }
  void NXU_notifyActor(NxActor* actor, const char* userProperties) override {
    int castType = 0, objType = 0, objIndex = 0;
    if (!actor || !ParseName(userProperties ? userProperties : "", castType, objType, objIndex) || castType != 2)
      return;
    GameDynamicBody* body = nullptr;
    if (objType == kBodyLevelObject || objType == kBodyOwnModelLevelObject)
      body = objIndex >= 0 ? m_world.FindBodyOfRow(static_cast<uint32_t>(objIndex)) : nullptr;
    else if (objType == kBodyToolItem)
      body = m_world.FindBodyOfWorldItem(objIndex);
    if (!body) return;
    if (body->m_actor) {
      ENGINE_LOG(3, "Physics::load: second actor for body [%s] left unbound", userProperties);
      return;
    }
    body->SetActor(actor);
  }

  // "_castType_%d_objType_%d_objIndex_%d"; missing parts leave the later numbers 0.
  static bool ParseName(const std::string& text, int& castType, int& objType, int& objIndex) {
    auto number = [](const std::string& s, size_t from) {
      return static_cast<int>(std::strtol(s.c_str() + from, nullptr, 10));
    };
    size_t at = text.find("_castType_");
    if (at == std::string::npos) return false;
    castType = number(text, at + 10);
    at = text.find("_objType_", at + 10);
    if (at == std::string::npos) return true;
    objType = number(text, at + 9);
    at = text.find("_objIndex_", at + 9);
    if (at == std::string::npos) return true;
    objIndex = number(text, at + 10);
    return true;
  }

 private:
  Physics& m_world;
};

// The listed bodies a save writes: kinds 1, 2 and 6 (crack pieces are not saved).
std::vector<GameDynamicBody*> SavedBodies(const Physics& world) {
  std::vector<GameDynamicBody*> saved;
  for (GameDynamicBody* body : world.m_gameDynBodies) {
    const GameObject* g = body ? body->m_gameObject : nullptr;
    if (g && (g->kind == kBodyLevelObject || g->kind == kBodyToolItem || g->kind == kBodyOwnModelLevelObject))
      saved.push_back(body);
  }
  return saved;
}

// Frees what a failed load made.
void DiscardLoad(LoadContext& context) {
  std::unordered_set<GameObject*> objects(context.objects.begin(), context.objects.end());
  std::unordered_set<GameDynamicBody*> bodies(context.bodies.begin(), context.bodies.end());
  const std::unordered_set<GameDynamicBody*> ownerRead(context.ownerRead.begin(), context.ownerRead.end());
  for (GameDynamicBody* body : bodies) {
    if (!ownerRead.count(body)) delete body->m_gameObject;  // still the constructor's own record
    body->m_gameObject = nullptr;
    delete body;
  }
  for (GameObject* g : objects) delete g;
  context = LoadContext();
}

void ReadArchive(std::istream& in, LoadedRecords& out) {
  const std::string bytes = ReadSaveFileBytes(in, kMaxArchiveBytes);
  std::stringbuf buffer(bytes, std::ios_base::in);
  CheckedBinaryIArchive ar(buffer, bytes.size(), PhysicsArchiveLimits());
  ar.register_type<GameDynamicBody>();
  ar.register_type<GameObject>();

  const std::size_t count = ar.LoadCount(1);
  // Each body belongs to a level object or a world item of the level, one
  // body to a row: a longer list is of another level.
  const std::size_t levelObjects = NakModels.rows.size(), worldItems = WorldItemRecords.size();
  if (count > levelObjects + worldItems)
    throw SaveFormatError(LogFormat("bodies: %zu, the level has %zu level objects and %zu world items", count,
                                    levelObjects, worldItems));
  std::unordered_set<const void*> seen;
  for (std::size_t i = 0; i < count; ++i) {
    GameDynamicBody* body = nullptr;
    ar >> body;
    if (body && !CurrentLoad->Made(body)) throw SaveFormatError("body list refers to another object");
    if (!body || !seen.insert(body).second || !seen.insert(body->m_gameObject).second)
      throw SaveFormatError("body list with a missing or shared entry");
    out.bodies.push_back(body);
  }
  for (GameDynamicBody* body : out.bodies) out.rebuildStatic.push_back(body->ReadSaveHeader(ar));
  std::unordered_set<int64_t> rows;  // level object rows, then world items after them
  for (const GameDynamicBody* body : out.bodies) {
    const GameObject& g = *body->m_gameObject;
    const bool item = g.kind == kBodyToolItem;
    if (!rows.insert(item ? int64_t(levelObjects) + g.objIndex : int64_t(g.objIndex)).second)
      throw SaveFormatError(LogFormat("bodies: a second body for %s %d", item ? "world item" : "level object", g.objIndex));
  }
  const std::size_t meshes = ar.LoadCount(12);
  for (std::size_t i = 0; i < meshes; ++i) {
    AttachedMesh mesh;
    ar >> mesh;
    out.meshes.push_back(mesh);
  }
}

}  // namespace

bool SavePhysXScene(Physics& world, const char* fileName) {
  NxScene* scene = world.scene();
  if (!scene || !fileName) return false;
  NXU::NxuPhysicsCollection* collection = NXU::createCollection();
  if (!collection) return false;
  const std::vector<GameDynamicBody*> saved = SavedBodies(world);
  std::unordered_set<const NxActor*> savedActors;
  for (const GameDynamicBody* body : saved)
    if (body->m_actor) savedActors.insert(body->m_actor);
  const NxU32 actorCount = scene->getNbActors();
  NxActor** actors = scene->getActors();
  for (NxU32 i = 0; i < actorCount; ++i) {
    NxActor* actor = actors[i];
    if (!actor || !savedActors.count(actor) || !actor->isDynamic() || actor->getGroup() != kActorGroupGameBody)
      continue;
    const GameObject* g = world.findGameDynBody(actor)->m_gameObject;
    const std::string name = LogFormat("_castType_%d_objType_%d_objIndex_%d", 2, g->kind, g->objIndex);
    NXU::addActor(*collection, *actor, name.c_str());
  }
  std::vector<NxJoint*> joints;
  scene->resetJointIterator();
  while (NxJoint* joint = scene->getNextJoint()) joints.push_back(joint);
  for (auto it = joints.rbegin(); it != joints.rend(); ++it) {
    NxActor* a[2] = {nullptr, nullptr};
    (*it)->getActors(&a[0], &a[1]);
    if ((a[0] && a[0]->getGroup() == kActorGroupRagdoll) || (a[1] && a[1]->getGroup() == kActorGroupRagdoll)) continue;
    NXU::addJoint(*collection, **it);  // refuses joints to actors that are not saved
  }
  const bool ok = NXU::saveCollection(collection, fileName, NXU::FT_XML);
  NXU::releaseCollection(collection);
  return ok;
}

bool Physics::save(std::ostream& out, const char* sceneFileName) {
  try {
    boost::archive::binary_oarchive ar(out);
    ar.register_type<GameDynamicBody>();
    ar.register_type<GameObject>();
    const std::vector<GameDynamicBody*> saved = SavedBodies(*this);
    SaveArchiveCount(ar, saved.size());
    for (GameDynamicBody* body : saved) ar << body;
    for (const GameDynamicBody* body : saved) body->WriteSaveHeader(ar);
    SaveArchiveCount(ar, m_attachedMeshes.size());
    for (const AttachedMesh& mesh : m_attachedMeshes) ar << mesh;
  } catch (const std::exception& e) {
    ENGINE_LOG(4, "Physics::save: %s", e.what());
    return false;
  }
  if (!out) {
    ENGINE_LOG(4, "Physics::save: the archive was not written");
    return false;
  }
  if (!SavePhysXScene(*this, sceneFileName)) {
    ENGINE_LOG(4, "Physics::save: scene file [%s] not written", sceneFileName ? sceneFileName : "");
    return false;
  }
  return true;
}

void Physics::postLoadUpdateGameDynBodies() {
  const std::vector<GameDynamicBody*> bodies = m_gameDynBodies;
  for (GameDynamicBody* body : bodies)
    if (body) body->AttachTriggerColliders();
}

// A saved world read and checked, not yet in any world: freed again unless
// it was installed.
struct StagedPhysicsFiles {
  LoadedRecords records;
  LoadContext context;
  std::unique_ptr<NXU::NxuPhysicsCollection, void (*)(NXU::NxuPhysicsCollection*)> collection{nullptr,
                                                                                              NXU::releaseCollection};
  bool installed = false;
  ~StagedPhysicsFiles() {
    if (!installed) DiscardLoad(context);
  }
};

std::shared_ptr<StagedPhysicsFiles> Physics::readSaved(std::istream& in, const char* sceneFileName,
                                                      const std::string& source) {
  ENGINE_LOG(2, "Physics::load");
  ENGINE_LOG(2, "ia >> m_gameDynBodies;");
  auto staged = std::make_shared<StagedPhysicsFiles>();
  CurrentLoad = &staged->context;
  try {
    ReadArchive(in, staged->records);
  } catch (const std::exception& e) {
    CurrentLoad = nullptr;
    if (source.empty())
      ENGINE_LOG(4, "Physics::load: saved physics records refused (%s)", e.what());
    else
      ENGINE_LOG(4, "Physics::load: saved physics records [%s] refused (%s)", source.c_str(), e.what());
    return nullptr;
  }
  CurrentLoad = nullptr;

  // The scene file is read before anything changes too.
  if (FILE* f = sceneFileName ? std::fopen(sceneFileName, "rb") : nullptr) {
    std::fclose(f);
    staged->collection.reset(NXU::loadCollection(sceneFileName, NXU::FT_XML));
    if (!staged->collection) ENGINE_LOG(4, "Failed to load collection '%s'", sceneFileName);
  } else {
    ENGINE_LOG(4, "Failed to open physics data file '%s' for read access", sceneFileName ? sceneFileName : "");
  }
  if (!staged->collection) {
    ENGINE_LOG(4, "Physics::load: saved physics world refused");
    return nullptr;
  }
  return staged;
}

bool Physics::installSaved(StagedPhysicsFiles& staged) {
  if (staged.installed || !staged.collection || !m_physSDK || !m_scene) {
    ENGINE_LOG(4, "Physics::load: saved physics world refused");
    return false;
  }
  staged.installed = true;
  LoadedRecords& records = staged.records;

  // The bodies of the running level (and flying crack pieces) give way.
  releaseLevelDynBodies();
  releaseGameDynBodies();
  m_attachedMeshes.clear();
  for (int32_t row : staged.context.presentRows) NakModels.rows[static_cast<size_t>(row)].active = 1;
  for (size_t i = 0; i < records.bodies.size(); ++i) {
    GameDynamicBody* body = records.bodies[i];
    body->m_gameObject->body = body;
    if (!records.rebuildStatic[i]) continue;
    NxActorDesc desc;
    if (!body->CreateForLevelObject(body->m_gameObject->objIndex, 0, true, &desc, false, true))
      ENGINE_LOG(3, "Physics::load: static body of level object %d not rebuilt", body->m_gameObject->objIndex);
  }
  m_gameDynBodies = records.bodies;

  ENGINE_LOG(2, "LoadPhysXScene()");
  MyUserNotify notify(*this);
  NXU::instantiateCollection(staged.collection.get(), *m_physSDK, m_scene, nullptr, &notify);
  staged.collection.reset();
  int unbound = 0;
  for (const GameDynamicBody* body : m_gameDynBodies) unbound += body->m_actor ? 0 : 1;
  if (unbound) ENGINE_LOG(3, "Physics::load: %d saved bodies have no actor in the scene file", unbound);
  // A joint to a level object whose body is rebuilt static is not in the
  // scene file: without this the object it held falls off.
  createNakModelJoints(true);

  ENGINE_LOG(2, "postLoadUpdateGameDynBodies()");
  postLoadUpdateGameDynBodies();
  for (const AttachedMesh& m : records.meshes)
    MeshAttachToActorShape(m.bodyObject, m.meshObject, m.shapeIndex, m.vectors[0], m.vectors[1], m.vectors[2]);
  ENGINE_LOG(2, "Physics::load end");

  for (GameDynamicBody* body : m_gameDynBodies) {
    GameObject& g = *body->m_gameObject;
    if (g.reserved == -1) continue;
    const GameDynamicBody* linked = g.reserved >= 0 ? FindBodyOfRow(static_cast<uint32_t>(g.reserved)) : nullptr;
    if (linked && linked->m_actor && linked->m_actor->getNbShapes() > 0) g.followActor = linked->m_actor;
  }
  m_simulationArmed = false;
  return true;
}

bool Physics::load(std::istream& in, const char* sceneFileName) {
  const std::shared_ptr<StagedPhysicsFiles> staged = readSaved(in, sceneFileName);
  return staged && installSaved(*staged);
}

// ---- Files ----

bool SavePhysicsFiles(const std::string& archivePath, const std::string& scenePath) {
  Physics* world = GetPhysics();
  if (!world) {
    ENGINE_LOG(4, "Physics::save: no physics world");
    return false;
  }
  const std::string sceneTemp = scenePath + ".tmp";
  std::ostringstream archive;
  if (!world->save(archive, sceneTemp.c_str())) {
    std::remove(sceneTemp.c_str());
    return false;
  }
  const std::string bytes = archive.str();
  if (!WriteFileReplacing(archivePath, bytes.data(), bytes.size(), nullptr)) {
    ENGINE_LOG(4, "Physics::save: [%s] not written", archivePath.c_str());
    std::remove(sceneTemp.c_str());
    return false;
  }
  if (std::rename(sceneTemp.c_str(), scenePath.c_str()) != 0) {
    ENGINE_LOG(4, "Physics::save: [%s] not written", scenePath.c_str());
    std::remove(sceneTemp.c_str());
    return false;
  }
  return true;
}

bool LoadPhysicsFiles(const std::string& archivePath, const std::string& scenePath) {
  Physics* world = GetPhysics();
  if (!world) {
    ENGINE_LOG(4, "Physics::load: no physics world");
    return false;
  }
  std::ifstream in(archivePath, std::ios::binary);
  if (!in) {
    ENGINE_LOG(4, "Physics::load: [%s] cannot be opened", archivePath.c_str());
    return false;
  }
  return world->load(in, scenePath.c_str());
}

std::shared_ptr<StagedPhysicsFiles> ReadPhysicsFiles(const std::string& archivePath, const std::string& scenePath,
                                                     const std::string& logName) {
  const std::string& name = logName.empty() ? archivePath : logName;
  std::ifstream in(archivePath, std::ios::binary);
  if (!in) {
    ENGINE_LOG(4, "Physics::load: [%s] cannot be opened", name.c_str());
    return nullptr;
  }
  return Physics::readSaved(in, scenePath.c_str(), name);
}

bool InstallPhysicsFiles(StagedPhysicsFiles& staged) {
  Physics* world = GetPhysics();
  if (!world) {
    ENGINE_LOG(4, "Physics::load: no physics world");
    return false;
  }
  return world->installSaved(staged);
}
