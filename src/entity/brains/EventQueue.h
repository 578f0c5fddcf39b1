// AI events and the event queue. Game code tells the AI what happened by
// posting an event (a noise, an alarm, an enemy spotted, a phrase to speak,
// a death request, a damage report, a hit reaction, a wander radius) to the
// queue, which delivers it once a step to its target entity, or to every
// active entity but the sender for a broadcast, and deletes it. Pings and
// questions are built on the stack and handed to one entity directly.
//
// Senders and targets are entity IDs (-1: none; a target of -1 broadcasts),
// so a queued event never holds a pointer to a deleted entity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "base/NameFactory.h"

class EntityList;

// Event type codes (code 10 has no class).
enum EventType : int {
  kEventSound = 0,
  kEventDangerous = 1,
  kEventEnemySpoted = 2,
  kEventSpeaker = 3,
  kEventDeathRequest = 4,
  kEventDamage = 5,
  kEventSuffer = 6,
  kEventInteractiveObject = 7,
  kEventWander = 8,
  kEventPing = 9,
  kEventQuestion = 11,
  kEventPositionIO = 12,
};

struct CEvent {
  virtual ~CEvent() = default;
  // The payload; null in the base.
  virtual void* GetData() { return nullptr; }
  int sender = -1;  // entity ID, -1 none
  int target = -1;  // entity ID, -1 every entity
  int type = -1;
};

// A noise at a point (engine units) heard within its radius.
struct CSoundEvent : CEvent {
  struct Source {
    float position[3] = {0, 0, 0};
    float radius = 0.0f;
  };
  CSoundEvent() { type = kEventSound; }
  void SetSource(const float position[3], float radius);
  void* GetData() override { return &source; }
  Source source;
};
struct CDangerousEvent : CSoundEvent {
  CDangerousEvent() { type = kEventDangerous; }
};

struct CEnemySpotedEvent : CEvent {
  struct Desc {
    int enemy = -1;  // entity ID
    float radius = 0.0f;
  };
  CEnemySpotedEvent() { type = kEventEnemySpoted; }
  void SetTarget(int enemy, float radius);
  void* GetData() override { return &desc; }
  Desc desc;
};

// A phrase to speak.
struct EventSoundDesc {
  std::string name;
  bool force = false;
  float radius = 4000.0f;
  float volume = 1.0f;
};
struct CSpeakerEvent : CEvent {
  CSpeakerEvent() { type = kEventSpeaker; }
  // Copies the phrase; its name becomes lower case (A-Z only).
  void SetPhrase(const EventSoundDesc& phrase);
  void* GetData() override { return &phrase; }
  EventSoundDesc phrase;
};

struct CDamageEvent : CEvent {
  struct TDesc {
    float damage = 0.0f;
    float staminaDamage = 0.0f;
    int32_t kind = 5;
    int32_t bone = -1;
    float hitPosition[3] = {0, 0, 0};
    float pushDirection[3] = {0, 0, 0};
    float pushStrength = 0.0f;
    float factor = 0.7f;
    std::string name;
    float sourcePosition[3] = {0, 0, 0};
  };
  CDamageEvent() { type = kEventDamage; }
  void SetDesc(const TDesc& d) { desc = d; }
  void* GetData() override { return &desc; }
  TDesc desc;
};

struct CDeathRequestEvent : CEvent {
  struct TDamageDesc {
    int32_t bone = -1;
    float hitPosition[3] = {0, 0, 0};
    float pushDirection[3] = {0, 0, 0};
    float pushStrength = 0.0f;
    float factor = 0.0f;
    std::string name;
  };
  using TDesc = std::vector<TDamageDesc>;
  CDeathRequestEvent() { type = kEventDeathRequest; }
  void SetDescs(const TDesc& d) { descs = d; }
  void* GetData() override { return &descs; }
  TDesc descs;
};
// The one description a death request carries when no damage caused it.
CDeathRequestEvent::TDamageDesc DefaultDeathDesc();
// The description of a damage event as a death request carries it.
CDeathRequestEvent::TDamageDesc DeathDescFromDamage(const CDamageEvent::TDesc& damage);

struct CSufferEvent : CEvent {
  struct TDesc {
    float damage = 0.0f;
    float sourcePosition[3] = {0, 0, 0};
    bool melee = true;
    std::string partName;
    int32_t reaction = 0;  // 0 none, 1 plain hit, 2 suffer animation, 4 fatality
  };
  CSufferEvent() { type = kEventSuffer; }
  void SetDesc(const TDesc& d) { desc = d; }
  void* GetData() override { return &desc; }
  TDesc desc;
};

struct CInteractiveObjectEvent : CEvent {
  struct Record {
    float position0[3] = {0, 0, 0};
    float value0 = 0.0f;
    float position1[3] = {0, 0, 0};
    float position2[3] = {0, 0, 0};
    bool flag0 = false;
    std::u16string text;
    std::string name;
    int32_t value1 = -1;
    float value2 = 0.0f, value3 = 0.0f;
    bool flag1 = false;
    int32_t value4 = -1, value5 = -1;
    std::string name2;
  };
  CInteractiveObjectEvent() { type = kEventInteractiveObject; }
  void* GetData() override { return &record; }
  Record record;
};

struct CWanderEvent : CEvent {
  CWanderEvent() { type = kEventWander; }
  void SetRadius(float r) { radius = r; }
  void* GetData() override { return &radius; }
  float radius = 0.0f;
};

struct CPingEvent : CEvent {
  CPingEvent() { type = kEventPing; }
  void* GetData() override { return &flag; }
  uint8_t flag = 0;
};

// QuestionKind values in use: 1 to 4 and 6 to 10.
struct CQuestionEvent : CEvent {
  struct Record {
    int32_t answered = 0;
    int32_t question = 0;  // the question kind
    void* argument = nullptr;
    float answerPosition[3] = {0, 0, 0};
    std::string answerText;
    int32_t state = 0;
  };
  CQuestionEvent() { type = kEventQuestion; }
  void* GetData() override { return &record; }
  Record record;
};

struct CPositionIOEvent : CEvent {
  CPositionIOEvent() { type = kEventPositionIO; }
  void* GetData() override { return position; }
  float position[3] = {0, 0, 0};
};

// Posts a broadcast noise (a sound event) at the position (engine units)
// heard within the radius; sender the entity that caused it, -1 none.
void PostSoundEvent(int sender, const float position[3], float radius);

// True when b lies within range x 100 + radius of a (range in metres,
// radius and points in engine units).
bool IsInHearingRange(const float a[3], float radius, const float b[3], float range);

// Events delivered by one dispatch at most; the rest of a longer queue (a
// handler that keeps posting what it reacts to) is dropped with a log row.
constexpr size_t kMaxEventsPerDispatch = 10000;

class EventQueue {
 public:
  ~EventQueue();
  // Takes ownership of the event (any thread); never delivers at once.
  void Post(CEvent* event);
  // Delivers the queued events (and those posted while it runs, after them)
  // and deletes them all. With no list or the console switch "ai" off,
  // nothing is delivered.
  void Dispatch(EntityList* list);
  // Deletes every queued event.
  void Clear();
  size_t Size() const;
  // Calls f with every queued event, in order (inspection; no event may be
  // posted from f).
  template <class F>
  void ForEach(F f) const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const CEvent* e : m_events)
      if (e) f(*e);
  }

 private:
  CEvent* Take(size_t index);
  mutable std::mutex m_lock;
  std::vector<CEvent*> m_events;
};
// The program's queue, made on first use.
EventQueue* GetEventQueue();
// Deletes every queued event (the entity list's destruction).
void DestroyEventQueue();

// AI event creators by key (the creator takes nothing).
class EventFactory : public NameFactory<CEvent> {
 public:
  static EventFactory& Instance();
};
EventFactory& GetEventFactory();
// Registers the twelve event classes under their keys.
void RegisterStartupEvents();
