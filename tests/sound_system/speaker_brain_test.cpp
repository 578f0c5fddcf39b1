// The speaker brain on the loopback sound device: a person's phrases go
// through the event queue to its speaker brain, which plays a sound of the
// person's sound set of that name (read from its description when the
// person is made), keeps quiet for two seconds after each phrase unless the
// phrase is forced or is the death cry, stops what it says when asked and
// forgets the sounds that have ended.
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "Entity/Brain/Brain.h"
#include "Entity/Brain/BrainRequests.h"
#include "Entity/Brain/EventQueue.h"
#include "Entity/Brain/SpeakerBrain.h"
#include "Entity/Entity.h"
#include "Entity/Misc/AudioHelper/AudioHelper.h"
#include "LUA/Control/EntityList.h"
#include "SoundSystemFixture.h"
#include "core/StepTime.h"
#include "persons/PersonTable.h"

namespace soundtest {
namespace {

class SpeakerBrainTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    if (HasFatalFailure()) return;
    Wav("sounds/hey.wav", 441, 4 * kRate);
    Wav("sounds/cry.wav", 220, 4 * kRate);
    ASSERT_TRUE(dir.Write("models/talker.xml",
                          "<entity><BrainAb><Speaker/></BrainAb>"
                          "<Sound><Hey><s name=\"sounds/hey.wav\" prob=\"1\"/></Hey>"
                          "<death><s name=\"sounds/cry.wav\" prob=\"1\"/></death>"
                          "<Gone><s name=\"sounds/gone.wav\" prob=\"1\"/></Gone></Sound></entity>"));
    RegisterStartupBrains();
    ReleasePersonTable();
    PersonRecord* p = AllocatePersonSlot(0);
    std::strncpy(reinterpret_cast<char*>(p), "models/talker.msh", 127);
    p->group = kEntityPersonGroup;
    p->sceneByte128 = 1;
    PersonCount = 1;
    list = std::make_unique<EntityList>(PersonCount);
    list->Attach(PersonTable);
    talker = list->GetByID(0);
    ASSERT_NE(talker, nullptr);
    speaker = SpeakerBrainOf(talker);
    ASSERT_NE(speaker, nullptr);
  }
  void TearDown() override {
    GetEventQueue()->Clear();
    list.reset();
    ReleasePersonTable();
    ReleaseAudioHelper();
    DestroyEventQueue();
    DestroyStepTime();
    SoundSystemTest::TearDown();
  }
  // Posts the phrase for the talker to say and runs the step's dispatch.
  void Say(const char* phrase, bool force = false) {
    EventSoundDesc desc;
    desc.name = phrase;
    desc.force = force;
    auto* e = new CSpeakerEvent();
    e->SetPhrase(desc);
    e->sender = e->target = talker->GetID();
    GetEventQueue()->Post(e);
    GetEventQueue()->Dispatch(list.get());
  }
  static void At(float now) { GetStepTime()->now = now; }
  // Runs frames until no phrase is still loading.
  void WaitForLoads() {
    for (int i = 0; i < 20000; ++i) {
      bool loading = false;
      for (const SoundSource* s : speaker->Playing()) loading = loading || s->Queued || s->LoadState != 0;
      if (!loading) return;
      UpdateSoundListener();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "a phrase never loaded";
  }
  static bool Plays(const SoundSource* s) {
    return s->Buffer && (s->Buffer->GetStatus() & dsound::kStatusPlaying) != 0;
  }

  std::unique_ptr<EntityList> list;
  CEntity* talker = nullptr;
  CSpeakerBrain* speaker = nullptr;
};

TEST_F(SpeakerBrainTest, PhrasesAreSaidThenTheTalkerKeepsQuietForTwoSeconds) {
  LoaderThread loader;
  const struct {
    float now;
    const char* phrase;
    bool force;
    size_t playing;  // phrases the brain holds afterwards
    const char* what;
  } steps[] = {
      {10.0f, "HEY", false, 1, "the first phrase is said"},
      {11.0f, "HEY", false, 1, "within two seconds it is swallowed"},
      {11.5f, "HEY", true, 2, "a forced phrase is said all the same"},
      {13.0f, "HEY", false, 2, "and starts the two seconds again"},
      {13.4f, "DEATH", false, 3, "the death cry is always said"},
      {15.5f, "SILENCE", false, 3, "a phrase the talker has no sounds for says nothing"},
      {17.0f, "HEY", false, 3, "and still keeps it quiet"},
      {17.6f, "HEY", false, 4, "two seconds later it speaks again"},
  };
  for (const auto& s : steps) {
    At(s.now);
    Say(s.phrase, s.force);
    EXPECT_EQ(speaker->Playing().size(), s.playing) << s.what;
  }
  EXPECT_EQ(GetEventQueue()->Size(), 0u);
  WaitForLoads();
  if (HasFatalFailure()) return;
  ASSERT_EQ(speaker->Playing().size(), 4u);
  EXPECT_STREQ(speaker->Playing()[0]->Name, "sounds/hey.wav");
  EXPECT_STREQ(speaker->Playing()[2]->Name, "sounds/cry.wav");
  for (const SoundSource* s : speaker->Playing()) EXPECT_TRUE(Plays(s)) << s->Name;
  speaker->Update();
  EXPECT_EQ(speaker->Playing().size(), 4u) << "playing phrases are kept";

  // A death cuts the phrases short; the next update forgets them.
  speaker->StopSpeaking();
  for (const SoundSource* s : speaker->Playing()) EXPECT_FALSE(Plays(s)) << s->Name;
  speaker->Update();
  EXPECT_TRUE(speaker->Playing().empty());
}

// A phrase stopped while its sound is still loading stays silent once
// loaded and is then forgotten.
TEST_F(SpeakerBrainTest, APhraseStoppedWhileLoadingStaysSilent) {
  LoaderThread loader;
  At(10.0f);
  Say("HEY");
  ASSERT_EQ(speaker->Playing().size(), 1u);
  const SoundSource* hey = speaker->Playing()[0];
  speaker->StopSpeaking();
  speaker->Update();
  WaitForLoads();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(Plays(hey));
  speaker->Update();
  EXPECT_TRUE(speaker->Playing().empty());
}

// A phrase whose sound file is missing never plays and is forgotten once its
// load has failed; when the sound system frees its sources (sound switched
// off, a new level) the brain lets go of what it held.
TEST_F(SpeakerBrainTest, MissingSoundsAndFreedSourcesAreLetGo) {
  LoaderThread loader;
  At(10.0f);
  Say("GONE");
  ASSERT_EQ(speaker->Playing().size(), 1u);
  WaitForLoads();
  if (HasFatalFailure()) return;
  speaker->Update();
  EXPECT_TRUE(speaker->Playing().empty()) << "a failed load is not waited for for ever";

  At(20.0f);
  Say("HEY");
  ASSERT_EQ(speaker->Playing().size(), 1u);
  WaitForLoads();
  if (HasFatalFailure()) return;
  FreeSoundSources();
  speaker->StopSpeaking();
  speaker->Update();
  EXPECT_TRUE(speaker->Playing().empty());
}

}  // namespace
}  // namespace soundtest
