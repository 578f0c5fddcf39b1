// The AI brain and AI event factories and the names registered at start-up.
// The brain and event classes are not written yet: each registered name
// creates a stand-in of the right base class that remembers its name.
#pragma once

#include <string>

#include "Entity/Brain/EventQueue.h"
#include "core/NameFactory.h"

class TiXmlElement;

// Base class of the AI brains.
class CBrain {
 public:
  virtual ~CBrain() = default;
};

// Stand-ins created for every registered name until the classes exist.
class PlaceholderBrain : public CBrain {
 public:
  explicit PlaceholderBrain(const char* name) : name(name) {}
  std::string name;
};
struct PlaceholderEvent : CEvent {
  explicit PlaceholderEvent(const char* name) : name(name) {}
  std::string name;
};

// Brain creators by brain element name (the creator takes the XML element).
class BrainFactory : public NameFactory<CBrain, TiXmlElement*> {};
// The brain factory, created on first use.
BrainFactory& GetBrainFactory();

// AI event creators by event name (the creator takes nothing).
class EventFactory : public NameFactory<CEvent> {
 public:
  static EventFactory& Instance();
};

// Register the 12 event names and the 22 brain names in their fixed order.
void RegisterStartupEvents();
void RegisterStartupBrains();
