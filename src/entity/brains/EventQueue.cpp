/*
 * Builds the payloads of the AI events and runs the queue that carries them to entities. Post
 * hands an event over to the queue; Dispatch takes events out one by one in posting order, passes
 * each to its target or to the active entities, deletes it, and finally clears whatever is left.
 * The lock is held only while the list itself is touched, not while a handler runs, so handlers
 * can post. The factory part maps keys to functions that create empty events.
 */
#include "entity/brains/EventQueue.h"

#include <cmath>

#include "entity/Entity.h"
#include "entity/control/EntityList.h"
#include "base/log/LogMgr.h"
#include "core/ConsoleVars.h"

void CSoundEvent::SetSource(const float position[3], float radius) {
  for (int i = 0; i < 3; ++i) source.position[i] = position[i];
  source.radius = radius;
}

void CEnemySpotedEvent::SetTarget(int enemy, float radius) {
  desc.enemy = enemy;
  desc.radius = radius;
}

void CSpeakerEvent::SetPhrase(const EventSoundDesc& p) {
  phrase = p;
  for (char& c : phrase.name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Strength 400 and factor 0.7 replace the struct's own defaults of 0; position, direction and name
// stay empty.
CDeathRequestEvent::TDamageDesc DefaultDeathDesc() {
  CDeathRequestEvent::TDamageDesc d;
  d.bone = -1;
  d.pushStrength = 400.0f;
  d.factor = 0.7f;
  return d;
}

CDeathRequestEvent::TDamageDesc DeathDescFromDamage(const CDamageEvent::TDesc& damage) {
  CDeathRequestEvent::TDamageDesc d;
  d.bone = damage.bone;
  for (int i = 0; i < 3; ++i) {
    d.hitPosition[i] = damage.hitPosition[i];
    d.pushDirection[i] = damage.pushDirection[i];
  }
  d.pushStrength = damage.pushStrength;
  d.factor = damage.factor;
  d.name = damage.name;
  return d;
}

void PostSoundEvent(int sender, const float position[3], float radius) {
  auto* e = new CSoundEvent();
  // A null position places the noise at the origin. The target stays -1, so the event is a
  // broadcast.
  const float zero[3] = {0, 0, 0};
  e->SetSource(position ? position : zero, radius);
  e->sender = sender;
  GetEventQueue()->Post(e);
}

bool IsInHearingRange(const float a[3], float radius, const float b[3], float range) {
  // With range 5 and radius 200 the limit is 5 x 100 + 200 = 700 units, and a point exactly 700
  // away still counts.
  const double dx = double(a[0]) - b[0], dy = double(a[1]) - b[1], dz = double(a[2]) - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= double(range) * 100.0 + radius;
}

// --- the queue ----------------------------------------------------------------------

EventQueue::~EventQueue() { Clear(); }

void EventQueue::Post(CEvent* event) {
  // A null entry would look like the end of the queue to Dispatch, which would then discard the
  // events behind it.
  if (!event) return;
  std::lock_guard<std::mutex> lock(m_lock);
  m_events.push_back(event);
}

size_t EventQueue::Size() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_events.size();
}

CEvent* EventQueue::Take(size_t index) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (index >= m_events.size()) return nullptr;
  CEvent* e = m_events[index];
  // The slot is emptied, not erased: later indexes stay valid, and Clear cannot delete an event
  // the caller now owns.
  m_events[index] = nullptr;
  return e;
}

namespace {

void Deliver(EntityList& list, CEvent& event) {
  if (event.target >= 0) {
    // An event whose target has no entity any more is dropped silently.
    if (CEntity* entity = list.GetByID(event.target)) entity->SendEvent(event);
    return;
  }
  const CEntity* player = list.GetPlayer();
  // Only broadcasts get here, so the switch does not mute events the player addresses to one
  // entity.
  const bool unheard = cv::unvisible && player && event.sender == player->GetID() &&
                       (event.type == kEventSound || event.type == kEventDangerous);
  if (unheard) return;
  // The active IDs may change while a handler runs: walk a copy.
  const std::vector<int> ids = list.ActiveIDs();
  for (int id : ids) {
    if (id == event.sender) continue;
    if (CEntity* entity = list.GetByID(id)) entity->SendEvent(event);
  }
}

}  // namespace

void EventQueue::Dispatch(EntityList* list) {
  if (list && cv::ai) {
    // Events posted while the dispatch runs are delivered in the same pass,
    // after the earlier ones, up to the cap.
    size_t index = 0;
    for (; index < kMaxEventsPerDispatch; ++index) {
      CEvent* event = Take(index);
      if (!event) break;
      Deliver(*list, *event);
      delete event;
    }
    // Size still counts the emptied slots, so with 10003 events posted the index stops at 10000
    // and 3 are reported as dropped.
    if (index == kMaxEventsPerDispatch && Size() > index) {
      ENGINE_LOG(3, "event dispatch stopped after %zu events; %zu later events dropped", index, Size() - index);
    }
  }
  Clear();
}

void EventQueue::Clear() {
  std::vector<CEvent*> events;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Swapping the list out lets the destructors run without the lock.
    events.swap(m_events);
  }
  for (CEvent* event : events) delete event;
}

// The queue lives for the program's run (posts may come from any thread, so
// it is never freed under a poster); destroying it empties it.
EventQueue* GetEventQueue() {
  static EventQueue queue;
  return &queue;
}

void DestroyEventQueue() { GetEventQueue()->Clear(); }

// --- the factory -------------------------------------------------------------------

EventFactory& EventFactory::Instance() {
  static EventFactory factory;
  return factory;
}

EventFactory& GetEventFactory() { return EventFactory::Instance(); }

namespace {
template <class T>
CEvent* Make() {
  return new T();
}
}  // namespace

void RegisterStartupEvents() {
  EventFactory& f = GetEventFactory();
  // Each key is the class name without its leading C and the ending Event.
  f.Register("Sound", &Make<CSoundEvent>);
  f.Register("Dangerous", &Make<CDangerousEvent>);
  f.Register("EnemySpoted", &Make<CEnemySpotedEvent>);
  f.Register("Speaker", &Make<CSpeakerEvent>);
  f.Register("DeathRequest", &Make<CDeathRequestEvent>);
  f.Register("Damage", &Make<CDamageEvent>);
  f.Register("Suffer", &Make<CSufferEvent>);
  f.Register("InteractiveObject", &Make<CInteractiveObjectEvent>);
  f.Register("Wander", &Make<CWanderEvent>);
  f.Register("Ping", &Make<CPingEvent>);
  f.Register("Question", &Make<CQuestionEvent>);
  f.Register("PositionIO", &Make<CPositionIOEvent>);
}
