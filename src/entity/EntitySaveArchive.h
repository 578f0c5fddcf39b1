// The entity list's file of a saved level (".emsav"): a text archive of the
// active entities with their abilities, brains, behaviours and the events
// and records they hold, then the object-behaviour list.
//
// Every saved class has one serialize operation used for both directions:
// it calls the archive's value operations in its field order, and the
// archive writes or reads them (Loading() tells which). Reading checks every
// count, text length, class number and index against the file and the
// tables; a value no valid file holds ends the read through Refuse, and the
// file as a whole is refused with the game state left as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "entity/brains/EventQueue.h"
#include "base/winapi/d3dx_math.h"

class CAlarmTimer;
class CBehavior;
class CBrain;
class CPathTraking;

// Both answer false only when the file could not be written or was refused
// (the log names the file and the reason). A refused file leaves the
// entities as they were.
bool SaveEntityArchive(const std::string& path);
bool LoadEntityArchive(const std::string& path);

// The two halves of a load, for the saved-game reader that restores other
// files in between: the file read and checked without changing anything
// (null, with a log row naming the file, when refused), then installed into
// the running level's entity list.
struct StagedEntityArchive;
std::shared_ptr<StagedEntityArchive> ReadEntityArchive(const std::string& path);
void InstallEntityArchive(StagedEntityArchive& staged);

class EntityArchive {
 public:
  struct Impl;
  explicit EntityArchive(Impl& impl) : m_impl(impl) {}
  EntityArchive(const EntityArchive&) = delete;
  EntityArchive& operator=(const EntityArchive&) = delete;

  bool Loading() const;

  // Value kinds: bool ("0"/"1"), uint8 (a small unsigned number), int32 and
  // enums (signed), uint32, float, text (length, then the bytes).
  void Bool(bool& v);
  void Bool(uint8_t& v);
  void Byte(uint8_t& v);
  void Int(int32_t& v);
  void UInt(uint32_t& v);
  // A signed index or ID kept as uint32: -1 (none) is written as 4294967295.
  void Index(int32_t& v);
  void Float(float& v);
  void Floats(float* v, int count);
  void Text(std::string& v);
  void Vec(D3DXVECTOR3& v);
  void Matrix(D3DXMATRIX& m);
  template <class E>
  void Enum(E& e) {
    static_assert(std::is_enum<E>::value || std::is_integral<E>::value, "an enumeration");
    int32_t v = static_cast<int32_t>(e);
    Int(v);
    e = static_cast<E>(v);
  }

  // The element count of a list: written as is, or read and checked against
  // what is left of the file (each element takes at least one value).
  uint32_t Count(uint32_t n);

  // Records held by value. A loaded timer goes on counting from now.
  void Timer(CAlarmTimer& t);
  void Damage(CDamageEvent::TDesc& d);
  void DeathDamage(CDeathRequestEvent::TDamageDesc& d);
  void Suffer(CSufferEvent::TDesc& d);

  // Records held through pointers (null allowed; loading makes a new one
  // and frees nothing the caller held).
  void Path(CPathTraking*& path);
  void DeathRequest(CDeathRequestEvent*& request);

  // A behaviour held through a pointer, of any saved class (null allowed).
  // Loading makes the behaviour of the class the file names; the caller
  // owns it and re-attaches it to its owner afterwards.
  void Behavior(CBehavior*& b);
  // The same for a field of one class: a loaded behaviour of another class
  // refuses the file.
  template <class T>
  void Behavior(T*& b) {
    CBehavior* p = b;
    Behavior(p);
    if (Loading()) b = Expect<T>(p);
  }
  // An optional field: a bool telling whether it is set, then the pointer
  // only when it is. Loading a false flag leaves the field as it was.
  template <class T>
  void OptionalBehavior(T*& b) {
    bool present = b != nullptr;
    Bool(present);
    if (present) Behavior(b);
  }

  // The class of an ability or entity kept through a pointer (never null
  // here): writes the class number of `className`, or reads one and answers
  // the class it names.
  std::string AbilityClass(const std::string& className);
  std::string EntityClass();

  // A brain through a pointer (the brain list of the brain ability).
  void Brain(CBrain*& b);

  // Registers a group of saved classes, in the group's fixed order, before
  // the first record of them (registering a known class changes nothing).
  enum class Group { kEntity, kAbilities, kBrains, kBehaviors };
  void Register(Group group);
  // A record kept through a pointer, of the one class named: its class
  // number or the null marker. Answers whether the record follows.
  bool Pointer(const char* className, bool present);

  // Ends reading (or writing) with the reason: the file is refused.
  [[noreturn]] void Refuse(const std::string& why);

 private:
  template <class T>
  T* Expect(CBehavior* p) {
    if (!p) return nullptr;
    if (T* t = dynamic_cast<T*>(p)) return t;
    DropBehavior(p);
    Refuse("a behaviour of another class in a typed field");
  }
  void DropBehavior(CBehavior* p);

  Impl& m_impl;
};
