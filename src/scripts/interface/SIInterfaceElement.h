// The base of every widget of the script-driven interface: a named node of a
// retained tree with a rectangle placed by its metrics mode, a colour with
// fading, flashing and colour interpolation, a render queue that orders it
// among its siblings, an optional render target and an event callback.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RenderTargetTextureRecord;
using RenderTargetRecord = RenderTargetTextureRecord;

enum MetricsMode : int32_t { kMetricsRelative = 0, kMetricsAbsolute = 1, kMetricsInherited = 2, kMetricsClipByParent = 3 };

// Type codes of the widget classes.
enum SIElementType : int32_t {
  kSIPlain = 0,
  kSIStaticImage = 1,
  kSIImageSet = 2,
  kSIElementPanel = 3,
  kSIDigitCounter = 4,
  kSICameraRender = 5,
  kSIButton = 6,
  kSIStaticText = 7,
  kSIListBox = 8,
  kSITextEdit = 9,
  kSISwitcher = 10,
  kSIBar = 11,
  kSICheck = 12,
};

// Codes passed to an element's event callback.
enum SIEventCode : int32_t {
  kSIEventClicked = 1,
  kSIEventClickEnded = 3,
  kSIEventDoubleClick = 4,
  kSIEventEnter = 10,
  kSIEventLeave = 11,
  kSIEventCallbackSet = 12,
  kSIEventTextChanged = 20,
  kSIEventInputStarted = 21,
  kSIEventInputEnded = 22,
  kSIEventBarReleased = 30,
  kSIEventBarGrabbed = 31,
  kSIEventBarUp = 32,
  kSIEventBarDown = 33,
  kSIEventBarDragged = 34,
  kSIEventSwitched = 40,
  kSIEventChecked = 50,
};

// Alpha, red, green, blue, each 0..255.
struct SIColor {
  float a = 255.0f, r = 255.0f, g = 255.0f, b = 255.0f;
  // Packed ARGB: each component truncated, its low 8 bits taken.
  uint32_t Packed() const;
};

struct SIRect {
  float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
};

class SIInterfaceElement;
// Set on the thread that reads a widget save file: widgets the reader frees
// then touch nothing beyond themselves (their links may be half read).
extern thread_local bool WidgetsBeingRead;
using SIEventCallback = void (*)(SIInterfaceElement* element, int code);

// Makes a render-target record current for drawing (saving the bound render
// target 0) or ends that; both do nothing for a null record or when the
// record is already in the wanted state.
void ActivateRenderTarget(RenderTargetRecord* record);
void DeactivateRenderTarget(RenderTargetRecord* record);
// The switch the render passes make before each entry: leaves `current` for
// `next` when they differ.
void SwitchRenderTarget(RenderTargetRecord*& current, RenderTargetRecord* next);

class SIInterfaceElement {
 public:
  SIInterfaceElement(int32_t type, const std::string& name, SIInterfaceElement* parent);
  // The reader of saved widgets fills the fields afterwards.
  SIInterfaceElement();
  // Removes itself from its parent, destroys its children and unregisters.
  virtual ~SIInterfaceElement();
  SIInterfaceElement(const SIInterfaceElement&) = delete;
  SIInterfaceElement& operator=(const SIInterfaceElement&) = delete;

  virtual void SetVisible(bool visible) { this->visible = visible; }
  virtual void FadeIn(float seconds);
  virtual void FadeOut(float seconds);
  virtual SIColor GetColor() const { return color; }
  virtual void SetColor(const SIColor& c) { color = c; }
  virtual float GetAlpha() const { return color.a; }
  virtual void SetAlpha(float a) { color.a = a; }
  virtual void SetRect(float x1, float y1, float x2, float y2);
  virtual void SetMetricsMode(int mode) { metricsMode = mode; }
  // The low 8 bits; above 32 becomes 32 (never drawn).
  virtual void SetRenderQueue(int queue);
  virtual void UpdateAbsoluteRect();
  virtual void UpdateFade(float dt);
  virtual void Draw(float dt) = 0;
  virtual void DrawChildren(float dt);
  virtual void SetRenderTarget(RenderTargetRecord* record) { renderTarget = record; }
  virtual bool IsMouseOver() const;
  virtual void LoadFromXml(const std::string& path, bool suffixChildNames) {}

  void SetSizeMode(int mode);
  void StartColorLerp(const SIColor& target, float rate);
  void GetCenter(float* x, float* y) const;
  void SetCenter(float x, float y);
  void SetAcceptsInput(bool accepts) { acceptsInput = accepts; }
  // Stores the callback and calls it at once with kSIEventCallbackSet.
  void SetEventCallback(SIEventCallback callback);
  void SetParent(SIInterfaceElement* newParent);
  void AddChild(SIInterfaceElement* child);
  void RemoveChild(SIInterfaceElement* child);
  SIInterfaceElement* FindChild(const std::string& childName) const;
  void StoreChildNames();
  void RelinkChildren();
  void RelinkRenderTarget();

  // Shared steps of the Draw of images and texts. The flashing test answers
  // whether the element shows in this frame.
  bool FlashingShows(float dt);
  // One colour-interpolation step; with `loop` the colours swap at the end.
  void StepColorLerp(float dt, bool loop);

  std::vector<SIInterfaceElement*> children;
  std::vector<std::string> childNames;
  std::string name;
  int32_t type = kSIPlain;
  uint8_t zOrder = 0;
  uint8_t blendType = 0;
  uint8_t alphaTest = 0;
  SIColor color;
  bool visible = true;
  int32_t metricsMode = kMetricsRelative;
  int32_t sizeMode = 0;
  bool acceptsInput = true;
  SIRect storedRect;
  SIRect rect;
  SIRect absRect;
  uint8_t renderQueue = 0;
  float rotation = 0.0f;
  bool flashing = false;
  float flashingTTL = 0.0f;
  float flashingTimer = 0.0f;
  bool colorLerpActive = false;
  SIColor colorLerpFrom;
  SIColor colorLerpTo;
  float colorLerpRate = 0.0f;
  float colorLerpT = 0.0f;
  float scrollSpeedX = 0.0f, scrollSpeedY = 0.0f;
  float scrollOffsetX = 0.0f, scrollOffsetY = 0.0f;
  float scrollInterval = 0.0f;
  float scrollTimer = 0.0f;
  bool onTop = false;
  SIInterfaceElement* parent = nullptr;
  SIEventCallback eventCallback = nullptr;
  RenderTargetRecord* renderTarget = nullptr;
  std::string renderTargetModel;
  int32_t renderTargetIndex = -1;
  bool fadeActive = false;
  int32_t fadeDirection = 0;  // 0 in, 1 out
  float fadeElapsed = 0.0f;
  float fadeDuration = 1.0f;
};
