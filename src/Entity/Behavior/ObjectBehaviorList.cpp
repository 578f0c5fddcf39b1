#include "Entity/Behavior/ObjectBehaviorList.h"

#include <algorithm>
#include <cstring>

#include "Entity/Behavior/MissileOBehavior.h"
#include "Entity/Behavior/TurretOBehavior.h"
#include "Entity/EntitySaveArchive.h"
#include "LUA/Control/EntityList.h"
#include "LUA/Control/GameMgr.h"
#include "LUA/LogMgr.h"
#include "core/FileSystem.h"

CObjectBehavior::CObjectBehavior() { std::memset(static_cast<float*>(world), 0, sizeof(float) * 16); }

void CObjectBehavior::ComposeWorld() {
  D3DXMatrixRotationYawPitchRoll(&world, angles.y, angles.x, angles.z);
  world._41 = position.x;
  world._42 = position.y;
  world._43 = position.z;
}

void CObjectBehavior::Serialize(EntityArchive& ar) {
  ar.Vec(position);
  ar.Vec(angles);
  ar.Matrix(world);
  ar.Text(name);
}

ObjectBehaviorList::~ObjectBehaviorList() { DeleteAll(); }

ObjectBehaviorList* ObjectBehaviorList::Get() {
  GameMgr* game_ = game();
  EntityList* list = game_ ? game_->m_pEM : nullptr;
  return list ? list->GetObjectBehaviors() : nullptr;
}

void ObjectBehaviorList::Add(CObjectBehavior* behaviour) {
  if (!behaviour) return;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  behaviour->owner = this;
  m_items.push_back(behaviour);
}

void ObjectBehaviorList::UpdateAll() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_items.erase(std::remove(m_items.begin(), m_items.end(), nullptr), m_items.end());
  // The length is read again at every entry: what an update appends is
  // updated in the same pass.
  for (size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i] && m_items[i]->Update()) DeleteAt(i);
}

void ObjectBehaviorList::DeleteAt(size_t index) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (index >= m_items.size()) return;
  CObjectBehavior* gone = m_items[index];
  m_items[index] = nullptr;
  delete gone;
}

void ObjectBehaviorList::NotifyDraw(int object) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (CObjectBehavior* b : m_items)
    if (b) b->OnObjectDrawn(object);
}

void ObjectBehaviorList::DeleteAll() {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  std::vector<CObjectBehavior*> items;
  items.swap(m_items);
  for (CObjectBehavior* b : items) delete b;
}

bool ObjectBehaviorList::AddTurret(int object, const char* descFile, const char* bone) {
  // The description path comes from a level script: it is read only from
  // inside the game folder.
  char confined[kMaxFileNameLength + 1];
  if (!NormalizeConfinedPath(descFile, confined, sizeof confined)) {
    ENGINE_LOG(3, "turret description [%s] refused: not a file inside the game folder", descFile ? descFile : "");
    return false;
  }
  auto* turret = new CTurretOBehavior(object, bone ? bone : "");
  turret->LoadDescFile(confined);
  Add(turret);
  return true;
}

void ObjectBehaviorList::Serialize(EntityArchive& ar) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  ar.Register(EntityArchive::Group::kObjectBehaviors);
  const uint32_t n = ar.Count(uint32_t(m_items.size()));
  if (!ar.Loading()) {
    for (CObjectBehavior* b : m_items) ar.ObjectBehavior(b);
    return;
  }
  DeleteAll();
  for (uint32_t i = 0; i < n; ++i) {
    // Each entry joins the list as soon as it is made, so that a refused
    // read frees what was read before it.
    m_items.push_back(nullptr);
    ar.ObjectBehavior(m_items.back());
  }
}

void ObjectBehaviorList::ReplaceWith(ObjectBehaviorList& staged) {
  std::vector<CObjectBehavior*> taken;
  {
    std::lock_guard<std::recursive_mutex> hold(staged.m_lock);
    taken.swap(staged.m_items);
  }
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  DeleteAll();
  m_items = std::move(taken);
  for (CObjectBehavior* b : m_items)
    if (b) b->SetOwner(this);
}

CObjectBehavior* CreateSavedObjectBehavior(const std::string& className) {
  if (className == "CObjectBehavior") return new CObjectBehavior();
  if (className == "CMissileOBehavior") return new CMissileOBehavior();
  if (className == "CTurretOBehavior") return new CTurretOBehavior();
  return nullptr;
}
