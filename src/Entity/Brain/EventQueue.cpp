#include "Entity/Brain/EventQueue.h"

#include "Entity/Entity.h"
#include "LUA/Control/EntityList.h"

namespace {
EventQueue* g_queue = nullptr;
}

EventQueue::~EventQueue() { Clear(); }

void EventQueue::Post(CEvent* event) {
  if (event) m_events.push_back(event);
}

void EventQueue::Dispatch(EntityList* list) {
  std::vector<CEvent*> events;
  events.swap(m_events);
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
  for (CEvent* event : m_events) delete event;
  m_events.clear();
}

EventQueue* GetEventQueue() {
  if (!g_queue) g_queue = new EventQueue();
  return g_queue;
}

void DestroyEventQueue() {
  delete g_queue;
  g_queue = nullptr;
}
