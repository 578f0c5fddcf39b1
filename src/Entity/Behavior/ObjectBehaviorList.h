// The behaviours of level objects that belong to no entity (missiles in
// flight, turrets mounted on level objects), kept by the entity list. The
// list owns them: it steps each once per game step, after the physics step,
// and deletes those that report they have finished; the level-object draw
// pass tells them which object is being drawn (a turret takes its mount
// frame from that). The draw pass runs on the main thread while the game
// step may run on the worker: the list's changes, its update pass and its
// draw notice share one lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx_math.h"

class EntityArchive;
class EntityList;
class ObjectBehaviorList;

class CObjectBehavior {
 public:
  CObjectBehavior();
  virtual ~CObjectBehavior() = default;
  CObjectBehavior(const CObjectBehavior&) = delete;
  CObjectBehavior& operator=(const CObjectBehavior&) = delete;

  // world := the yaw-pitch-roll rotation of the angles (pitch, yaw, roll)
  // with the position as translation.
  virtual void ComposeWorld();
  // One game step; true when finished (the list then deletes it). A bare
  // base object finishes at once.
  virtual bool Update() { return true; }
  // The level object of that index is being drawn (main thread).
  virtual void OnObjectDrawn(int) {}
  // The owning list; subclasses also rebuild what is not saved (model
  // indices, entity pointers, timers).
  virtual void SetOwner(ObjectBehaviorList* list) { owner = list; }
  // The saved record: position, angles, world matrix, name; a subclass's
  // fields follow.
  virtual void Serialize(EntityArchive& ar);

  ObjectBehaviorList* owner = nullptr;
  D3DXVECTOR3 position{0, 0, 0};  // engine units
  D3DXVECTOR3 angles{0, 0, 0};    // radians: pitch, yaw, roll
  D3DXMATRIX world;               // zero at construction
  std::string name;
  // The saved class ("CObjectBehavior", "CMissileOBehavior", "CTurretOBehavior")
  // and a kind number of the class (0, 1, 2) that the reader checks.
  std::string className = "CObjectBehavior";
  int32_t kind = 0;
};

class ObjectBehaviorList {
 public:
  explicit ObjectBehaviorList(EntityList* entities = nullptr) : m_entities(entities) {}
  ~ObjectBehaviorList();
  ObjectBehaviorList(const ObjectBehaviorList&) = delete;
  ObjectBehaviorList& operator=(const ObjectBehaviorList&) = delete;

  // The running level's list (its entity list's), or null without one.
  static ObjectBehaviorList* Get();

  // Takes the behaviour (null is ignored): its owner becomes this list.
  void Add(CObjectBehavior* behaviour);
  // The step: null entries are dropped, then every entry is updated in
  // order (entries appended meanwhile included) and those that finish are
  // deleted (their slots stay null until the next step).
  void UpdateAll();
  // Deletes the entry at the index; the slot stays, null.
  void DeleteAt(size_t index);
  // A level object was drawn this frame (main thread).
  void NotifyDraw(int object);
  // Deletes every entry and empties the list.
  void DeleteAll();
  // Mounts a turret on level object `object` at the named bone of its model,
  // set up from the description file (a name inside the game folder); the
  // list owns it. False, with a log row naming the file, for a name that
  // leaves the game folder.
  bool AddTurret(int object, const char* descFile, const char* bone);

  // The saved collection: the count, then every entry as a polymorphic
  // record (null entries as null). Reading fills this list (which should be
  // empty: a staged list the entity archive reads into).
  void Serialize(EntityArchive& ar);
  // After a load: the current entries are deleted, the staged ones taken in
  // order and each non-null one told its owner.
  void ReplaceWith(ObjectBehaviorList& staged);

  size_t Count() const { return m_items.size(); }
  CObjectBehavior* At(size_t index) const { return index < m_items.size() ? m_items[index] : nullptr; }
  EntityList* Entities() const { return m_entities; }
  // The lock of the list and of what the draw notice hands over.
  std::recursive_mutex& Lock() const { return m_lock; }

 private:
  std::vector<CObjectBehavior*> m_items;
  EntityList* m_entities = nullptr;
  mutable std::recursive_mutex m_lock;
};

// An empty object behaviour of a saved class, for the saved-game reader;
// null for a class the program does not have.
CObjectBehavior* CreateSavedObjectBehavior(const std::string& className);
