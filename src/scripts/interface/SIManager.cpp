/*
 * Owns the registry of widgets and sprites and runs the interface in two steps. Update carries out
 * queued deletions, latches the mouse into MouseState and calls the step hooks; Render collects
 * the visible roots and draws them queue by queue, with the queued screen texts between queues 15
 * and 16. The flag drawnSinceLatch links the two, so that a click is not lost when several updates
 * run before a frame. Widgets register by name through SetParent or AddElement, and the first
 * holder of a name keeps it. registryLock is recursive because methods that take it call one
 * another.
 */
#include "scripts/interface/SIManager.h"

#include <algorithm>
#include <memory>

#include "base/log/LogMgr.h"
#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/interface/SIStaticText.h"
#include "scripts/interface/SISwitcher.h"
#include "scripts/interface/SITextEdit.h"
#include "scripts/interface/SIXml.h"
#include "scripts/ScriptInterfaceEdit.h"
#include "scripts/interface/SIDigitCounter.h"
#include "scripts/interface/siButton.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "base/files/XmlTree.h"
#include "core/StepTime.h"
#include "core/LoopState.h"
#include "persons/models/ModelTable.h"
#include "persons/animation/Skeleton.h"
#include "platform/d3d9/d3d9.h"
#include "base/winapi/win32_types.h"
#include "device/Font.h"
#include "scene/FixedFrame.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "device/surfaces/SurfacesShadows.h"
#include "device/TextureTables.h"
#include "device/video/Video.h"
#include "sound/SoundSources.h"
#include "world/TriggerActions.h"

// The cursor is held here in pixels; widgets read it as screen fractions through
// GetNormalisedMouseState.
MouseEvent MouseState;
MouseEvent PrevMouseState;

namespace {

// The manager in use. The constructor and SwapWidgetManager set it, and the destructor puts the
// previous one back.
ScripInterfaceManager* g_manager = nullptr;

// An unknown number or an empty slot gives MainFont; the caller still tests the result for null
// before drawing.
Font* FontOf(int number) {
  return (number >= 0 && number < kFontCacheSize && FontCache[number]) ? FontCache[number] : MainFont;
}

// One button of buttons 2 and 3: the click needs a release within 0.5 s of
// game time after the press.
void LatchTimedButton(bool down, float t, bool& Down, bool& Up, bool& Click, float& pressTime) {
  if (down) {
    // Only the first step of a press sets the time, so a long hold is measured from its start. A
    // press at 10.0 released at 10.4 is a click; released at 10.6 it only sets Up.
    if (!Down) pressTime = t;
    Down = true;
  } else {
    if (Down) {
      Up = true;
      if (t - pressTime <= 0.5f) Click = true;
    } else {
      Up = false;
    }
    Down = false;
  }
}


}  // namespace

// Divides pixels by the screen size: 512 on a screen 1024 wide gives 0.5. While the screen size is
// 0 the position stays in pixels.
MouseEvent GetNormalisedMouseState() {
  MouseEvent m = MouseState;
  if (ScreenWidth > 0.0f) m.posX /= ScreenWidth;
  if (ScreenHeight > 0.0f) m.posY /= ScreenHeight;
  return m;
}

// Turns one raw sample into edges. Up and Click last for one latch, so each sample has to be
// latched once. Button 1 clicks on every release, however long the hold, while buttons 2 and 3 go
// through LatchTimedButton with its time limit.
void LatchMouse(const MouseLatchInput& in) {
  PrevMouseState = MouseState;
  MouseEvent& m = MouseState;
  m.posX = in.cursorX;
  m.posY = in.cursorY;
  const int32_t d = in.wheel;
  m.wheelPos += static_cast<float>(d);
  m.wheelUp = d > 0 ? d : 0;
  m.wheelDown = d < 0 ? -d : 0;
  if (m.posX > in.screenWidth)
    m.posX = in.screenWidth;
  else if (m.posX < 0.0f)
    m.posX = 0.0f;
  if (m.posY > in.screenHeight)
    m.posY = in.screenHeight;
  else if (m.posY < 0.0f)
    m.posY = 0.0f;
  m.b1Click = m.b2Click = m.b3Click = false;
  // The high bit of a DirectInput button byte means pressed.
  if (in.buttons[0] & 0x80) {
    if (!m.b1Down) {
      // Measured from press to press, and so before the press time is replaced: presses at 3.0 and
      // 3.4 make a double click. The flag holds until the button is released.
      m.b1DoubleClick = in.wallClock - m.b1PressTime <= 0.5f;
      m.b1PressTime = in.wallClock;
    }
    m.b1Down = true;
  } else {
    m.b1DoubleClick = false;
    if (m.b1Down) {
      m.b1Up = true;
      m.b1Click = true;
    } else {
      m.b1Up = false;
    }
    m.b1Down = false;
  }
  LatchTimedButton((in.buttons[1] & 0x80) != 0, in.gameTime, m.b2Down, m.b2Up, m.b2Click, m.b2PressTime);
  LatchTimedButton((in.buttons[2] & 0x80) != 0, in.gameTime, m.b3Down, m.b3Up, m.b3Click, m.b3PressTime);
}

ScripInterfaceManager* GetWidgetManager() { return g_manager; }

// Returns the manager that was in use so that the caller can put it back; neither one is freed.
ScripInterfaceManager* SwapWidgetManager(ScripInterfaceManager* manager) {
  ScripInterfaceManager* before = g_manager;
  g_manager = manager;
  return before;
}

ScripInterfaceManager* CreateWidgetManager() {
  // The constructor stores the new manager in g_manager itself, which is why the result of new is
  // not kept.
  if (!g_manager) new ScripInterfaceManager();
  return g_manager;
}

ScripInterfaceManager::ScripInterfaceManager() {
  ENGINE_LOG(1, "Create ScripInterfaceManager");
  scaleX = ScreenWidth / 1024.0f;
  // 0.0013020834 is 1/768 rounded, so both scales are relative to a 1024 by 768 screen: 1280 by
  // 960 gives 1.25 twice.
  scaleY = ScreenHeight * 0.0013020834f;
  // The newest manager is the one in use (the program makes one; tests may
  // make their own for a while).
  m_previous = g_manager;
  g_manager = this;
}

ScripInterfaceManager::~ScripInterfaceManager() {
  // The widgets unregister from the manager in use: this one while it dies.
  ScripInterfaceManager* const inUse = g_manager;
  g_manager = this;
  ENGINE_LOG(1, "Destroy ScripInterfaceManager");
  FreeAll();
  // The text input belongs to no edit any more.
  TextEditFocus = 0;
  // If another manager was in use it stays so; otherwise the one from before this one returns.
  g_manager = inUse == this ? m_previous : inUse;
}

void ScripInterfaceManager::FreeAll() {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  ENGINE_LOG(1, "Free script interface elements");
  while (!elements.empty()) {
    // Deleting a widget also deletes its children and their entries, so each round starts again
    // from begin() and no iterator is kept across the delete.
    auto it = elements.begin();
    SIInterfaceElement* element = it->second;
    if (!element) {
      elements.erase(it);
      continue;
    }
    const std::string key = it->first;  // the destructor erases the entry
    delete element;
    // An element registered under another name than its own stays in the map.
    auto again = elements.find(key);
    if (again != elements.end() && again->second == element) elements.erase(again);
  }
  ENGINE_LOG(1, "Free script sprites");
  while (!sprites.empty()) {
    auto it = sprites.begin();
    SISprite* sprite = it->second;
    if (!sprite) {
      sprites.erase(it);
      continue;
    }
    const std::string key = it->first;
    delete sprite;  // takes itself out of the map
    auto again = sprites.find(key);
    if (again != sprites.end() && again->second == sprite) sprites.erase(again);
  }
  ENGINE_LOG(1, "Free script textures");
  roots.clear();
  renderList.clear();
}

bool ScripInterfaceManager::Update(float) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  // Works on a copy, so that names queued while these widgets are destroyed wait for the next
  // update and do not disturb the loop.
  const std::set<std::string> queued = deleteQueue;
  deleteQueue.clear();
  for (const std::string& name : queued) DeleteElementNow(name);
  MouseLatchInput in;
  in.cursorX = MouseCursor[0];
  in.cursorY = MouseCursor[1];
  in.wheel = MouseDeviceState.lZ;
  for (int b = 0; b < 3; ++b) in.buttons[b] = MouseDeviceState.rgbButtons[b];
  in.wallClock = static_cast<float>(SceneClock.load());
  in.gameTime = GetStepTime()->now;
  in.screenWidth = ScreenWidth;
  in.screenHeight = ScreenHeight;
  // The widgets see clicks while they are drawn: a release latched by an
  // update that no frame drew since stays for the next frame.
  const bool unseenClick = MouseState.b1Click && !drawnSinceLatch;
  // Has to run before drawnSinceLatch is reset below, because it tests the flag.
  DropUndrawnScreenTexts();
  LatchMouse(in);
  if (unseenClick && !MouseState.b1Down) MouseState.b1Click = MouseState.b1Up = true;
  drawnSinceLatch = false;
  // Hooks run after the latch and under the lock, so they see the mouse state of this step.
  for (void (*hook)() : stepHooks) hook();
  return true;
}

// Null and repeated hooks are ignored, so a hook runs once per update however often it is added.
void ScripInterfaceManager::AddStepHook(void (*hook)()) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  if (hook && std::find(stepHooks.begin(), stepHooks.end(), hook) == stepHooks.end()) stepHooks.push_back(hook);
}

// The first element registered under a name keeps it: a second one with the same name is left out
// of `elements` and cannot be found by name.
void ScripInterfaceManager::AddElement(SIInterfaceElement* element) {
  if (!element) return;
  if (elements.find(element->name) == elements.end()) elements[element->name] = element;
  if (roots.find(element->name) == roots.end()) roots[element->name] = element;
}

// The element stays in `elements`, so it can still be found and is still freed by FreeAll.
void ScripInterfaceManager::RemoveFromRoots(const std::string& name) { roots.erase(name); }

void ScripInterfaceManager::UnregisterElement(SIInterfaceElement* element) {
  if (!element) return;
  // Only the entries that hold this element: a widget of the same name that
  // was registered first stays.
  auto e = elements.find(element->name);
  if (e != elements.end() && e->second == element) elements.erase(e);
  auto r = roots.find(element->name);
  if (r != roots.end() && r->second == element) roots.erase(r);
  // Entries are emptied, not erased, so a render pass in progress keeps its index and skips the
  // null.
  for (SIInterfaceElement*& entry : renderList)
    if (entry == element) entry = nullptr;
}

SIInterfaceElement* ScripInterfaceManager::FindElement(const std::string& name) {
  if (name.empty()) {
    ENGINE_LOG(3, "wrong element name");
    return nullptr;
  }
  auto it = elements.find(name);
  return it == elements.end() ? nullptr : it->second;
}

// The type test is what makes the casts of its callers valid. A missing element and one of another
// type give the same logged null.
SIInterfaceElement* ScripInterfaceManager::FindElementOfType(const std::string& name, int type) {
  if (name.empty()) {
    ENGINE_LOG(3, "wrong SIInterfaceElement name [%s]", name.c_str());
    return nullptr;
  }
  SIInterfaceElement* element = FindElement(name);
  if (!element || element->type != type) {
    ENGINE_LOG(3, "Find interface element with name: [%s] type: [%d] not exist", name.c_str(), type);
    return nullptr;
  }
  return element;
}

void ScripInterfaceManager::HideAllElements() {
  for (auto& entry : elements)
    if (entry.second) entry.second->SetVisible(false);
}

// Only the name is kept, and it is looked up at the next update; naming a widget twice deletes it
// once.
void ScripInterfaceManager::QueueElementDeletion(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  deleteQueue.insert(name);
}

void ScripInterfaceManager::DeleteElementNow(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  // A deletion asked for while the widgets are drawn waits for the next
  // update: the render pass may still hold the widget.
  if (rendering) {
    deleteQueue.insert(name);
    return;
  }
  // The destructor also destroys the children and takes the entries out of the maps.
  if (SIInterfaceElement* element = FindElement(name)) delete element;
}

int ScripInterfaceManager::AddStaticTextFromUniFile(const std::string& name, const std::string& file, int line) {
  if (name.empty()) {
    ENGINE_LOG(3, "wrong StaticText name or fileName");
    return 0;
  }
  if (elements.count(name)) return 0;
  SIStaticText* text = new SIStaticText(name, file, line);
  // With a null parent SetParent registers the text as a root; from then on the manager owns it.
  text->SetParent(nullptr);
  return 1;
}

// A text that already exists is returned unchanged and the XML file is not read. Otherwise the
// attributes are read first and the widget is made only once the file and its text_file are known
// to be there, so a failure leaves nothing behind.
SIStaticText* ScripInterfaceManager::AddStaticText(const std::string& name, const std::string& xmlFile) {
  if (name.empty() || xmlFile.empty()) {
    ENGINE_LOG(3, "wrong StaticText name or xmlName");
    return nullptr;
  }
  auto existing = elements.find(name);
  if (existing != elements.end()) {
    // The name of a widget of another kind is refused: it is not a text to write into.
    if (!existing->second || existing->second->type != kSIStaticText) {
      ENGINE_LOG(3, "element with name [%s] exists and is not static text", name.c_str());
      return nullptr;
    }
    return static_cast<SIStaticText*>(existing->second);
  }
  SIXmlTree root = LoadWidgetXml(xmlFile);
  if (!root) return nullptr;
  const XmlAttribute* textFile = root->FindAttribute("text_file");
  if (!textFile) return nullptr;
  int line = -1;
  const std::vector<CVar> lineValues = SIValues(root.get(), "text_line_num");
  if (!lineValues.empty()) line = lineValues[0].intValue;
  SIRect position;
  const std::vector<CVar> pos = SIValues(root.get(), "position");
  // A list with fewer than four numbers is ignored and leaves the rectangle at zero.
  if (pos.size() >= 4) position = {pos[0].floatValue, pos[1].floatValue, pos[2].floatValue, pos[3].floatValue};
  float rowWidth = 0.0f, rowHeight = 0.0f;
  const std::vector<CVar> rw = SIValues(root.get(), "row_width");
  // Sizes in the file are for a 1024 by 768 screen: a row width of 512 becomes 640 on a screen
  // 1280 wide.
  if (!rw.empty()) rowWidth = rw[0].floatValue * ScreenWidth / 1024.0f;
  const std::vector<CVar> rh = SIValues(root.get(), "row_height");
  if (!rh.empty()) rowHeight = rh[0].floatValue * ScreenHeight / 768.0f;
  SIColor colour;
  const std::vector<CVar> c = SIValues(root.get(), "color");
  if (c.size() >= 4) colour = {c[0].floatValue, c[1].floatValue, c[2].floatValue, c[3].floatValue};
  int mode = kMetricsAbsolute;
  if (const XmlAttribute* m = root->FindAttribute("metrics_mode"))
    if (m->GetValue() == "relative") mode = kMetricsRelative;
  const std::vector<CVar> header = SIValues(root.get(), "ignore_header");
  const bool ignoreHeader = !header.empty() && header[0].boolValue;
  const std::vector<CVar> centred = SIValues(root.get(), "centered");
  const bool isCentred = !centred.empty() && centred[0].boolValue;
  int fontSlot = -1;
  const std::vector<CVar> f = SIValues(root.get(), "font");
  if (f.size() >= 4)
    fontSlot = GetFont(f[0].text.c_str(), f[1].intValue, f[2].boolValue, f[3].boolValue, true);

  SIStaticText* text = new SIStaticText(name, textFile->GetValue(), line);
  // Only absolute positions are scaled to the screen: x1 = 100 becomes 125 at a width of 1280.
  // Relative ones are fractions and stay as read.
  if (mode == kMetricsAbsolute) {
    const float sx = ScreenWidth / 1024.0f, sy = ScreenHeight / 768.0f;
    position = {position.x1 * sx, position.y1 * sy, position.x2 * sx, position.y2 * sy};
  }
  text->SetRect(position.x1, position.y1, position.x2, position.y2);
  text->rowWidth = rowWidth;
  text->rowHeight = rowHeight;
  text->SetColor(colour);
  text->SetMetricsMode(mode);
  text->centered = isCentred;
  // A centred text takes its row width from the final position.x2, in place of row_width.
  if (isCentred) text->rowWidth = position.x2;
  if (ignoreHeader) text->StripHeader();
  if (fontSlot != -1 && f.size() >= 4) text->SetFont(fontSlot);
  text->SetParent(nullptr);
  return text;
}

SIInterfaceElement* ScripInterfaceManager::FindOrCreateStaticText(const std::string& name, const std::string& kind,
                                                                  const std::string& xmlFile) {
  if (name.empty() || kind.empty() || xmlFile.empty()) return nullptr;
  // An existing element is returned whatever its type, so the caller has to check the type before
  // treating it as a text.
  if (SIInterfaceElement* element = FindElement(name)) return element;
  if (kind == "StaticText") return AddStaticText(name, xmlFile);
  return nullptr;
}

int ScripInterfaceManager::SetElementRenderTarget(const std::string& name, RenderTargetRecord* record) {
  SIInterfaceElement* element = FindElement(name);
  if (!element) return -1;
  element->SetRenderTarget(record);
  return 1;
}

// Goes from the model to its material, then to the diffuse texture slot and the record kept there,
// with every index checked on the way. Null means that one of these steps failed or that the slot
// holds no record.
RenderTargetRecord* ScripInterfaceManager::FindModelRenderTarget(const std::string& model, int material) {
  if (model.empty()) return nullptr;
  const int index = GetOrLoadModel(model.c_str(), 0);
  if (index == -1) return nullptr;
  ModelRecord* record = GetModel(index);
  if (!record || material < 0 || material >= static_cast<int>(record->materials.size())) return nullptr;
  const int32_t slot = record->materials[material].textures.diffuseSlot;
  if (slot < 0 || slot >= kModelTextureTableSize) return nullptr;
  return ModelTextureTable[slot].renderTargetRecord;
}

void ScripInterfaceManager::QueueText(ScreenTextRecord record) {
  // The text queue has a lock of its own, so queueing a text does not wait for a render pass that
  // holds registryLock.
  std::lock_guard<std::mutex> lock(screenTextLock);
  screenTexts.push_back(std::move(record));
}

void ScripInterfaceManager::QueueBoxedText(int font, float x, float y, const std::u16string& text, uint32_t colour,
                                           float width, float height, uint8_t alphaRef, bool centred) {
  ScreenTextRecord r;
  // The number is stored as a byte: 256 becomes 0.
  r.font = static_cast<uint8_t>(font);
  r.text = text;
  r.x = x;
  r.y = y;
  r.colour = colour;
  r.alphaRef = alphaRef;
  // DrawScreenTexts tests `centred` before `boxed`; a boxed text that is not centred is laid out
  // from x and y within width and height.
  r.boxed = true;
  r.centred = centred;
  r.width = width;
  r.height = height;
  QueueText(std::move(r));
}

void ScripInterfaceManager::AddScreenText(int font, float x, float y, const std::u16string& text, uint32_t colour,
                                          float width, float height, uint8_t alphaRef) {
  QueueBoxedText(font, x, y, text, colour, width, height, alphaRef, false);
}

void ScripInterfaceManager::AddScreenTextInRect(int font, float x, float y, const std::u16string& text,
                                                uint32_t colour, float width, float height, uint8_t alphaRef) {
  QueueBoxedText(font, x, y, text, colour, width, height, alphaRef, true);
}

// Sets neither `boxed` nor a size, since such a text is drawn from x and y alone.
void ScripInterfaceManager::AddScreenTextAt(int font, float x, float y, const std::string& text, uint32_t colour,
                                            uint8_t alphaRef) {
  ScreenTextRecord r;
  r.font = static_cast<uint8_t>(font);
  r.text = WidenNarrowText(text);
  r.x = x;
  r.y = y;
  r.colour = colour;
  r.alphaRef = alphaRef;
  QueueText(std::move(r));
}

size_t ScripInterfaceManager::QueuedScreenTextCount() {
  std::lock_guard<std::mutex> lock(screenTextLock);
  return screenTexts.size();
}

void ScripInterfaceManager::StopInterfaceSounds() {
  // The sounds are stopped and forgotten here, not deleted.
  for (SoundSource* sound : sounds)
    if (sound) sound->Stop();
  sounds.clear();
}

// Texts are queued for one frame. Those queued before the previous update
// that no frame drew since are dropped at the next update, so that the queue
// stays bounded while updates run without frames (a hidden or headless
// game); the texts of the latest update still reach the next frame.
void ScripInterfaceManager::DropUndrawnScreenTexts() {
  std::lock_guard<std::mutex> lock(screenTextLock);
  if (!drawnSinceLatch) {
    // With 3 texts counted at the last update and 2 queued since, an update without a frame
    // between drops the first 3 and keeps the 2. The minimum covers a queue that has become
    // shorter than the count.
    const size_t stale = std::min(textsAtLatch, screenTexts.size());
    screenTexts.erase(screenTexts.begin(), screenTexts.begin() + static_cast<std::ptrdiff_t>(stale));
  }
  textsAtLatch = screenTexts.size();
}

void ScripInterfaceManager::DrawScreenTexts() {
  std::vector<ScreenTextRecord> texts;
  {
    std::lock_guard<std::mutex> lock(screenTextLock);
    // Taking the whole queue under the lock and drawing without it lets other threads queue texts
    // meanwhile, and each text is drawn once.
    texts.swap(screenTexts);
    textsAtLatch = 0;
  }
  for (const ScreenTextRecord& t : texts) {
    Font* font = FontOf(t.font);
    if (!font) continue;
    if (t.centred) {
      const RECT r{static_cast<LONG>(t.x), static_cast<LONG>(t.y), static_cast<LONG>(t.x + t.width),
                   static_cast<LONG>(t.y + t.height)};
      font->DrawTextWideCentered(t.colour, t.text.c_str(), t.alphaRef, &r);
    } else if (!t.boxed) {
      font->DrawTextWide(t.x, t.y, t.colour, t.text.c_str(), t.alphaRef);
    } else {
      // The call takes y by pointer, so it gets a copy and the record stays unchanged.
      float y = t.y;
      font->DrawTextWideInRect(t.x, &y, t.colour, t.text.c_str(), t.width, t.height, t.alphaRef, nullptr, 0);
    }
  }
}

void ScripInterfaceManager::Render(float dt) {
  // This return leaves drawnSinceLatch alone, so a click latched while the interface is hidden
  // waits for the next frame that draws it.
  if (!cv::gui || VideoPlaying.load() || (CameraPathActive.load() != 0 && MenuState.load() == 0) ||
      !cv::hudenable) {
    // Texts queued for a frame that draws no interface are dropped, so that
    // the queue cannot grow while the interface stays hidden.
    std::lock_guard<std::mutex> lock(screenTextLock);
    screenTexts.clear();
    textsAtLatch = 0;
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  renderList.clear();
  // Roots without a render target come first, then the others grouped by target, which keeps the
  // switches few. A root whose target is not in RenderTargetTextures is not drawn.
  for (auto& entry : roots)
    if (entry.second && entry.second->visible && !entry.second->renderTarget) renderList.push_back(entry.second);
  for (RenderTargetRecord* record : RenderTargetTextures)
    for (auto& entry : roots)
      if (entry.second && entry.second->visible && entry.second->renderTarget == record)
        renderList.push_back(entry.second);
  IDirect3DDevice9* device = RenderDevice.device;
  for (RenderTargetRecord* record : RenderTargetTextures) {
    if (!record || !record->surface) continue;  // never clear the back buffer in its place
    // A record that was active before this loop stays active; the others are bound only for the
    // clear.
    const bool wasActive = record->active;
    ActivateRenderTarget(record);
    // The clear colour is opaque blue in ARGB order.
    if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    if (!wasActive) DeactivateRenderTarget(record);
  }
  rendering = true;
  RenderTargetRecord* current = nullptr;
  for (int q = 0; q < 32; ++q) {
    for (size_t i = 0; i < renderList.size(); ++i) {
      SIInterfaceElement* e = renderList[i];
      if (e) SwitchRenderTarget(current, e->renderTarget);
      // Drawn once, ahead of the first entry of queue 16: widgets in queues 0 to 15 lie under the
      // texts and those in 16 to 31 over them. The test stands before the null check so that the
      // texts appear even when entry 0 was destroyed.
      if (q == 16 && i == 0) DrawScreenTexts();
      if (!e) continue;  // destroyed during this pass
      if (e->renderQueue == q) {
        e->Draw(dt);
        e->DrawChildren(dt);
      }
    }
  }
  DeactivateRenderTarget(current);
  // Without any root widget the queued texts are still drawn (on the back
  // buffer), so engine texts show while no widget exists.
  if (renderList.empty()) DrawScreenTexts();
  rendering = false;
  // Tells the next Update that a frame has seen the latched click, so it need not be held any
  // longer.
  drawnSinceLatch = true;
}

// Takes a name and four coordinates. Any other number of values gives 0; an unknown name is logged
// but still gives 1.
float ConsoleCmdSetElementPos(const char*, const std::string& argument) {
  XmlAttribute attribute("set_element_pos", argument);
  std::vector<CVar> values;
  attribute.ParseValueList(values);
  if (values.size() != 5) return 0.0f;
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return 1.0f;
  if (SIInterfaceElement* element = manager->FindElement(values[0].text)) {
    element->SetRect(values[1].floatValue, values[2].floatValue, values[3].floatValue, values[4].floatValue);
  } else {
    ENGINE_LOG(3, "element with name [%s] not found", values[0].text.c_str());
  }
  return 1.0f;
}

// The quiet lookup: nothing is logged, an empty name is simply not found, and type -1 accepts
// every type.
SIInterfaceElement* ScripInterfaceManager::Lookup(const std::string& name, int type) {
  auto it = elements.find(name);
  if (it == elements.end() || !it->second) return nullptr;
  if (type != -1 && it->second->type != type) return nullptr;
  return it->second;
}

SISprite* ScripInterfaceManager::FindSprite(const std::string& name) {
  auto it = sprites.find(name);
  return it == sprites.end() ? nullptr : it->second;
}

// One texture slot serves every sprite made from the same file name. A failed load is not
// remembered, so the next call tries again.
int32_t ScripInterfaceManager::LoadSpriteTexture(const std::string& texture) {
  auto it = textures.find(texture);
  if (it != textures.end()) return it->second;
  const int32_t slot = CreateMdlTexture(texture.c_str());
  if (slot == -1) {
    ENGINE_LOG(3, "createTextureFromFile [%s] failed", texture.c_str());
    return -1;
  }
  textures[texture] = slot;
  return slot;
}

int ScripInterfaceManager::AddScriptSprite(const std::string& name, const std::string& texture, int x1, int y1,
                                           int x2, int y2) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  if (name.empty() || texture.empty()) {
    ENGINE_LOG(3, "wrong sprite name or texture name");
    return 0;
  }
  if (sprites.count(name)) return 0;
  const int32_t slot = LoadSpriteTexture(texture);
  if (slot == -1) return 0;
  int w = 0, h = 0;
  // Four times -1 asks for the whole picture; any other rectangle is taken as given.
  if (x1 == -1 && y1 == -1 && x2 == -1 && y2 == -1) {
    // The whole picture, its size rounded up to powers of two.
    if (!GetMdlTextureSize(slot, &w, &h)) {
      ENGINE_LOG(3, "D3DXGetImageInfoFromFile error");
      return 0;
    }
    x1 = y1 = 0;
    // A picture of 300 by 200 gives a rectangle of 512 by 256.
    x2 = NextPowerOfTwo(w);
    y2 = NextPowerOfTwo(h);
  }
  SISprite* sprite = new SISprite(name, texture, slot);
  sprite->x1 = x1;
  sprite->y1 = y1;
  sprite->x2 = x2;
  sprite->y2 = y2;
  sprites[name] = sprite;
  return 1;
}

int ScripInterfaceManager::DeleteSprite(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  auto it = sprites.find(name);
  if (it == sprites.end()) return 0;
  if (it->second) {
    delete it->second;  // its destructor takes it out of the registry
  } else {
    sprites.erase(it);
  }
  return 1;
}

int ScripInterfaceManager::RemoveSprite(const std::string& name) {
  auto it = sprites.find(name);
  if (it == sprites.end()) return 0;
  SISprite* sprite = it->second;
  // Erased before the scan below, so the sprite does not count itself as a user of its texture.
  // The texture is released only when no other sprite has the same slot; the sprite object itself
  // is not deleted here.
  sprites.erase(it);
  if (!sprite) return 0;
  for (const auto& entry : sprites)
    if (entry.second && entry.second->textureSlot == sprite->textureSlot) return 1;
  auto t = textures.find(sprite->textureName);
  if (t != textures.end() && t->second == sprite->textureSlot) {
    textures.erase(t);
    ReleaseModelTexture(sprite->textureSlot);
  }
  return 1;
}

void ScripInterfaceManager::ForgetSprite(SISprite* sprite) {
  if (!sprite) return;
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  auto it = sprites.find(sprite->name);
  // A different sprite that holds the same name keeps its entry.
  if (it != sprites.end() && it->second == sprite) RemoveSprite(sprite->name);
  // No widget keeps pointing at the freed sprite.
  for (auto& entry : elements) {
    SIInterfaceElement* e = entry.second;
    if (!e) continue;
    if (e->type == kSIStaticImage || e->type == kSIImageSet) {
      auto* image = static_cast<SIStaticImage*>(e);
      if (image->sprite == sprite) image->sprite = nullptr;
      if (e->type == kSIImageSet) static_cast<SIImageSet*>(e)->ForgetSprite(sprite);
    } else if (e->type == kSIDigitCounter) {
      static_cast<SIDigitCounter*>(e)->ForgetSprite(sprite);
    }
  }
}

// An empty name is a valid request for a root: true with a null parent. An unknown name gives
// false, and the callers then create nothing.
bool ScripInterfaceManager::ResolveParent(const std::string& parentName, SIInterfaceElement** parent) {
  *parent = nullptr;
  if (parentName.empty()) return true;
  *parent = Lookup(parentName, -1);
  if (!*parent) {
    ENGINE_LOG(3, "parent interface element with name [%s] not found", parentName.c_str());
    return false;
  }
  return true;
}

int ScripInterfaceManager::AddStaticImage(const std::string& name, const std::string& spriteName,
                                          const std::string& parentName) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  if (name.empty() || spriteName.empty()) {
    ENGINE_LOG(3, "wrong static image name or sprite name");
    return 0;
  }
  if (elements.count(name)) return 0;
  SISprite* sprite = FindSprite(spriteName);
  if (!sprite) {
    ENGINE_LOG(3, "sprite with name [%s] not found", spriteName.c_str());
    return 0;
  }
  SIInterfaceElement* parent = nullptr;
  // Resolved before the image is made, so a wrong parent name leaves no widget without an owner.
  if (!ResolveParent(parentName, &parent)) return 0;
  SIStaticImage* image = new SIStaticImage(name, sprite, parent);
  image->SetParent(parent);
  return 1;
}

int ScripInterfaceManager::AddImageSet(const std::string& name, const std::string& parentName) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  if (name.empty()) {
    ENGINE_LOG(3, "wrong image set name");
    return 0;
  }
  if (elements.count(name)) return 0;
  SIInterfaceElement* parent = nullptr;
  if (!ResolveParent(parentName, &parent)) return 0;
  SIImageSet* set = new SIImageSet(name, parent);
  set->SetParent(parent);
  return 1;
}

// Runs `make` only when the name is free and the parent is known. `make` has to register the
// widget itself, through SetParent, or nothing would own it.
template <typename Make>
int ScripInterfaceManager::CreateNamed(const std::string& name, const std::string& parentName, Make make) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  if (name.empty()) {
    ENGINE_LOG(3, "wrong image set name");
    return 0;
  }
  if (elements.count(name)) return 0;
  SIInterfaceElement* parent = nullptr;
  if (!ResolveParent(parentName, &parent)) return 0;
  make(parent);
  return 1;
}

int ScripInterfaceManager::AddElementPanel(const std::string& name, const std::string& path,
                                           const std::string& parentName) {
  return CreateNamed(name, parentName, [&](SIInterfaceElement* parent) {
    (new SIElementPanel(name, path))->SetParent(parent);
  });
}

int ScripInterfaceManager::AddCameraRender(const std::string& name, const std::string& path,
                                           const std::string& parentName) {
  return CreateNamed(name, parentName, [&](SIInterfaceElement* parent) {
    (new SICameraRender(name, path))->SetParent(parent);
  });
}

int ScripInterfaceManager::AddButtonFromXml(const std::string& name, const std::string& path,
                                            const std::string& parentName, bool suffixChildNames) {
  return CreateNamed(name, parentName, [&](SIInterfaceElement* parent) {
    SIButton* button = new SIButton(name);
    // Registered first, so the button is already in the tree while its XML is read.
    button->SetParent(parent);
    button->LoadFromXml(path, suffixChildNames);
  });
}

int ScripInterfaceManager::AddInterfaceElement(const std::string& name, int kind, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  if (name.empty()) {
    ENGINE_LOG(3, "wrong element name");
    return 0;
  }
  if (elements.count(name)) {
    ENGINE_LOG(3, "element with name [%s] is exist", name.c_str());
    return 0;
  }
  SIInterfaceElement* e = nullptr;
  // Only these four kinds are made here, and any other gives 0 before something is registered. The
  // new element becomes a root, as there is no parent to pass.
  switch (kind) {
    case kSIButton: e = new SIButton(name); break;
    case kSISwitcher: e = new SISwitcher(name); break;
    case kSIBar: e = new SIBar(name); break;
    case kSICheck: e = new SICheck(name); break;
    default: return 0;
  }
  AddElement(e);
  if (!path.empty()) e->LoadFromXml(path, false);
  return 1;
}

int ScripInterfaceManager::AddStaticImageFromXml(const std::string& name, const std::string& path,
                                                 const std::string& parentName) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  SIXmlTree root = LoadWidgetXml(path);
  std::string texture;
  float t[4] = {}, p[4] = {};
  if (root) {
    for (int i = 0; i < root->GetAttributeCount(); ++i) {
      const XmlAttribute* a = root->GetAttribute(i);
      std::vector<CVar> v;
      a->ParseValueList(v);
      if (a->GetName() == "texture_name") {
        texture = a->GetValue();
      } else if (a->GetName() == "sprite_texture_coord" && v.size() >= 4) {
        for (int k = 0; k < 4; ++k) t[k] = v[static_cast<size_t>(k)].floatValue;
      } else if (a->GetName() == "position" && v.size() >= 4) {
        for (int k = 0; k < 4; ++k) p[k] = v[static_cast<size_t>(k)].floatValue;
      } else if (a->GetName() == "position" && v.size() == 2) {
        // Two values give only the corner; the size comes from the sprite's texture rectangle,
        // which therefore has to stand before the position in the file. With coordinates 0 0 64 32
        // and position 100 50 the rectangle is 100 50 164 82.
        p[0] = v[0].floatValue;
        p[1] = v[1].floatValue;
        p[2] = p[0] + (t[2] - t[0]);
        p[3] = p[1] + (t[3] - t[1]);
      }
    }
  } else {
    ENGINE_LOG(3, "image [%s]: file [%s] not read", name.c_str(), path.c_str());
  }
  const std::string sprite = name + "sprite";
  // An unread file leaves the texture name empty; AddScriptSprite then refuses it and makes no new
  // sprite.
  AddScriptSprite(sprite, texture, SIInt(t[0]), SIInt(t[1]), SIInt(t[2]),
                  SIInt(t[3]));
  AddStaticImage(name, sprite, parentName);
  // The lookup tells whether there is an image to place; the result is 1 either way.
  if (SIInterfaceElement* image = Lookup(name, kSIStaticImage)) {
    image->SetRect(VirtualX(p[0]), VirtualY(p[1]), VirtualX(p[2]), VirtualY(p[3]));
    image->blendType = 1;
  }
  return 1;
}

int ScripInterfaceManager::CreateSwitcher(const std::string& name, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  if (name.empty() || elements.count(name)) return 0;
  SISwitcher* s = new SISwitcher(name);
  s->SetParent(nullptr);
  if (!path.empty()) s->LoadFromXml(path, false);
  return 1;
}

int ScripInterfaceManager::CreateListBox(const std::string& name, const std::string& parentName) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  if (name.empty()) {
    ENGINE_LOG(3, "wrong ListBox name");
    return 0;
  }
  if (elements.count(name)) return 0;
  SIListBox* box = new SIListBox(name, nullptr);
  box->SetParent(nullptr);
  // The box is a root first and moves under the parent if that exists. An unknown parent is only
  // logged and the box stays a root, unlike the methods that use ResolveParent.
  if (!parentName.empty()) {
    if (SIInterfaceElement* parent = Lookup(parentName, -1))
      box->SetParent(parent);
    else
      ENGINE_LOG(3, "parent element with name [%s] not found", parentName.c_str());
  }
  return 1;
}

int ScripInterfaceManager::SetListBoxRowHeight(const std::string& name, float height) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  auto* box = static_cast<SIListBox*>(FindElementOfType(name, kSIListBox));
  if (!box) return 0;
  // A fraction of the box height, as SIListBox::Draw lays the rows out: 0.1 fits ten rows.
  box->rowHeight = height;
  return 1;
}

int ScripInterfaceManager::SelectListBoxRow(const std::string& name, const std::u16string& text) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  auto* box = static_cast<SIListBox*>(FindElementOfType(name, kSIListBox));
  if (!box) return 0;
  const int row = box->FindRow(text);
  // An unknown text leaves the selection as it was.
  if (row == -1) return 0;
  box->SetSelected(row);
  return 1;
}

std::u16string ScripInterfaceManager::GetListBoxSelectedText(const std::string& name) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  auto* box = static_cast<SIListBox*>(FindElementOfType(name, kSIListBox));
  if (!box) return std::u16string();
  // An empty list gives an empty text, the same as a missing box.
  return box->GetRowText(box->selected);
}

int ScripInterfaceManager::RemoveListBoxRow(const std::string& name, const std::u16string& text) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  auto* box = static_cast<SIListBox*>(FindElementOfType(name, kSIListBox));
  if (!box) return 0;
  // The result says that the box exists, not that a row was found.
  box->RemoveRowByText(text);
  return 1;
}

int ScripInterfaceManager::CreateTextEdit(const std::string& name, const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  if (name.empty()) {
    ENGINE_LOG(3, "wrong TextEdit name");
    return 0;
  }
  if (elements.count(name)) return 0;
  SITextEdit* edit = new SITextEdit(name);
  edit->SetParent(nullptr);
  if (!path.empty()) edit->LoadFromXml(path, false);
  return 1;
}

int ScripInterfaceManager::AddDigitCounter(const std::string& name, int digitCount, const std::string& parentName,
                                           float x1, float y1, float x2, float y2) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  // Each message is logged once per run, so a script that repeats a bad call does not fill the
  // log.
  static bool loggedName = false, loggedParent = false;
  if (name.empty()) {
    if (!loggedName) ENGINE_LOG(3, "wrong image set name");
    loggedName = true;
    return 0;
  }
  if (elements.count(name)) return 0;
  SIInterfaceElement* parent = nullptr;
  if (!parentName.empty()) {
    parent = Lookup(parentName, -1);
    if (!parent) {
      if (!loggedParent) ENGINE_LOG(3, "parent interface element with name [%s] not found", parentName.c_str());
      loggedParent = true;
      return 0;
    }
  }
  // The place count is a byte; more than 10 places never show more digits.
  const uint8_t count = static_cast<uint8_t>(digitCount < 0 ? 0 : (digitCount > 32 ? 32 : digitCount));
  // The count was limited to 0 to 32 before its cast to a byte: 300 gives 32, where the cast alone
  // would give 44.
  SIDigitCounter* counter = new SIDigitCounter(name, count, parent, x1, y1, x2, y2);
  counter->SetParent(parent);
  return 1;
}
