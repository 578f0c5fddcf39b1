// AI events and the event queue: stimuli posted by any subsystem and
// delivered to entities once a step. The brains are not built yet: the
// queue keeps the posting and delivery contract (an event belongs to the
// queue, which hands it to its target entity, or to every active entity for
// a broadcast, and deletes it) and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class EntityList;

// Event type codes.
enum EventType : int {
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
