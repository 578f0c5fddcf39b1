// The graphics settings dialog driven through the dialog layer: its lists,
// texts and capability rules, what OK, Cancel, the trackbars and the
// benchmark button store, and the settings of controls the template lacks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "DialogTestSupport.h"
#include "core/Config.h"
#include "core/DeviceSetup.h"
#include "app/InitApp.h"
#include "app/SettingsDialogProc.h"
#include "platform/win32/dialogs_internal.h"
#include "platform/d3d9/d3d9_testing.h"
#include "device/RenderDevice.h"
#include "device/SettingsDialogRender.h"
#include "world/LevelMapFile.h"
#include "world/TriggerActions.h"

namespace {

using dialogtest::Env;
using dialogtest::Hook;
using dialogtest::ItemText;

// Sets the configuration globals and a null adapter to known values for each test. A test may
// change the adapter or the settings first and then call Show, which runs the real dialog on them.
class SettingsDialogTest : public ::testing::Test {
 protected:
  // Some tests call this and TearDown by hand to run several dialogs in one test, so it must bring
  // back all the state that those cases change.
  void SetUp() override {
    setenv("ENGINE_RENDERER", "null", 1);
    adapter = d3d9::DefaultNullAdapter();
    ResetConfigDefaults();
    SettingsDialogCancelled = 0;
    ShadowCapabilityFlag = 1;
    ShadowMapSize = 256.0f;
    BenchmarkState = 0;
  }
  void TearDown() override {
    // The list holds plain pointers, so its modes are deleted one by one before it is cleared.
    // Clearing also lets TearDown run twice without deleting a mode again.
    for (AdapterMode* m : AdapterModeList) delete m;
    AdapterModeList.clear();
    SafeRelease(RenderDevice.d3d);
    unsetenv("ENGINE_RENDERER");
  }
  // Makes the Direct3D object, the mode list and the caps as the set-up does,
  // then shows the dialog; hook actions run on its first frame.
  int Show(const std::function<void(HWND)>& actions, const char* answer = "confirm") {
    // The adapter description has to be in place before the Direct3D object is created, because
    // the mode list and the caps below are read through that object.
    d3d9::SetNullAdapter(adapter);
    RenderDevice.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    EXPECT_NE(RenderDevice.d3d, nullptr);
    BuildAdapterModeList();
    RenderDevice.d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &DeviceCaps);
    Env env("ENGINE_DIALOGS", answer);
    shown = 0;
    Hook hook([&](HWND d, int) {
      ++shown;
      if (actions) actions(d);
      // False lets the headless answer follow after the first frame, so the actions run once. An
      // action that clicks a button itself ends the dialog before that.
      return false;
    });
    return RunSettingsDialog(nullptr);
  }
  d3d9::AdapterDesc adapter;
  int shown = 0;
};

// Builds a text table whose entries name their own number, so each control's text shows which
// entry it was given.
TEST_F(SettingsDialogTest, ListsFollowTheAdapterTheSettingsAndTheTextTable) {
  dialogtest::GameFolder game;
  std::u16string table;
  for (int i = 0; i <= 43; ++i) {
    // Numbers below 10 get a leading zero in the text, so entry 3 reads "3 text03". These lines
    // are plain ASCII and can be widened character by character.
    const std::string line = std::to_string(i) + " text" + (i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    table += std::u16string(line.begin(), line.end());
  }
  // The quality names contain Polish letters, which checks that the UTF-16 table comes out of the
  // combo box as correct UTF-8.
  table += u"100 Najwyższa\r\n101 Wysoka\r\n102 Średnia\r\n103 Niska\r\n";
  ASSERT_TRUE(testfiles::WriteFile(game / "txt/init.txt", dialogtest::Utf16(table)));
  // Start values other than 0, so a list that ignored its setting and selected the first item
  // would be noticed.
  GraphicsQuality = 2;
  ResolutionIndex = 1;
  RefreshRateIndex = 3;
  Show([&](HWND d) {
    // Texts: 1089 ends with entry 43, the first -1 label gets entry 3.
    EXPECT_EQ(dialogtest::ControlText(d, 1081), "text01");
    EXPECT_EQ(dialogtest::ControlText(d, 1046), "text00");
    EXPECT_EQ(dialogtest::ControlText(d, -1), "text03");
    EXPECT_EQ(dialogtest::ControlText(d, 1089), "text43");
    EXPECT_EQ(dialogtest::ControlText(d, 1080), "text34");
    // Graphics quality from entries 100 to 103.
    ASSERT_EQ(SendDlgItemMessageA(d, 1035, CB_GETCOUNT, 0, 0), 4);
    // Item 2 comes from entry 102, that is 100 plus the quality.
    EXPECT_EQ(ItemText(d, 1035, 2), "Średnia");
    EXPECT_EQ(SendDlgItemMessageA(d, 1035, CB_GETCURSEL, 0, 0), 2);
    // Modes of at least 1024 x 768, one per size, as "%dx%d".
    ASSERT_EQ(SendDlgItemMessageA(d, 1031, CB_GETCOUNT, 0, 0), static_cast<LRESULT>(AdapterModeList.size()));
    // The selection of item 1 below means something only if there are at least two modes.
    ASSERT_GE(AdapterModeList.size(), 2u);
    for (size_t i = 0; i < AdapterModeList.size(); ++i)
      EXPECT_EQ(ItemText(d, 1031, static_cast<int>(i)),
                std::to_string(AdapterModeList[i]->width) + "x" + std::to_string(AdapterModeList[i]->height));
    EXPECT_EQ(SendDlgItemMessageA(d, 1031, CB_GETCURSEL, 0, 0), 1);
    // The adapter takes 2, 4 and 8 samples.
    ASSERT_EQ(SendDlgItemMessageA(d, 1044, CB_GETCOUNT, 0, 0), 4);
    // Item 0 stands for no antialiasing, so three supported sample counts give four items.
    EXPECT_EQ(ItemText(d, 1044, 0), "none");
    EXPECT_EQ(ItemText(d, 1044, 1), "2 samples");
    EXPECT_EQ(ItemText(d, 1044, 3), "8 samples");
    EXPECT_EQ(ItemText(d, 1066, 3), "85");
    EXPECT_EQ(SendDlgItemMessageA(d, 1066, CB_GETCURSEL, 0, 0), 3);
    // The benchmark list is filled although both it and its button are hidden in this template.
    EXPECT_EQ(SendDlgItemMessageA(d, 1077, CB_GETCOUNT, 0, 0), 3);
    EXPECT_FALSE(IsDlgItemVisible(d, 1077));
    EXPECT_FALSE(IsDlgItemVisible(d, 1046));
    // Gamma's trackbar got its range and position.
    EXPECT_EQ(SendDlgItemMessageA(d, 1045, TBM_GETRANGEMAX, 0, 0), 100);
  });
  EXPECT_EQ(shown, 1);
}

// Changes one setting of each kind through user actions, and checks inside the hook which of them
// are stored before OK is pressed.
TEST_F(SettingsDialogTest, SelectionsTicksAndTrackbarGoIntoTheSettings) {
  Windowed = 1;
  SoundOn = 1;
  Show([](HWND d) {
    EXPECT_TRUE(DialogSelectItem(d, 1031, 2));
    EXPECT_TRUE(DialogSelectItem(d, 1033, 1));
    EXPECT_TRUE(DialogSelectItem(d, 1038, 2));
    EXPECT_TRUE(DialogSelectItem(d, 1066, 5));
    // Both boxes start ticked from Windowed and SoundOn, so clearing them is a real change that OK
    // has to store as 0.
    EXPECT_TRUE(DialogSetCheck(d, 1080, false));
    EXPECT_TRUE(DialogSetCheck(d, 1051, false));
    EXPECT_TRUE(DialogMoveTrackbar(d, 1045, 37));
    // Combo boxes and trackbars store at once; check boxes wait for OK.
    EXPECT_EQ(ResolutionIndex, 2);
    EXPECT_EQ(Gamma, 37);
    EXPECT_EQ(Windowed, 1);
    EXPECT_TRUE(DialogClickButton(d, 1));
  });
  EXPECT_EQ(ResolutionIndex, 2);
  EXPECT_EQ(TextureFiltering, 1);
  EXPECT_EQ(TextureQuality, 2);
  EXPECT_EQ(RefreshRateIndex, 5);
  EXPECT_EQ(Windowed, 0);
  EXPECT_EQ(SoundOn, 0);
  EXPECT_EQ(Gamma, 37);
  EXPECT_EQ(SettingsDialogCancelled, 0);
}

// Picking quality 0 raises the antialiasing to 3 and picking quality 1 sets it to 0. In the last
// case quality 1 was already set, and the antialiasing keeps its 2.
TEST_F(SettingsDialogTest, GraphicsQualityPicksTheAntialiasing) {
  const struct {
    int32_t quality;
    int32_t antialiasing;
    int choose;
    int32_t expected;
  } cases[] = {{2, 0, 0, 3}, {0, 3, 1, 0}, {1, 2, 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choose);
    // Each case shows a dialog of its own, so the Direct3D object and the mode list are made anew
    // and released again within the loop.
    SetUp();
    GraphicsQuality = c.quality;
    AntialiasingIndex = c.antialiasing;
    Show([&](HWND d) {
      EXPECT_TRUE(DialogSelectItem(d, 1035, c.choose));
      // The antialiasing list must follow at once, not only the stored setting, or OK would leave
      // the user with a list that showed something else.
      EXPECT_EQ(SendDlgItemMessageA(d, 1044, CB_GETCURSEL, 0, 0), c.expected);
    });
    EXPECT_EQ(GraphicsQuality, c.choose);
    EXPECT_EQ(AntialiasingIndex, c.expected);
    TearDown();
  }
}

// The first group of settings has no control in the template and must come through OK unchanged.
// The second group is forced to fixed values by OK whatever it held before, so it starts with
// different ones.
TEST_F(SettingsDialogTest, OkLeavesTheSettingsOfMissingControlsAlone) {
  // Settings whose controls the template lacks.
  Mirrors = 0;
  CharacterShadows = 0;
  DetailTexture = 0;
  SelfShadowing = 0;
  TextureCompression = 0;
  SoftShadows = 0;
  ObjectShadows = 1;
  ParallaxMapping = 0;
  NewRendererSwitch = 1;
  NPatchRefinement = 5;
  ShadowQuality = 3;
  // Differs from the 256 of SetUp and matches shadow quality 3, so a size worked out again from
  // another quality would show.
  ShadowMapSize = 512.0f;
  CameraPathActive = 1;
  FixedFrameCameraPathOneShot = 1;
  CameraPaths[0].playbackTime = 12.0f;
  // Fixed by OK.
  Color32Bit = 0;
  ScenePostprocessing = 0;
  UseFrameCounter = 0;
  HdrEffects = 2;
  SoundNotMuted = 1;
  MusicOn = 0;
  Show([](HWND d) {
    EXPECT_TRUE(DialogMoveTrackbar(d, 1045, 20));  // any notification reads the trackbars
    EXPECT_TRUE(DialogClickButton(d, 1));
  });
  EXPECT_EQ(Mirrors, 0);
  EXPECT_EQ(CharacterShadows, 0);
  EXPECT_EQ(DetailTexture, 0);
  EXPECT_EQ(SelfShadowing, 0);
  EXPECT_EQ(TextureCompression, 0);  // 1035 is a combo box here
  EXPECT_EQ(SoftShadows, 0);
  EXPECT_EQ(ObjectShadows, 1);
  EXPECT_EQ(ParallaxMapping, 0);
  EXPECT_EQ(NewRendererSwitch, 1);
  EXPECT_EQ(NPatchRefinement, 5);
  EXPECT_EQ(ShadowQuality, 3);
  EXPECT_EQ(ShadowMapSize, 512.0f);
  EXPECT_EQ(CameraPathActive.load(), 1);
  EXPECT_EQ(Gamma, 20);
  EXPECT_EQ(Color32Bit, 1);
  EXPECT_EQ(ScenePostprocessing, 1);
  EXPECT_EQ(UseFrameCounter, 1);
  // Not set by this test: the default adapter has pixel shaders, and OK leaves both bump mapping
  // settings on.
  EXPECT_EQ(BumpMapping, 1);
  EXPECT_EQ(LevelBumpMapping, 1);
  // OK does not merely keep a non-zero value here; 2 is replaced by 1.
  EXPECT_EQ(HdrEffects, 1);
  EXPECT_EQ(MusicOn, 1);
  // OK rewinds the first camera path from 12 to 0 and clears the one-shot switch, yet the path
  // stays active.
  EXPECT_EQ(CameraPaths[0].playbackTime, 0.0f);
  EXPECT_EQ(FixedFrameCameraPathOneShot, 0);
  // SetUp does not reset this flag, so it is cleared here for the tests that follow.
  CameraPathActive = 0;
}

// Cancel is no full undo: it raises the flag and drops the check boxes, but what lists and
// trackbars have already written stays.
TEST_F(SettingsDialogTest, CancelSetsTheFlagAndStoresNoCheckBox) {
  Windowed = 1;
  Gamma = 50;
  Show([](HWND d) {
    EXPECT_TRUE(DialogSetCheck(d, 1080, false));
    EXPECT_TRUE(DialogMoveTrackbar(d, 1045, 10));
    EXPECT_TRUE(DialogSelectItem(d, 1031, 1));
    // In this template the cancel button has the id 1076, not IDCANCEL.
    EXPECT_TRUE(DialogClickButton(d, 1076));
  });
  EXPECT_EQ(SettingsDialogCancelled, 1);
  EXPECT_EQ(Windowed, 1);
  EXPECT_EQ(Gamma, 10);  // trackbars and lists store at once
  EXPECT_EQ(ResolutionIndex, 1);
  EXPECT_EQ(BenchmarkState.load(), 0);
}

TEST_F(SettingsDialogTest, HeadlessAnswers) {
  Windowed = 1;
  // The return value is 1 for cancel and confirm alike; only SettingsDialogCancelled tells the two
  // apart.
  EXPECT_EQ(Show(nullptr, "cancel"), 1);
  EXPECT_EQ(SettingsDialogCancelled, 1);
  SettingsDialogCancelled = 0;
  // Releases the first dialog's Direct3D object and modes before Show makes new ones. Color32Bit
  // is changed after SetUp, which resets the configuration.
  TearDown();
  SetUp();
  Color32Bit = 0;
  EXPECT_EQ(Show(nullptr, "confirm"), 1);
  EXPECT_EQ(SettingsDialogCancelled, 0);
  EXPECT_EQ(Color32Bit, 1);
  EXPECT_EQ(Windowed, 1);
}

TEST_F(SettingsDialogTest, BenchmarkButtonStartsTheChosenBenchmark) {
  Windowed = 1;
  Color32Bit = 0;
  Show([](HWND d) {
    // The button and its list are hidden in this template; the procedure
    // still serves them.
    EXPECT_FALSE(DialogClickButton(d, 1046));
    SendDlgItemMessageA(d, 1077, CB_SETCURSEL, 2, 0);
    // The user action refuses a hidden button, so the click is passed straight to the procedure in
    // the form Windows would send it, with the id in the low word and BN_CLICKED in the high word.
    SettingsDialogProc(d, WM_COMMAND, MAKEWPARAM(1046, BN_CLICKED), 0);
  });
  // The state is the chosen item plus one, since 0 means that no benchmark runs: item 2 gives 3.
  EXPECT_EQ(BenchmarkState.load(), 3);
  EXPECT_EQ(Color32Bit, 1);  // everything OK does
  EXPECT_EQ(SettingsDialogCancelled, 0);
  BenchmarkState = 0;
}

TEST_F(SettingsDialogTest, CapabilityRules) {
  // One adapter limitation: caps changes the default adapter, look runs while the dialog is open
  // and may be null, and check examines the settings afterwards.
  struct Case {
    const char* name;
    std::function<void(D3DCAPS9&)> caps;
    std::function<void(HWND)> look;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"pixel shader 1.4",
       [](D3DCAPS9& c) { c.PixelShaderVersion = D3DPS_VERSION(1, 4); },
       [](HWND d) {
         // The template has no control 1068, and a count asked of a missing control is 0.
         EXPECT_EQ(SendDlgItemMessageA(d, 1068, CB_GETCOUNT, 0, 0), 0);  // no such list here
       },
       [] {
         EXPECT_EQ(PixelShadersAvailable, 1);
         EXPECT_EQ(BumpMapping, 1);
       }},
      {"no pixel shaders",
       [](D3DCAPS9& c) { c.PixelShaderVersion = 0; },
       nullptr,
       [] {
         EXPECT_EQ(PixelShadersAvailable, 0);
         EXPECT_EQ(BumpMapping, 0);
         EXPECT_EQ(LevelBumpMapping, 0);
       }},
      {"no hardware transform and lighting",
       [](D3DCAPS9& c) { c.DevCaps &= ~D3DDEVCAPS_HWTRANSFORMANDLIGHT; },
       nullptr,
       [] {
         // Without hardware transform and lighting both the shadow flag and the map detail switch,
         // each set to 1 beforehand, are turned off.
         EXPECT_EQ(ShadowCapabilityFlag, 0);
         EXPECT_EQ(MapDetailSwitch, 0);
       }},
      {"maximum anisotropy 16",
       [](D3DCAPS9& c) { c.MaxAnisotropy = 16; },
       nullptr,
       [] { EXPECT_EQ(AnisotropyLevel, 4); }},
      {"maximum anisotropy 3",
       [](D3DCAPS9& c) { c.MaxAnisotropy = 3; },
       nullptr,
       [] { EXPECT_EQ(AnisotropyLevel, 1); }},
      {"one texture stage",
       [](D3DCAPS9& c) { c.MaxSimultaneousTextures = 1; },
       nullptr,
       [] {
         // With a single texture stage, effects that need several textures at once are switched
         // off.
         EXPECT_EQ(SkyProjection, 0);
         EXPECT_EQ(ScenePostprocessing, 0);
       }},
      {"no pure device, no N-patches, no vertex shaders",
       [](D3DCAPS9& c) {
         // Three capabilities are removed together because each one governs a different switch, so
         // the results cannot hide one another.
         c.DevCaps &= ~(D3DDEVCAPS_PUREDEVICE | D3DDEVCAPS_NPATCHES);
         c.VertexShaderVersion = 0;
       },
       nullptr,
       [] {
         EXPECT_EQ(SettingsSwitch9, 0);
         EXPECT_EQ(NPatches, 0);
         EXPECT_EQ(VegetationAnimation, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Follows SetUp, which reloads the default adapter, so the limits of one case do not carry
    // over into the next.
    c.caps(adapter.caps);
    // 7 is higher than any expected level, so the dialog must lower it. The expected level is the
    // exponent of the largest power of two within the maximum: 16 is 2 to the 4th and gives 4,
    // while 3 lies between 2 and 4 and gives 1.
    AnisotropyLevel = 7;
    SkyProjection = 1;
    SettingsSwitch9 = 1;
    NPatches = 1;
    VegetationAnimation = 1;
    MapDetailSwitch = 1;
    // Confirming would overwrite some of these settings, bump mapping among them, and hide the
    // effect of the checks.
    Show(c.look, "cancel");  // Cancel keeps what the capability checks did
    EXPECT_EQ(SettingsDialogCancelled, 1);
    c.check();
    TearDown();
  }
}

// The check at the start turns bump mapping off, as the cancelled case above shows, but OK then
// sets both bump mapping switches to 1 without asking the adapter. PixelShadersAvailable keeps the
// true answer.
TEST_F(SettingsDialogTest, NoPixelShadersIsUndoneByOkForBumpMapping) {
  adapter.caps.PixelShaderVersion = 0;
  Show(nullptr, "confirm");
  EXPECT_EQ(PixelShadersAvailable, 0);
  EXPECT_EQ(BumpMapping, 1);
  EXPECT_EQ(LevelBumpMapping, 1);
}

// The size doubles with each step from 64, so quality 3 gives 64 * 8 = 512. A quality outside 0 to
// 3 gives 0 instead of the nearest size.
TEST(ShadowMapSize, FromTheShadowQuality) {
  EXPECT_EQ(ShadowMapSizeOf(0), 64.0f);
  EXPECT_EQ(ShadowMapSizeOf(1), 128.0f);
  EXPECT_EQ(ShadowMapSizeOf(2), 256.0f);
  EXPECT_EQ(ShadowMapSizeOf(3), 512.0f);
  EXPECT_EQ(ShadowMapSizeOf(4), 0.0f);
  EXPECT_EQ(ShadowMapSizeOf(-1), 0.0f);
}

}  // namespace

namespace {

// The settings dialog with the demo's texts (and with longer texts, as a
// translation has them): every label fits the room its control gives it at
// the dialog's size, drawn at no less than the smallest readable scale, and
// the title bar shows the dialog's title from its text table.
TEST_F(SettingsDialogTest, LabelsFitTheirFieldsAndTheTitleBarNamesTheDialog) {
  struct Case {
    const char* name;
    std::string table;  // UTF-8 lines "N text"
  } cases[] = {
      {"demo texts", testfiles::ReadFile(std::string(ENGINE_SOURCE_DIR) + "/demo/txt/init.txt")},
      {"long texts", "1 Konfiguracja grafiki\n2 Rozdzielczość\n3 Częstotliwość\n18 Korekcja gamma\n"
                     "20 Filtrowanie tekstur\n22 Jakość tekstur\n26 Konfiguracja dźwięku\n"
                     "27 Dźwięk włączony\n28 Akceleracja sprzętowa\n34 Tryb okienkowy\n"
                     "39 Włącz wideo\n43 Jakość grafiki\n"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogtest::GameFolder game;
    std::string bytes = c.table;
    // A table that starts with the byte 0xFF, the first of a little-endian UTF-16 mark, is written
    // as it is. That byte cannot occur in UTF-8, so anything else is taken as UTF-8 and converted.
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF) {
      // UTF-8 lines into the table's UTF-16 with line ends of CR LF.
      std::u16string wide;
      std::string line;
      // Runs one step past the end so that a last line without a line end is written too. If the
      // text does end with one, this adds an empty line to the table.
      for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
          wide += dialogs::Utf8ToUtf16(line.c_str()) + u"\r\n";
          line.clear();
        } else {
          line += bytes[i];
        }
      }
      bytes = dialogtest::Utf16(wide);
    }
    ASSERT_TRUE(testfiles::WriteFile(game / "txt/init.txt", bytes));
    std::vector<DialogLabelFit> fits;
    std::string caption, title;
    // Labels, caption and title are copied out while the dialog is open, because its window is
    // gone once Show returns.
    Show([&](HWND d) {
      fits = MeasureDialogLabels(d);
      caption = GetDialogCaption(d);
      title = dialogtest::ControlText(d, 1081);
    });
    // Without a shown dialog the list of labels would be empty, and the loop below would pass
    // without checking anything.
    ASSERT_EQ(shown, 1);
    EXPECT_FALSE(title.empty());
    // The title bar and control 1081 both take their text from the table, so they must agree.
    EXPECT_EQ(caption, title);
    ASSERT_GE(fits.size(), 10u);
    for (const DialogLabelFit& f : fits) {
      SCOPED_TRACE(f.text);
      // The width after scaling must fit the room, with half a unit allowed for rounding: a text
      // 120 wide at scale 0.75 needs a room of at least 89.5.
      EXPECT_LE(f.textWidth * f.scale, f.room + 0.5f) << "control " << f.id;
      // Stops a long text from passing merely by being shrunk until nobody can read it.
      EXPECT_GE(f.scale, dialogs::kMinLabelScale);
    }
  }
}

}  // namespace
