// What the frames reach of the layers above the renderer: the game object's
// and the weapons' draws, the interface and menu layer of the 2D pass, the
// older menu's sprite table, the camera the player controller places, the
// frame's saves and loads, and the game worker. The application binds them at
// start-up; an unbound entry draws, reads and runs nothing.
#pragma once

#include <cstdint>

struct FrameHooks {
  // --- the game object and the weapons ---
  void (*drawGame)(float frameTime) = nullptr;      // the shader frame's game draw
  void (*drawEntities)(float frameTime) = nullptr;  // the entities of a world pass
  void (*updateActiveItemMode)() = nullptr;         // once a frame in play
  void (*drawProjectileModels)() = nullptr;
  void (*updateProjectiles)() = nullptr;
  // The impact models of the projectile hits: drawn (and aged) by every world
  // draw in the ordinary render mode.
  void (*drawImpactModels)() = nullptr;
  const int32_t* activeItemKind = nullptr;  // the hero's active item (804, 800: screen images)
  const uint8_t* pauseFlags = nullptr;      // the "pause" command's game step, mouse camera, physics
  // Copies eye, target and up into CameraState and builds FrameViewMatrix.
  void (*applyCamera)(const float eye[3], const float target[3], const float up[3]) = nullptr;

  // --- the interface and the menus ---
  const uint8_t* mapScreenState = nullptr;  // 0 the in-game interface, 1 the map screen
  const float* menuCursorOffset = nullptr;  // two floats
  // The 2D layer's interface: the in-game interface or the map screen, the
  // HUD messages and the menu frame.
  void (*drawInterfaceLayer)() = nullptr;
  // The aim colour reset and the hit direction markers of the cursor layer.
  void (*drawAimMarkers)() = nullptr;
  void (*setMenuSprite)(int slot, int page, int left, int top, int width, int height) = nullptr;
  void (*setGlyphRect)(int slot, int left, int top, int right, int bottom) = nullptr;
  // An entry of the older menu's sprite table: its texture page and its
  // rectangle (x, y, width, height); false outside the table.
  bool (*legacySprite)(int id, int32_t* page, int32_t rect[4]) = nullptr;
  // The menu's save folder (ends with a separator; empty without one).
  const char* (*menuSaveFolder)() = nullptr;

  // --- the frame's saves and loads ---
  bool (*checkAutosave)() = nullptr;  // true when the save was taken
  void (*runLoads)() = nullptr;       // the menu's pending load, then the quick load

  // --- the game worker ---
  // The game step of the main pass: posted to the worker (or run at once)
  // by begin, which gives the handle the waits and end take.
  void* (*beginGameStep)() = nullptr;
  void (*waitGameStepCull)(void* step) = nullptr;
  void (*waitGameStepDone)(void* step) = nullptr;
  void (*endGameStep)(void* step) = nullptr;
  // Posts the sync command and waits until the worker is done with it.
  void (*syncWorker)() = nullptr;
  // Posts the sound listener's command without waiting.
  void (*postSoundListener)() = nullptr;
};

void SetFrameHooks(const FrameHooks& hooks);
const FrameHooks& GetFrameHooks();
// The map screen state (0 while unbound: the in-game interface).
uint8_t FrameMapScreenState();

// The game step of one main pass (see beginGameStep): the waits return at
// once when no worker is bound; the end waits for the step.
class FrameGameStep {
 public:
  FrameGameStep();
  ~FrameGameStep();
  FrameGameStep(const FrameGameStep&) = delete;
  FrameGameStep& operator=(const FrameGameStep&) = delete;
  void WaitCull();
  void WaitDone();

 private:
  void* m_step = nullptr;
};
