// Shared set-up of the entity tests: a game folder of its own made current,
// persons written straight into the person table (a model file name, a
// group, the enabled and player flags), entity descriptions written beside
// their models, abilities and behaviours that note what they are asked to do
// in one trace, and the rows of the engine log.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "entity/behaviours/Behavior.h"
#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "core/StepTime.h"
#include "GameDir.h"
#include "entity/control/EntityList.h"
#include "base/log/LogMgr.h"
#include "persons/PersonTable.h"

// What the recording abilities and behaviours were asked to do, in order.
inline std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}
inline std::string Id(const CEntity* e) { return e ? std::to_string(e->GetID()) : std::string("-"); }

class RecordingAbility : public CAbility {
 public:
  explicit RecordingAbility(int slot) : m_slot(slot) {}
  void Update() override { Trace().push_back("e" + Id(owner) + ":" + std::to_string(m_slot)); }
  void PostStep() override { Trace().push_back("post e" + Id(owner) + ":" + std::to_string(m_slot)); }

 private:
  int m_slot;
};

// A behaviour of a given type that finishes at its `runs`-th update (never
// for -1); counts the living ones.
class RecordingBehavior : public CBehavior {
 public:
  RecordingBehavior(const std::string& label, int type, bool canBeInterrupted = true, int runs = -1)
      : m_label(label), m_runs(runs) {
    typeId = type;
    interruptible = canBeInterrupted ? 1 : 0;
    ++Alive();
  }
  ~RecordingBehavior() override { --Alive(); }
  void Start() override { Trace().push_back("start " + m_label); }
  bool Update() override {
    Trace().push_back("update " + m_label);
    return m_runs >= 0 && --m_runs <= 0;
  }
  void Absorb(CBehavior* newer) override {
    Trace().push_back("absorb " + m_label);
    delete newer;
  }
  bool HandleEvent(CEvent& event) override {
    Trace().push_back("event " + m_label + " " + std::to_string(event.type));
    return true;
  }
  static int& Alive() {
    static int alive = 0;
    return alive;
  }

 private:
  std::string m_label;
  int m_runs;
};

// An entity list's saved text (the save must succeed), and a load of such
// text as if read from the saved-game file `source`.
inline std::string SavedEntities(EntityList& list) {
  std::ostringstream out;
  EXPECT_TRUE(list.Save(out));
  return out.str();
}
inline bool LoadEntities(EntityList& list, const std::string& text, const std::string& source) {
  std::istringstream in(text);
  return list.Load(in, source);
}

class EntityTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.entered());
    m_log = std::make_unique<LogMgr>(dir / "scripts.html");
    Trace().clear();
    ReleasePersonTable();
  }
  void TearDown() override {
    ReleasePersonTable();
    DestroyStepTime();
    DestroyEventQueue();
    m_log.reset();
  }

  // A person in slot i whose model file is `model` (nothing is loaded).
  static PersonRecord* MakePerson(int slot, const std::string& model, int group = 10, bool enabled = true,
                                  bool player = false) {
    PersonRecord* p = AllocatePersonSlot(slot);
    std::strncpy(reinterpret_cast<char*>(p), model.c_str(), 127);
    p->group = group;
    p->sceneByte128 = enabled ? 1 : 0;
    p->IsPlayer = player ? 1 : 0;
    p->position[0] = 100.0f * float(slot);
    p->heading = 0.5f;
    if (PersonCount <= slot) PersonCount = slot + 1;
    return p;
  }
  void Describe(const std::string& path, const std::string& xml) { ASSERT_TRUE(dir.Write(path, xml)); }

  // How many rows of the engine log hold the text.
  size_t LogRows(const std::string& text) const {
    const std::string log = testfiles::ReadFile(m_log->Path());
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
  }

  testfiles::GameDir dir;
  std::unique_ptr<LogMgr> m_log;
};
