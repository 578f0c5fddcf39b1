// The widget manager: owns every widget of the script-driven interface by
// name, latches the mouse once per game update, draws the visible root
// widgets in 32 render queues once per frame (switching render targets for
// widgets drawn into textures) and draws the one-frame screen texts that
// engine code queued.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "core/EntityRegistries.h"
#include "scripts/interface/SIInterfaceElement.h"

class SoundSource;
class SIStaticText;
class SISprite;

// The mouse record of the widget layer.
struct MouseEvent {
  float posX = 0.0f;
  float posY = 0.0f;
  float wheelPos = 0.0f;
  int32_t wheelUp = 0;
  int32_t wheelDown = 0;
  bool b1Down = false, b1Up = false, b1Click = false, b1DoubleClick = false;
  float b1PressTime = 0.0f;
  bool b2Down = false, b2Up = false, b2Click = false;
  float b2PressTime = 0.0f;
  bool b3Down = false, b3Up = false, b3Click = false;
  float b3PressTime = 0.0f;
};
// The state of the latest Update (pixels) and of the update before.
extern MouseEvent MouseState;
extern MouseEvent PrevMouseState;
// MouseState with the position as fractions of the screen (what widgets read).
MouseEvent GetNormalisedMouseState();

// One queued screen text, drawn at the next render pass and freed.
struct ScreenTextRecord {
  uint8_t font = 0;
  std::u16string text;
  float y = 0.0f;
  float x = 0.0f;
  uint32_t colour = 0;
  uint8_t alphaRef = 0;
  bool boxed = false;
  float width = 0.0f;
  float height = 0.0f;
  bool centred = false;
};

// The input the mouse latch reads: cursor in pixels, wheel delta, the three
// button bytes (bit 7 down), the wall clock and the game time in seconds.
struct MouseLatchInput {
  float cursorX = 0.0f, cursorY = 0.0f;
  int32_t wheel = 0;
  uint8_t buttons[3] = {0, 0, 0};
  float wallClock = 0.0f;
  float gameTime = 0.0f;
  float screenWidth = 0.0f, screenHeight = 0.0f;
};
// One latch step on MouseState (PrevMouseState takes the old state first).
void LatchMouse(const MouseLatchInput& in);

class ScripInterfaceManager : public UpdatableEntity {
 public:
  ScripInterfaceManager();
  ~ScripInterfaceManager() override;

  // Deletion queue, then the mouse latch, then the step hooks; dt is not used.
  bool Update(float dt) override;
  // A function run at the end of every Update under the registry lock (code
  // that keeps widgets in step with the game); added once.
  void AddStepHook(void (*hook)());
  // Draws the widget layer (main thread, once per frame).
  void Render(float dt);

  // The lock every thread takes around the registries: the game step
  // (update, scripts) and the frame's drawing never overlap.
  std::recursive_mutex& RegistryLock() { return registryLock; }

  // Registry.
  void AddElement(SIInterfaceElement* element);
  void RemoveFromRoots(const std::string& name);
  void UnregisterElement(SIInterfaceElement* element);
  SIInterfaceElement* FindElement(const std::string& name);
  SIInterfaceElement* FindElementOfType(const std::string& name, int type);
  // The element of that name (and of that type unless type is -1), without
  // a log row: the widgets' own look-ups of their parts.
  SIInterfaceElement* Lookup(const std::string& name, int type);
  void HideAllElements();

  // Sprites and their textures.
  SISprite* FindSprite(const std::string& name);
  int AddScriptSprite(const std::string& name, const std::string& texture, int x1, int y1, int x2, int y2);
  int DeleteSprite(const std::string& name);
  int RemoveSprite(const std::string& name);
  // The texture slot of a sprite texture (loaded on first use); -1 with a
  // log row when it cannot be loaded.
  int32_t LoadSpriteTexture(const std::string& texture);
  // A sprite being destroyed: out of the registry (its texture released when
  // no other sprite uses it) and out of every widget that shows it.
  void ForgetSprite(SISprite* sprite);
  const std::map<std::string, SISprite*>& Sprites() const { return sprites; }
  const std::map<std::string, int32_t>& Textures() const { return textures; }

  // Deletion.
  void QueueElementDeletion(const std::string& name);
  void DeleteElementNow(const std::string& name);

  // Creation.
  int AddStaticTextFromUniFile(const std::string& name, const std::string& file, int line);
  SIStaticText* AddStaticText(const std::string& name, const std::string& xmlFile);
  SIInterfaceElement* FindOrCreateStaticText(const std::string& name, const std::string& kind,
                                             const std::string& xmlFile);
  int AddStaticImage(const std::string& name, const std::string& sprite, const std::string& parent);
  int AddImageSet(const std::string& name, const std::string& parent);
  int AddElementPanel(const std::string& name, const std::string& path, const std::string& parent);
  int AddCameraRender(const std::string& name, const std::string& path, const std::string& parent);
  int AddButtonFromXml(const std::string& name, const std::string& path, const std::string& parent,
                       bool suffixChildNames);
  int AddInterfaceElement(const std::string& name, int kind, const std::string& path);
  int AddStaticImageFromXml(const std::string& name, const std::string& path, const std::string& parent);
  int CreateSwitcher(const std::string& name, const std::string& path);
  int CreateListBox(const std::string& name, const std::string& parent);
  int SetListBoxRowHeight(const std::string& name, float height);
  int SelectListBoxRow(const std::string& name, const std::u16string& text);
  std::u16string GetListBoxSelectedText(const std::string& name);
  int RemoveListBoxRow(const std::string& name, const std::u16string& text);
  int CreateTextEdit(const std::string& name, const std::string& path);
  int AddDigitCounter(const std::string& name, int digitCount, const std::string& parent, float x1, float y1,
                      float x2, float y2);

  // The widget save file: false with a log row when the stream cannot be
  // written, or holds no readable widget layer (the layer then stays as it
  // was).
  bool Save(std::ostream& out);
  bool Load(std::istream& in);


  int SetElementRenderTarget(const std::string& name, RenderTargetRecord* record);
  RenderTargetRecord* FindModelRenderTarget(const std::string& model, int material);

  // Screen texts (any thread).
  void AddScreenText(int font, float x, float y, const std::u16string& text, uint32_t colour, float width,
                     float height, uint8_t alphaRef);
  void AddScreenTextInRect(int font, float x, float y, const std::u16string& text, uint32_t colour, float width,
                           float height, uint8_t alphaRef);
  void AddScreenTextAt(int font, float x, float y, const std::string& text, uint32_t colour, uint8_t alphaRef);
  size_t QueuedScreenTextCount();

  // Sounds started by buttons.
  void AddInterfaceSound(SoundSource* sound) { sounds.insert(sound); }
  void StopInterfaceSounds();

  const std::map<std::string, SIInterfaceElement*>& Elements() const { return elements; }
  const std::map<std::string, SIInterfaceElement*>& Roots() const { return roots; }
  const std::vector<SIInterfaceElement*>& RenderList() const { return renderList; }

  float scaleX = 1.0f;
  float scaleY = 1.0f;

 private:
  void DrawScreenTexts();
  void DropUndrawnScreenTexts();
  void QueueText(ScreenTextRecord record);
  void QueueBoxedText(int font, float x, float y, const std::u16string& text, uint32_t colour, float width,
                      float height, uint8_t alphaRef, bool centred);

  // A creation shape shared by most kinds: false (logged) for a missing parent.
  bool ResolveParent(const std::string& parentName, SIInterfaceElement** parent);
  // Empty name ("wrong image set name"), taken name or missing parent: 0;
  // otherwise make(parent) builds and attaches the widget: 1.
  template <typename Make>
  int CreateNamed(const std::string& name, const std::string& parentName, Make make);
  void FreeAll();

  std::recursive_mutex registryLock;
  std::vector<void (*)()> stepHooks;
  std::map<std::string, int32_t> textures;
  std::map<std::string, SISprite*> sprites;
  std::map<std::string, SIInterfaceElement*> elements;
  std::set<std::string> deleteQueue;
  std::map<std::string, SIInterfaceElement*> roots;
  std::vector<SIInterfaceElement*> renderList;
  std::vector<ScreenTextRecord> screenTexts;
  std::mutex screenTextLock;
  size_t textsAtLatch = 0;  // queued texts that the last update found
  std::set<SoundSource*> sounds;
  std::vector<std::string> rootNames;
  bool rendering = false;
  bool drawnSinceLatch = true;
  ScripInterfaceManager* m_previous = nullptr;
};

// The one widget manager (null before the game object made it).
ScripInterfaceManager* GetWidgetManager();
// Makes `manager` the one in use and returns the one before (the save file
// reader builds and frees loaded widgets while none is in use).
ScripInterfaceManager* SwapWidgetManager(ScripInterfaceManager* manager);
// Makes the widget manager when there is none; returns it.
ScripInterfaceManager* CreateWidgetManager();
// Console command "set_element_pos": with exactly five values (name, x1, y1,
// x2, y2) places that element and returns 1, else 0.
float ConsoleCmdSetElementPos(const char* name, const std::string& argument);
