/*
 * Events wait in a vector guarded by one mutex until a dispatch or a clear takes the whole batch
 * out and deletes it, so a posted event must be heap-allocated and left alone afterwards.
 */
#include "Entity/Brain/EventQueue.h"

#include "Entity/Entity.h"
#include "LUA/Control/EntityList.h"

EventQueue::~EventQueue() { Clear(); }

void EventQueue::Post(CEvent* event) {
  if (!event) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_events.push_back(event);
}

size_t EventQueue::Size() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_events.size();
}

void EventQueue::Dispatch(EntityList* list) {
  std::vector<CEvent*> events;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The swap lets the lock go before delivery; a handler that posts from SendEvent would
    // otherwise lock the same mutex twice.
    events.swap(m_events);
  }
  for (CEvent* event : events) {
    if (list) {
      if (event->target >= 0) {
        if (CEntity* entity = list->GetByID(event->target)) entity->SendEvent(*event);
      } else {
        for (unsigned i = 0; i < list->GetActiveCount(); ++i)
          if (CEntity* entity = list->GetActive(i)) entity->SendEvent(*event);
      }
    }
    delete event;
  }
}

void EventQueue::Clear() {
  std::vector<CEvent*> events;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    events.swap(m_events);
  }
  for (CEvent* event : events) delete event;
}

EventQueue* GetEventQueue() {
  static EventQueue queue;
  return &queue;
}

void DestroyEventQueue() { GetEventQueue()->Clear(); }
