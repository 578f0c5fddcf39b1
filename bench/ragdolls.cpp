// A game step of 32 active ragdolls: 32 persons with the demo guard's model
// and ragdoll file, switched to their ragdolls, placed in a grid on a demo
// map with large rooms, released into the simulation and pushed in the
// back, then stepped through the game's code (the physics step with the
// ragdoll bodies' contact reports, and the model posed from each ragdoll as
// the drawing takes it) and the same bodies and six-axis joints stepped
// through Bullet directly, with a contact pass over the same pairs and the
// same pose taken from the bodies. The ragdolls are stood up again halfway,
// so that most steps have falling bodies.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>

#include "PhysicsBenchScene.h"
#include "physics/ragdolls/Ragdoll.h"
#include "persons/models/ModelTable.h"
#include "persons/PersonTable.h"
#include "base/winapi/d3dx_math.h"

namespace {

using namespace physbench;

constexpr int kRagdolls = 32;
constexpr int kGridColumns = 8;
constexpr int kFallSteps = 150;
constexpr int kFalls = 2;
constexpr int kSteps = kFallSteps * kFalls;
// The push of a hit in the back at the chest (bone 3 of the guard).
constexpr int kChestBone = 3;
constexpr float kPush = 40.0f;
const float kPushDirection[3] = {0.0f, 0.0f, 1.0f};

// The demo map with rooms of 12 m: the ragdolls lie in the second room.
constexpr int kRoomTiles = 12;

// Where ragdoll p stands (cm): a grid of 8 x 4 places 1.4 m by 2.8 m apart.
NxVec3 Place(int p) {
  return NxVec3(100.0f + 140.0f * float(p % kGridColumns), 0.0f, 150.0f + 280.0f * float(p / kGridColumns));
}

// The persons using the demo guard's model at their first level of detail.
int SetUpPersons() {
  const int model = GetOrLoadModel(demomodels::kGuardModel, 1);
  const ModelRecord* m = GetModel(model);
  if (!m) return -1;
  for (int p = 0; p < kRagdolls; ++p) {
    delete PersonTable[p];
    auto* person = new PersonRecord();
    person->modelIndex = model;
    person->inUse = 1;
    person->LodModels[0] = model;
    for (uint32_t b = 0; b < m->BoneCount && b < uint32_t(kPersonBoneSlots); ++b) person->BaseToLodBones[0][b] = int32_t(b);
    PersonTable[p] = person;
  }
  PersonCount = kRagdolls;
  ClearPersonRagdollStates();
  return model;
}

void RemovePersons() {
  for (int p = 0; p < kRagdolls; ++p) {
    delete PersonTable[p];
    PersonTable[p] = nullptr;
  }
  PersonCount = 0;
  ClearPersonRagdollStates();
}

// The game world with every person switched to its ragdoll the way a death
// does it (kinematic first, then released), each ragdoll moved from the
// file's place to its own.
struct RagdollWorld {
  RagdollWorld() : ok(SetUpPersons() >= 0) {
    ok = ok && game.ready();
    if (!ok) return;
    for (int p = 0; p < kRagdolls; ++p) {
      ActivatePersonRagdoll(p);
      SetRagdollKinematic(p, true);
      const NxVec3 shift = (Place(p) - NxVec3(demomodels::kGuardPlace[0], demomodels::kGuardPlace[1],
                                               demomodels::kGuardPlace[2])) *
                           0.01f;
      for (RagdollBody& b : RagdollRows[p].bodies)
        if (b.actor) b.actor->setGlobalPosition(b.actor->getGlobalPosition() + shift);
      ok = ok && RagdollRows[p].bodyCount > 0 && RagdollRows[p].jointCount > 0;
    }
    for (int p = 0; p < kRagdolls; ++p) SetRagdollKinematic(p, false);
    for (int p = 0; p < kRagdolls; ++p)
      for (RagdollBody& b : RagdollRows[p].bodies)
        if (b.actor) bodies.Add(b.actor);
  }
  ~RagdollWorld() {
    game.world = nullptr;
    ReleaseRagdollRows();
    RemovePersons();
  }
  long Count(bool joints) const {
    long n = 0;
    for (int p = 0; p < kRagdolls; ++p) n += long(joints ? RagdollRows[p].jointCount : RagdollRows[p].bodyCount);
    return n;
  }
  bool ok;
  GameWorld game;
  StartedActors bodies;  // every body once placed, person by person
};

RunFigures RunGameCode() {
  RunFigures f;
  RagdollWorld ragdolls;
  if (!ragdolls.ok) return f;
  Physics& world = *ragdolls.game.world;
  StepClock clock;
  for (int s = 0; s < kSteps; ++s) {
    if (s % kFallSteps == 0) {
      ragdolls.bodies.BackToStart();
      for (int p = 0; p < kRagdolls; ++p) PushRagdollBone(p, kChestBone, kPushDirection, kPush);
    }
    clock.Start();
    world.startSimulation(kStep);
    world.fetchResults();
    for (int p = 0; p < kRagdolls; ++p) benchmark::DoNotOptimize(PoseModelFromRagdoll(p));
    clock.Stop();
  }
  f.seconds = clock.seconds;
  f.figures["bodies"] = double(ragdolls.Count(false));
  f.figures["joints"] = double(ragdolls.Count(true));
  f.figures["mean_height_cm"] = ragdolls.bodies.MeanHeight();
  return f;
}

void Multiply(float* out, const float* a, const float* b) {
  D3DXMATRIX r;
  D3DXMatrixMultiply(&r, reinterpret_cast<const D3DXMATRIX*>(a), reinterpret_cast<const D3DXMATRIX*>(b));
  std::memcpy(out, &r, 64);
}

// Bullet directly: the ragdolls' bodies and joints as the layer made them,
// and the game's work on contacts and poses written against Bullet.
class DirectRagdolls {
 public:
  explicit DirectRagdolls(Physics& world)
      : scene_(*world.m_levelPhysic, SceneMaterials(*world.scene())),
        touchDistance_(world.sdk()->getParameter(NX_SKIN_WIDTH) + 0.005f),
        model_(GetModel(PersonTable[0]->modelIndex)) {
    std::map<const NxActor*, btRigidBody*> bodyOf;
    for (int p = 0; p < kRagdolls; ++p) {
      Doll& doll = dolls_[size_t(p)];
      for (const RagdollBody& b : RagdollRows[p].bodies) {
        if (!b.actor) continue;
        btRigidBody* body = scene_.AddBody(DescribeActor(*b.actor, *world.sdk()));
        bodyOf[b.actor] = body;
        doll.bones.push_back({b.boneIndex, body});
      }
      const RagdollRecord& row = RagdollRows[p];
      for (uint32_t j = 0; j < row.jointCount; ++j) {
        NxD6Joint* joint = row.joints[j] ? row.joints[j]->isD6Joint() : nullptr;
        if (!joint) continue;
        NxActor *a = nullptr, *b = nullptr;
        joint->getActors(&a, &b);
        NxD6JointDesc desc;
        joint->saveToDesc(desc);
        if (bodyOf.count(a) && bodyOf.count(b)) scene_.AddD6Joint(*bodyOf[a], *bodyOf[b], desc);
      }
      for (size_t x = 0; x < row.bodies.size(); ++x)
        for (size_t y = x + 1; y < row.bodies.size(); ++y) {
          const RagdollBody& u = row.bodies[x];
          const RagdollBody& v = row.bodies[y];
          if (u.actor && v.actor && u.parentActor && u.parentActor == v.parentActor)
            bodyOf[u.actor]->setIgnoreCollisionCheck(bodyOf[v.actor], true);
        }
    }
    const size_t bones = model_ ? std::min<size_t>(model_->BoneCount, model_->Bones.size()) : 0;
    for (Doll& doll : dolls_) {
      doll.boneMatrices.assign(bones * 16, 0.0f);
      doll.skin.assign(bones * 16, 0.0f);
    }
  }

  void StandUp() {
    scene_.BackToStart();
    for (Doll& doll : dolls_)
      for (const BoneBody& bb : doll.bones)
        if (bb.bone == kChestBone) {
          bb.body->applyCentralImpulse(btVector3(kPushDirection[0], kPushDirection[1], kPushDirection[2]) * kPush);
          bb.body->activate(true);
        }
  }

  void Step() {
    scene_.Step();
    Contacts();
    for (Doll& doll : dolls_) Pose(doll);
  }

  long bodies() const { return long(scene_.bodyCount()); }
  long joints() const { return long(scene_.jointCount()); }
  long contacts() const { return contacts_; }
  double MeanHeight() const { return scene_.MeanHeight(); }

 private:
  struct BoneBody {
    int bone;
    btRigidBody* body;
  };
  struct Doll {
    std::vector<BoneBody> bones;
    std::vector<float> boneMatrices, skin;
    float lo[3], hi[3];
  };

  // Ragdoll bodies touching the terrain are handed to the ragdolls'
  // contact filter, pair by pair, with their touching points.
  void Contacts() {
    btDispatcher& dispatcher = *scene_.world().getDispatcher();
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      const int n = m->getNumContacts();
      if (n == 0 || (m->getBody0()->getUserIndex() >= 0) == (m->getBody1()->getUserIndex() >= 0)) continue;
      if (m->getBody0()->getActivationState() == ISLAND_SLEEPING && m->getBody1()->getActivationState() == ISLAND_SLEEPING)
        continue;
      for (int p = 0; p < n; ++p)
        if (m->getContactPoint(p).getDistance() <= touchDistance_) ++contacts_;
    }
  }

  // The drawn skeleton from the bodies: each bone with a body takes the
  // body's pose (cm), the others follow their parents with their bind
  // matrices; skin matrices and bounds as the drawing wants them.
  void Pose(Doll& doll) {
    const ModelRecord& m = *model_;
    const size_t bones = doll.boneMatrices.size() / 16;
    bool taken[512] = {};
    for (int k = 0; k < 3; ++k) {
      doll.lo[k] = 1e8f;
      doll.hi[k] = -1e8f;
    }
    auto grow = [&](const float* b) {
      for (int k = 0; k < 3; ++k) {
        doll.lo[k] = std::min(doll.lo[k], b[12 + k]);
        doll.hi[k] = std::max(doll.hi[k], b[12 + k]);
      }
    };
    for (const BoneBody& bb : doll.bones) {
      if (bb.bone < 0 || size_t(bb.bone) >= bones || bb.bone >= 512) continue;
      taken[bb.bone] = true;
      float* out = &doll.boneMatrices[size_t(bb.bone) * 16];
      const btTransform t = scene_.ActorPose(*bb.body);
      const btMatrix3x3& r = t.getBasis();
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out[row * 4 + col] = r[col][row];
      out[3] = out[7] = out[11] = 0.0f;
      out[12] = t.getOrigin().x() * 100.0f;
      out[13] = t.getOrigin().y() * 100.0f;
      out[14] = t.getOrigin().z() * 100.0f;
      out[15] = 1.0f;
      Multiply(&doll.skin[size_t(bb.bone) * 16], m.Bones[size_t(bb.bone)].skinOffset, out);
      grow(out);
    }
    for (size_t k = 0; k < m.BoneOrder.size(); ++k) {
      const int32_t j = m.BoneOrder[k];
      if (j < 0 || size_t(j) >= bones || (j < 512 && taken[j])) continue;
      float* bone = &doll.boneMatrices[size_t(j) * 16];
      const int32_t parent = m.Bones[size_t(j)].parent;
      if (k != 0 && parent >= 0 && size_t(parent) < bones)
        Multiply(bone, m.Bones[size_t(j)].bind, &doll.boneMatrices[size_t(parent) * 16]);
      Multiply(&doll.skin[size_t(j) * 16], m.Bones[size_t(j)].skinOffset, bone);
      grow(bone);
    }
  }

  BulletScene scene_;
  const float touchDistance_;
  const ModelRecord* model_;
  std::array<Doll, kRagdolls> dolls_;
  long contacts_ = 0;
};

RunFigures RunBullet() {
  RunFigures f;
  RagdollWorld ragdolls;
  if (!ragdolls.ok) return f;
  DirectRagdolls direct(*ragdolls.game.world);
  StepClock clock;
  for (int s = 0; s < kSteps; ++s) {
    if (s % kFallSteps == 0) direct.StandUp();
    clock.Start();
    direct.Step();
    clock.Stop();
  }
  benchmark::DoNotOptimize(direct.contacts());
  f.seconds = clock.seconds;
  f.figures["bodies"] = double(direct.bodies());
  f.figures["joints"] = double(direct.joints());
  f.figures["mean_height_cm"] = direct.MeanHeight();
  return f;
}

const bool registered =
    RegisterSides("BM_Ragdolls", "32 active ragdolls", kRoomTiles, RunGameCode, RunBullet, kSteps);

}  // namespace
