// The front-end menu on a widget manager of its own on the null device: a
// rebuild of every menu element followed by a page change (what a return to
// the menu costs), and the first draw of the main page of a freshly built
// menu (its plate and button textures loaded by that draw). Goal: under
// 50 ms a page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "../tests/support/GameDir.h"
#include "../tests/support/NullTestDevice.h"
#include "../tests/support/TestFiles.h"
#include "../tests/support/TextureFiles.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "device/RenderDevice.h"
#include "game/Menu.h"
#include "scripts/interface/SIManager.h"

namespace {

// The order matters: a name's index sets both its place on the screen and its caption number in
// WriteMenuBenchFiles. The 30 names take captions 100 to 129, so a longer list also needs a longer
// caption loop there.
const char* const kMenuBenchButtons[] = {
    "start_game", "profile", "settings", "exit", "settings_back", "profiles_back", "profiles_delete",
    "profiles_create", "profiles_select", "profiles_delete_ok", "profiles_delete_cancel", "profiles_create_ok",
    "profiles_create_cancel", "profiles_select_ok", "profiles_select_cancel", "start_game_back", "start_game_start",
    "start_game_next", "start_game_previous", "player_exist_ok", "forward", "backward", "left", "right", "jump",
    "use", "save_load", "saves_save", "saves_load", "saves_back"};

// Writes the textures, element descriptions and text tables into the given folder. The
// descriptions refer to the other files by path and to captions by number, so a renamed file or
// renumbered caption has to change on both sides.
void WriteMenuBenchFiles(const testfiles::GameDir& folder) {
  const std::string plate = texfiles::SolidArgbDds(256, 256, 0xFF336699u);
  for (const char* name :
       {"main_menu_back", "start_game_back", "player", "defeat", "settings_back", "profiles_back"})
    folder.Write(std::string("textures/interface/") + name + ".dds", plate);
  // The descriptions below share this one 64 x 64 texture; their coordinate rectangles, such as 0
  // 0 32 32 and 32 0 64 32, stay inside it.
  folder.Write("textures/interface/buttons.dds", texfiles::SolidArgbDds(64, 64, 0xFF996633u));
  int row = 0;
  for (const char* role : kMenuBenchButtons) {
    // Fourteen buttons to a column, so that they all fit in 1024 x 768. Row 17, start_game_next,
    // gets x = 100 + 300 * 1 = 400 and y = 10 + 50 * 3 = 160, hence the rectangle 400 160 600 200
    // and caption 117.
    const int y = 10 + 50 * (row % 14), x = 100 + 300 * (row / 14);
    folder.Write(std::string("scripts/interface/button_") + role + ".xml",
                 "<button texture_name=\"textures/interface/buttons.dds\" active_sprite_texture_coord=\"0 0 32 32\" "
                 "unactive_sprite_texture_coord=\"32 0 64 32\" position=\"" +
                     std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 200) + " " +
                     std::to_string(y + 40) + "\" text_index=\"" + std::to_string(100 + row) + "\"/>");
    ++row;
  }
  // Positions are in units of the 1024 x 768 screen: 102.4 and 76.8 are a tenth of its width and
  // height.
  const char* parts[][2] = {
      {"arrow", "0 0 102.4 76.8"}, {"arrow_next", "921.6 0 1024 76.8"}, {"roll", "102.4 0 204.8 768"}};
  for (const auto& part : parts)
    folder.Write(std::string("scripts/interface/") + part[0] + ".xml",
                 "<b texture_name=\"textures/interface/buttons.dds\" unactive_sprite_texture_coord=\"0 0 32 32\" "
                 "position=\"" + std::string(part[1]) + "\"/>");
  // Each bar names the three part files written just above, and takes caption 150 from the system
  // text.
  for (const char* role : {"sound_effects", "sound_music", "mouse_speed"})
    folder.Write(std::string("scripts/interface/bar_") + role + ".xml",
                 "<bar buttonPrevious=\"scripts/interface/arrow.xml\" buttonNext=\"scripts/interface/arrow_next.xml\" "
                 "roll_button=\"scripts/interface/roll.xml\" position=\"0.5 0.5 0.9 0.53\" text_index=\"150\"/>");
  for (const char* role : {"cameraAutoTracking", "Plaincamera", "sound_mute", "Mirror", "Inking", "fur"})
    folder.Write(std::string("scripts/interface/check_") + role + ".xml",
                 "<check texture_name=\"textures/interface/buttons.dds\" position=\"0 0 200 40\" "
                 "texture_check=\"textures/interface/buttons.dds\" check_sprite_coord=\"0 0 32 32\" "
                 "uncheck_sprite_coord=\"32 0 64 32\" text=\"160 txt/system.txt\"/>");
  folder.Write("scripts/interface/textEdit_name.xml",
               "<edit texture_name=\"textures/interface/buttons.dds\" texture_coord=\"0 0 32 32\" "
               "position=\"0.3 0.45 0.7 0.5\"/>");
  folder.Write("scripts/interface/text_click_key.xml",
               "<text text_file=\"txt/system.txt\" text_line_num=\"170\" position=\"300 600 700 640\"/>");
  std::u16string system = u"16 Restart\n23 Delete\n26 Select\n35 Player\n150 Volume\n160 Check\n170 Key\n218 -\n";
  for (int n = 100; n < 130; ++n) {
    // Plain ASCII, so widening it character by character below gives correct UTF-16.
    const std::string line = std::to_string(n) + " Caption\n";
    system += std::u16string(line.begin(), line.end());
  }
  folder.Write("txt/system.txt", testfiles::Utf16(system));
  folder.Write("txt/key_tokens.txt", testfiles::Utf16(u"17 W\n30 A\n31 S\n32 D\n57 Space\n18 E\n"));
}

// The game folder, the null device and a widget manager for one benchmark.
struct MenuBenchWorld {
  testfiles::GameDir folder;  // the current directory while it lives
  NullTestDevice null;
  bool ok = false;
  // Sets the screen size and opens the device before anything is written. If the device fails to
  // open, ok stays false and the caller must skip its run.
  MenuBenchWorld() {
    ScreenWidth = 1024;
    ScreenHeight = 768;
    if (null.Open(NullTestDevice::Params(1024, 768)) != D3D_OK) return;
    RenderDevice.device = null.device;
    WriteMenuBenchFiles(folder);
    ProfileNames.insert(u"Bench");
    ok = true;
  }
  // The body runs before the members are destroyed, so the menu goes while the device and folder
  // still exist, and the global device pointer is cleared before its device goes.
  ~MenuBenchWorld() {
    DestroyMenuManagerForTests();
    ProfileNames.clear();
    RenderDevice.device = nullptr;
  }
};

// Only reports the goal; nothing compares the measured time with it. The counter is set on every
// run, before the early return. Printed labels are matched as substrings, so a label contained in
// an earlier one would not be printed.
void ReportGoal(benchmark::State& state, const char* what) {
  state.counters["goal_ms"] = 50.0;
  // Once per benchmark, not once per run of its iteration estimate.
  static std::string printed;
  if (printed.find(what) != std::string::npos) return;
  printed += what;
  std::printf("%s: goal under 50 ms a page\n", what);
}

// The widget manager is made before the menu and deleted after it. Setup and teardown stay outside
// the timed loop.
void BM_MenuRebuildAndPage(benchmark::State& state) {
  MenuBenchWorld world;
  if (!world.ok) {
    state.SkipWithError("no null device");
    return;
  }
  auto* manager = new ScripInterfaceManager();
  MenuManager* menu = GetMenuManager();
  // A current player: every rebuild deletes and makes its elements again.
  menu->playerName = "Bench";
  menu->profileFolder = "Profile/Bench/";
  for (auto _ : state) {
    menu->Build();
    // Set again after each Build, so that ShowMainPage starts from the same folder in every pass.
    menu->profileFolder = "Profile/Bench/";
    menu->ShowMainPage();
    benchmark::DoNotOptimize(menu->pageId);
  }
  DestroyMenuManagerForTests();
  delete manager;
  ReportGoal(state, "menu rebuild and page change");
}
BENCHMARK(BM_MenuRebuildAndPage)->Unit(benchmark::kMillisecond);

// Times only the Render call. Each pass makes a new manager and menu with the timer paused, so
// every draw is a first one.
void BM_MenuFirstMainPageDraw(benchmark::State& state) {
  MenuBenchWorld world;
  if (!world.ok) {
    state.SkipWithError("no null device");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto* manager = new ScripInterfaceManager();
    MenuManager* menu = GetMenuManager();
    menu->playerName = "Bench";
    menu->ShowMainPage();
    state.ResumeTiming();
    manager->Render(1.0f / 60.0f);
    state.PauseTiming();
    DestroyMenuManagerForTests();
    delete manager;
    // The timer must be running again when the pass ends, because the next pass begins by pausing
    // it.
    state.ResumeTiming();
  }
  ReportGoal(state, "first draw of the main page");
}
BENCHMARK(BM_MenuFirstMainPageDraw)->Unit(benchmark::kMillisecond);

}  // namespace
