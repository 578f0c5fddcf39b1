#include "core/ServiceBindings.h"

#include "LUA/Control/GameMgr.h"
#include "LUA/SIManager.h"
#include "PhysX/PhysicsConsoleCommands.h"
#include "core/Console.h"
#include "core/DebugQueues.h"
#include "core/Profiler.h"
#include "core/Volumes.h"
#include "render/DebugQueuesDraw.h"
#include "PhysX/DebugDraw.h"
#include "render/EffectSets.h"
#include "render/FixedCamera.h"
#include "render/HdrGlow.h"
#include "persons/PersonControl.h"
#include "sound/SoundSources.h"

namespace {

// The texts go to the widget manager's screen-text queue (dropped while there
// is no widget manager), the bars to the debug drawer's screen rectangles.
class ScreenProfilerOutput : public ProfilerOutput {
 public:
  void AddScreenText(int font, float x, float y, const std::string& text, DWORD colour, int size) override {
    if (ScripInterfaceManager* manager = GetWidgetManager())
      manager->AddScreenTextAt(font, x, y, text, colour, static_cast<uint8_t>(size));
  }
  void AddScreenRect(float x1, float y1, float x2, float y2, DWORD colour) override {
    GetDebugDraw()->AddRect(x1, y1, x2, y2, colour);
  }
};

}  // namespace

void BindCoreServices() {
  static ScreenProfilerOutput profilerOutput;
  SetDefaultProfilerOutput(&profilerOutput);
  SetDefaultDebugQueueRenderer(GetDeviceDebugQueueRenderer());

  Console::BindCommand("reloadfx", ReloadEffects);
  Console::BindCommand("clear_snd_cashe", clear_snd_cashe);
  Console::BindCommand("get_snd_stats", get_snd_stats);
  Console::BindCommand("nx_vis", ConsoleCmdNxVis);
  Console::BindCommand("nx_tm", ConsoleCmdNxTm);
  Console::BindCommand("nx_act", ConsoleCmdNxAct);
  Console::BindCommand("nx_actHW", ConsoleCmdNxActHW);
  Console::BindCommand("nx_cr", ConsoleCmdNxCr);
  Console::BindCommand("nx_stats", ConsoleCmdNxStats);
  Console::BindCommand("nx_trace_contacts", ConsoleCmdNxTraceContacts);
  Console::BindCommand("nx_disable_raycast", ConsoleCmdNxDisableRaycast);
  Console::BindCommand("abreload", ConsoleCmdAbreload);
  Console::BindCommand("pause", ConsoleCmdPause);
  Console::BindCommand("set_element_pos", ConsoleCmdSetElementPos);
  // A key typed into the console puts the free camera at the eye; a line run
  // may have changed the HDR settings.
  Console::SetTypingHook(CopyEyeToFreeCamera);
  Console::SetLineDoneHook(ReloadHdrAdaptation);
  Console::SetAddToolHook(AddToolToActiveList);
  SetVolumeArcHook(DebugDrawArc);
}
