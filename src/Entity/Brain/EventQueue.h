// AI events and the event queue: stimuli posted by any subsystem and
// delivered to entities once a step. The brains are not built yet: the
// queue keeps the posting and delivery contract (an event belongs to the
// queue, which hands it to its target entity, or to every active entity for
// a broadcast, and deletes it) and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class EntityList;

// Event type codes.
enum EventType : int {
  kEventSound = 0,
  kEventDangerous = 1,
  kEventSpeaker = 3,
  kEventDeathRequest = 4,
  kEventDamage = 5,
  kEventPing = 9,
  kEventQuestion = 11,
};

struct CEvent {
  virtual ~CEvent() = default;
  int type = 0;
  int sender = -1;  // entity ID, -1 none
  int target = -1;  // entity ID, -1 every entity
};
struct CPingEvent : CEvent {
  uint8_t flag = 0;
  CPingEvent() { type = kEventPing; }
};
// A noise heard within a loudness radius of a source point (engine units).
struct CSoundEvent : CEvent {
  float source[3] = {0, 0, 0};
  float radius = 0.0f;
  CSoundEvent() { type = kEventSound; }
  void SetSource(const float point[3], float loudness) {
    for (int k = 0; k < 3; ++k) source[k] = point[k];
    radius = loudness;
  }
};
struct CDangerousEvent : CSoundEvent {
  CDangerousEvent() { type = kEventDangerous; }
};
// Damage dealt to an entity; until the brains come, the entity's RPG hit
// points take it directly when it is delivered.
struct CDamageEvent : CEvent {
  struct TDesc {
    float damage = 0.0f;
    float amount2 = 0.0f;
    int32_t kind = 5;
    int32_t bodyPart = -1;
    float hitPoint[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    float impulse = 0.0f;
    float factor = 0.7f;
    std::string weapon;
    float sourcePoint[3] = {0, 0, 0};
  };
  TDesc desc;
  CDamageEvent() { type = kEventDamage; }
  void SetDesc(const TDesc& d) { desc = d; }
};
struct CQuestionEvent : CEvent {
  int question = 0;
  CQuestionEvent() { type = kEventQuestion; }
};

class EventQueue {
 public:
  ~EventQueue();
  // Takes ownership of the event (any thread).
  void Post(CEvent* event);
  // Delivers the queued events to the entities of the list and deletes them.
  // Events posted during delivery wait for the next dispatch.
  void Dispatch(EntityList* list);
  // Deletes every queued event.
  void Clear();
  size_t Size() const;

 private:
  mutable std::mutex m_lock;
  std::vector<CEvent*> m_events;
};
// The program's queue; DestroyEventQueue deletes the events it holds.
EventQueue* GetEventQueue();
void DestroyEventQueue();
