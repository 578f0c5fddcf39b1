#include "physics/level/LevelObjectBreaking.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "base/log/LogMgr.h"
#include "physics/bodies/ActorShapeUtils.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/PhysXUtils.h"
#include "physics/Physics.h"
#include "physics/PhysicsHooks.h"
#include "physics/items/WorldItems.h"
#include "core/TestMode.h"
#include "base/files/XmlTree.h"
#include "persons/models/ModelTable.h"
#include "base/winapi/d3dx_math.h"
#include "sound/SoundSources.h"
#include "world/NakModel.h"

namespace {

// Bodies made from one broken object's pieces per physics step.
constexpr int32_t kDebrisQuotaPerBreak = 4;
// Seconds a crack piece lives.
constexpr float kCrackPieceLife = 10.0f;
constexpr float kDegToRad = 0.017453292f;

// Offsets in the 172-byte attachment record.
constexpr size_t kAttachPosition = 136;
constexpr size_t kAttachPitch = 148;
constexpr size_t kAttachYaw = 152;
constexpr size_t kAttachRoll = 156;

float RecordFloat(const ModelAttachment& a, size_t offset) {
  float v = 0.0f;
  std::memcpy(&v, a.record.data() + offset, sizeof v);
  return v;
}

}  // namespace

std::string CracksFileName(const char* modelName) {
  std::string name = modelName ? modelName : "";
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name + ".xml";
}

void GameDynamicBody::LoadCracksXml(const char* fileName) {
  struct TreeOwner {
    XmlNode* node;
    ~TreeOwner() {
      if (node) {
        node->Destroy();
        delete node;
      }
    }
  } tree{LoadXmlTree(fileName)};
  if (!tree.node) return;
  const CracksSettings settings = ReadCracksSettings(tree.node);
  if (settings.sound) m_crackSound = *settings.sound;
  if (settings.script) m_crackScript = *settings.script;
  if (settings.hasCollide) m_cracksCollide = settings.collide;
}

CracksSettings ReadCracksSettings(const XmlNode* root) {
  CracksSettings out;
  if (!root) return out;
  if (const XmlAttribute* a = root->FindAttribute("crack_sound")) out.sound = &a->GetValue();
  if (const XmlAttribute* a = root->FindAttribute("crack_script")) out.script = &a->GetValue();
  if (const XmlAttribute* a = root->FindAttribute("cracks_collision")) {
    std::vector<CVar> values;
    // An empty value has no first entry: the switch stays as it is.
    if (a->ParseValueList(values) > 0) {
      out.hasCollide = true;
      out.collide = values[0].boolValue;
    }
  }
  return out;
}

bool GameDynamicBody::CreateCrackPiece(int32_t model, const float scale[3], const float position[3],
                                       const float rotation[16], uint16_t shapeGroup, bool) {
  if (model == -1 || !m_gameObject) return false;
  Physics* world = GetPhysics();
  NxScene* scene = world ? world->scene() : nullptr;
  const ModelRecord* record = GetModel(model);
  if (!scene || !record) return false;

  NxActorDesc desc;
  struct ShapeOwner {  // the shape descriptors are freed however the call ends
    NxActorDesc& desc;
    ~ShapeOwner() { ReleaseShapeDescs(desc); }
  } owner{desc};
  if (!BuildShapeDescsFromColliders(model, scale, desc)) return false;
  if (!desc.isValid()) return false;
  NxBodyDesc bodyDesc;
  desc.body = &bodyDesc;
  desc.density = 0.0001f;
  desc.globalPose.t = NxVec3(position[0] * 0.01f, position[1] * 0.01f, position[2] * 0.01f);
  MatrixToNxMat33(desc.globalPose.M, D3DXMATRIX(rotation));
  NxActor* actor = scene->createActor(desc);
  desc.body = nullptr;
  if (!actor) return false;
  m_actor = actor;

  GameObject& g = *m_gameObject;
  g.surface = record->surfaceMaterial;
  g.kind = kBodyCrackPiece;
  g.objIndex = model;
  g.modelIndex = model;
  for (int k = 0; k < 3; ++k) g.scale[k] = scale[k];
  g.body = this;
  g.name = LogFormat("CracksType [%s][%d]", record->Name, model);
  actor->setName("CracksType");
  actor->userData = &g;

  const float mass = record->Mass > 0.0f ? record->Mass : 1.0f;
  actor->updateMassFromShapes(0, mass);
  SetActorShapesGroup(actor, shapeGroup);
  actor->setGroup(kActorGroupGameBody);
  m_weightClass = record->WeightClass;
  actor->setDominanceGroup(DominanceOfWeightClass(m_weightClass));
  // Continuous collision for pieces waits for the console switch that
  // enables it; without it no skeleton is made.
  return true;
}

GameDynamicBody* MakeDebrisBody(const DebrisPartRecord& part) {
  Physics* world = GetPhysics();
  if (!world) return nullptr;
  const uint16_t group = part.collidesWithPersons ? 2 : 18;
  std::unique_ptr<GameDynamicBody> body(new GameDynamicBody());
  if (!body->CreateCrackPiece(part.model, part.scale, &part.matrix[12], part.matrix, group, false)) return nullptr;
  body->m_gameObject->objIndex = -1;
  NxActor* actor = body->m_actor;
  actor->setLinearVelocity(NxVec3(part.linearVelocity[0], part.linearVelocity[1], part.linearVelocity[2]));
  actor->setAngularVelocity(NxVec3(part.angularVelocity[0], part.angularVelocity[1], part.angularVelocity[2]));
  SetActorShapesGroup(actor, group);
  body->m_keep = false;
  body->m_life = body->m_initialLife = kCrackPieceLife;
  world->m_levelDynBodies.push_back(body.get());
  return body.release();
}

int PendingDebrisSet::Spawn() {
  int taken = 0;
  // The newest entries become bodies first; a piece whose actor cannot be
  // made is dropped.
  while (!parts.empty() && taken < quota) {
    MakeDebrisBody(parts.back());
    parts.pop_back();
    ++taken;
  }
  return taken;
}

namespace {

// The object's tools go into the world once, when it breaks.
void DropContainedTools(uint32_t row) {
  SpawnLevelObjectDrops(static_cast<int32_t>(row));
  if (NakModel* o = GetNakModel(static_cast<int32_t>(row))) std::memset(o->dropTools, 0, sizeof o->dropTools);
}

// Takes the broken object's body out of the world at once (no collisions,
// no motion, not the row's body any more) and leaves its deletion to the
// next draw pass over the bodies, which may be using it while the game step
// runs.
void RetireBrokenBody(GameDynamicBody* body, uint32_t row) {
  if (NxActor* actor = body->m_actor) {
    actor->raiseActorFlag(NX_AF_DISABLE_COLLISION);
    if (actor->isDynamic()) actor->raiseBodyFlag(NX_BF_KINEMATIC);
    if (row < GameBodies.size() && GameBodies[row].actor == actor) {
      // The row no longer has a body: the intact object is neither updated
      // nor drawn any more, its pieces take its place.
      GameBodies[row].actor = nullptr;
      if (NakModel* o = GetNakModel(static_cast<int32_t>(row))) o->active = 0;
    }
  }
  body->m_gameObject->objIndex = -1;
  body->m_keep = false;
  body->m_life = -1.0f;
}

}  // namespace

bool BreakLevelObject(uint32_t row) {
  NakModel* o = row < NakModels.rows.size() && row < NakModels.count ? GetNakModel(static_cast<int32_t>(row)) : nullptr;
  if (!o || o->model == -1) return false;
  const ModelRecord* model = GetModel(o->model);
  Physics* world = GetPhysics();
  if (!model || !world) return false;
  GameDynamicBody* body = world->FindBodyOfRow(row);
  if (!body) return false;

  if (!model->Attachments.empty()) {
    const int32_t whole = model->SelectedAttachment;
    const NakModelBreakState* state = GetNakModelBreak(row);
    if (whole >= 0 && static_cast<size_t>(whole) < model->Attachments.size() &&
        model->Attachments[static_cast<size_t>(whole)].model != -1 && state && state->blocked)
      return false;
    NxActor* actor = body->m_actor;
    if (!actor) return false;

    // The object breaks now; its tools are thrown out of its body first.
    TestRow("level object %u broke", row);
    DropContainedTools(row);

    // The crack sound plays from the object's place. A sound that cannot be
    // played does not keep the object from breaking.
    if (!body->m_crackSound.empty()) {
      PositionedSoundRequest sound;
      sound.file = body->m_crackSound;
      for (char& ch : sound.file) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      const NxVec3 at = actor->getGlobalPosition() * 100.0f;
      for (int k = 0; k < 3; ++k) sound.position[k] = at[k];
      sound.minDistance = 0.0f;
      sound.maxDistance = 20000.0f;
      sound.volume = 1.0f;
      PlayPositionedSound(sound);
    }
    // The crack script runs once; its errors are reported by the script
    // runtime and do not stop the break.
    if (!body->m_crackScript.empty() && GetPhysicsHooks().runScript)
      GetPhysicsHooks().runScript(body->m_crackScript, -1, -1);

    float poseMatrix[16];
    NxMat34 pose = actor->getGlobalPose();
    pose.t = pose.t * 100.0f;
    pose.getColumnMajor44(poseMatrix);
    const D3DXMATRIX W(poseMatrix);
    const NxVec3 v = actor->getLinearVelocity();
    const NxVec3 w = actor->getAngularVelocity();

    PendingDebrisSet set;
    set.quota = kDebrisQuotaPerBreak;
    for (size_t i = 0; i < model->Attachments.size(); ++i) {
      if (static_cast<int32_t>(i) == whole) continue;
      const ModelAttachment& a = model->Attachments[i];
      if (a.model == -1) continue;
      D3DXMATRIX R, T;
      D3DXMatrixRotationYawPitchRoll(&R, RecordFloat(a, kAttachYaw) * kDegToRad, RecordFloat(a, kAttachPitch) * kDegToRad,
                                     RecordFloat(a, kAttachRoll) * kDegToRad);
      D3DXMatrixTranslation(&T, RecordFloat(a, kAttachPosition) * o->scale[0],
                            RecordFloat(a, kAttachPosition + 4) * o->scale[1],
                            RecordFloat(a, kAttachPosition + 8) * o->scale[2]);
      const D3DXMATRIX world = R * T * W;
      DebrisPartRecord e;
      e.model = a.model;
      const float spin = (i % 2 == 0) ? 4.0f : -4.0f;
      for (int k = 0; k < 3; ++k) {
        e.scale[k] = o->scale[k];
        e.linearVelocity[k] = v[k];
        e.angularVelocity[k] = w[k] * spin;
      }
      std::memcpy(e.matrix, static_cast<const float*>(world), sizeof e.matrix);
      e.collidesWithPersons = body->m_cracksCollide ? 1 : 0;
      set.parts.push_back(e);
    }
    if (!set.parts.empty()) world->m_pendingDebris.push_back(std::move(set));
    RetireBrokenBody(body, row);
  } else {
    DropContainedTools(row);
  }

  if (row >= NakModelBreaks.size()) NakModelBreaks.resize(row + 1);
  NakModelBreaks[row].code = 10;
  // Character controllers cache the geometry around them: the scene changed.
  world->ReportSceneChanged();
  return true;
}
