/*
 * Keeps the script-made screen widgets by name, latches the mouse once per update and draws
 * widgets and queued screen texts. The elements map holds the registered widgets, while roots
 * holds those that Render starts from; children are drawn through their parent. Update first
 * carries out queued deletions and then calls LatchMouse, so scripts see one steady mouse state
 * until the next update. Texts may be queued from elsewhere under screenTextLock and are taken out
 * in one go by DrawScreenTexts. While Render walks its list, deletions are put off and
 * unregistered widgets are nulled in the list instead of removed.
 */
#include "LUA/SIManager.h"

#include <memory>

#include "LUA/LogMgr.h"
#include "LUA/SIStaticText.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/Input.h"
#include "core/XmlTree.h"
#include "Entity/Entity.h"
#include "LUA/Control/GameMgr.h"
#include "game/Menu.h"
#include "persons/ModelTable.h"
#include "persons/Skeleton.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/win32_types.h"
#include "render/Font.h"
#include "render/FixedFrame.h"
#include "render/FrameClock.h"
#include "render/InitAppRender.h"
#include "render/SurfacesShadows.h"
#include "render/TextureTables.h"
#include "render/Video.h"
#include "sound/SoundSource.h"
#include "world/TriggerActions.h"

// MouseState is the state of the latest LatchMouse call and PrevMouseState that of the call
// before, so comparing the two shows what changed between updates.
MouseEvent MouseState;
MouseEvent PrevMouseState;

namespace {

// The manager in use. The constructor and destructor set it themselves, so creating a second
// manager replaces the first until the second is destroyed.
ScripInterfaceManager* g_manager = nullptr;

// A slot out of range or still empty falls back to MainFont. The result can still be null when
// MainFont is, which is why DrawScreenTexts tests it.
Font* FontOf(int number) {
  return (number >= 0 && number < kFontCacheSize && FontCache[number]) ? FontCache[number] : MainFont;
}

// One button of buttons 2 and 3: the click needs a release within 0.5 s of
// game time after the press.
void LatchTimedButton(bool down, float t, bool& Down, bool& Up, bool& Click, float& pressTime) {
  // Down still holds the previous latch here, so comparing it with `down` finds the edge. Click is
  // only ever set, not cleared, so the caller must reset it before the call. A press at t = 10.0
  // released at 10.5 is a click; released at 10.6 it sets Up alone.
  if (down) {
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

// The values of an attribute (none when the attribute is missing).
std::vector<CVar> Values(const XmlNode* node, const char* name) {
  std::vector<CVar> list;
  if (const XmlAttribute* a = node->FindAttribute(name)) a->ParseValueList(list);
  return list;
}

// Lets AddStaticText return early at several points without leaking the XML tree. Destroy has to
// come first, as it needs the node still alive.
struct XmlTreeDeleter {
  void operator()(XmlNode* node) const {
    node->Destroy();
    delete node;
  }
};

}  // namespace

// Works on a copy, so MouseState stays in pixels. LatchMouse has clamped the position to the
// screen, so the result lies in 0..1; with a screen size of zero the division is skipped and that
// axis keeps its pixel value.
MouseEvent GetNormalisedMouseState() {
  MouseEvent m = MouseState;
  if (ScreenWidth > 0.0f) m.posX /= ScreenWidth;
  if (ScreenHeight > 0.0f) m.posY /= ScreenHeight;
  return m;
}

void LatchMouse(const MouseLatchInput& in) {
  // The old state must be saved before any field changes, as the code below edits MouseState in
  // place and reads its old button flags to find presses and releases.
  PrevMouseState = MouseState;
  MouseEvent& m = MouseState;
  m.posX = in.cursorX;
  m.posY = in.cursorY;
  // The wheel movement is split into two non-negative amounts plus a running total. A movement of
  // -120 gives wheelUp 0 and wheelDown 120, and lowers wheelPos by 120.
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
  // Clicks last for a single latch: they are cleared here and set again only by a release found
  // below.
  m.b1Click = m.b2Click = m.b3Click = false;
  // Bit 0x80 is DirectInput's "button is down" flag. Button 1 differs from the other two: its
  // release is a click however long it was held, and its press time uses the wall clock rather
  // than game time.
  if (in.buttons[0] & 0x80) {
    if (!m.b1Down) {
      // The gap runs from press to press, so b1PressTime must be read before it is overwritten.
      // Presses at 5.0 and 5.4 make a double click, 5.0 and 5.6 do not. The flag stays set while
      // the button is held and is cleared by the first latch that finds it up.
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

ScripInterfaceManager* CreateWidgetManager() {
  // The pointer from new is not stored here because the constructor puts the object into g_manager
  // itself. Later calls return the manager already in use.
  if (!g_manager) new ScripInterfaceManager();
  return g_manager;
}

ScripInterfaceManager::ScripInterfaceManager() {
  ENGINE_LOG(1, "Create ScripInterfaceManager");
  // Scales from a 1024 by 768 layout to the real screen; the factor for the height is 1/768. A
  // 1280 by 960 screen gives 1.25 for both.
  scaleX = ScreenWidth / 1024.0f;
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
  ENGINE_LOG(1, "Free script interface elements");
  // Takes begin() afresh in each round, since deleting one widget can unregister others and make a
  // kept iterator invalid.
  while (!elements.empty()) {
    auto it = elements.begin();
    SIInterfaceElement* element = it->second;
    if (!element) {
      elements.erase(it);
      continue;
    }
    delete element;
    // An element registered under another name than its own stays in the map.
    auto again = elements.find(it->first);
    if (again != elements.end() && again->second == element) elements.erase(again);
  }
  ENGINE_LOG(1, "Free script sprites");
  ENGINE_LOG(1, "Free script textures");
  roots.clear();
  // Destroying the manager in use brings back the one before it; destroying another one leaves the
  // manager in use as it was.
  g_manager = inUse == this ? m_previous : inUse;
}

bool ScripInterfaceManager::Update(float) {
  // Iterates over a copy and empties the member first, so a deletion queued by a widget's
  // destructor goes into the fresh set and waits for the next update instead of changing the set
  // being walked.
  const std::set<std::string> queued = deleteQueue;
  deleteQueue.clear();
  for (const std::string& name : queued) DeleteElementNow(name);
  MouseLatchInput in;
  in.cursorX = MouseCursor[0];
  in.cursorY = MouseCursor[1];
  in.wheel = MouseDeviceState.lZ;
  for (int b = 0; b < 3; ++b) in.buttons[b] = MouseDeviceState.rgbButtons[b];
  // Two clocks are handed over: the scene clock times the double click of button 1, and the step
  // time, which is game time, times the clicks of buttons 2 and 3.
  in.wallClock = static_cast<float>(SceneClock.load());
  in.gameTime = GetStepTime()->now;
  in.screenWidth = ScreenWidth;
  in.screenHeight = ScreenHeight;
  LatchMouse(in);
  return true;
}

// The first widget under a name wins; a later one with the same name does not replace it. The two
// maps are checked separately, so a widget may enter roots even when its name is taken in
// elements.
void ScripInterfaceManager::AddElement(SIInterfaceElement* element) {
  if (!element) return;
  if (elements.find(element->name) == elements.end()) elements[element->name] = element;
  if (roots.find(element->name) == roots.end()) roots[element->name] = element;
}

// Takes the widget out of the drawing roots only; FindElement still finds it through elements.
void ScripInterfaceManager::RemoveFromRoots(const std::string& name) { roots.erase(name); }

void ScripInterfaceManager::UnregisterElement(SIInterfaceElement* element) {
  if (!element) return;
  // Only the entries that hold this element: a widget of the same name that
  // was registered first stays.
  auto e = elements.find(element->name);
  if (e != elements.end() && e->second == element) elements.erase(e);
  auto r = roots.find(element->name);
  if (r != roots.end() && r->second == element) roots.erase(r);
  // The entry is nulled rather than erased because Render may be walking this list by index;
  // erasing would shift the entries and skip a widget.
  for (SIInterfaceElement*& entry : renderList)
    if (entry == element) entry = nullptr;
}

// An unknown name gives null without a log line; only an empty name is logged.
SIInterfaceElement* ScripInterfaceManager::FindElement(const std::string& name) {
  if (name.empty()) {
    ENGINE_LOG(3, "wrong element name");
    return nullptr;
  }
  auto it = elements.find(name);
  return it == elements.end() ? nullptr : it->second;
}

// A widget of the right name but another type counts as not found, so a non-null result can be
// cast to the class that goes with `type`.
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

// Walks elements, not roots, so child widgets are hidden as well and each must be shown again by
// itself.
void ScripInterfaceManager::HideAllElements() {
  for (auto& entry : elements)
    if (entry.second) entry.second->SetVisible(false);
}

// Names are kept in a set, so asking twice for the same widget deletes it once, at the start of
// the next Update.
void ScripInterfaceManager::QueueElementDeletion(const std::string& name) { deleteQueue.insert(name); }

void ScripInterfaceManager::DeleteElementNow(const std::string& name) {
  // A deletion asked for while the widgets are drawn waits for the next
  // update: the render pass may still hold the widget.
  if (rendering) {
    deleteQueue.insert(name);
    return;
  }
  // The maps are not touched here: cleaning them is left to the widget's destructor, which
  // unregisters it. An unknown name does nothing, so a queued name whose widget has gone meanwhile
  // is harmless.
  if (SIInterfaceElement* element = FindElement(name)) delete element;
}

// Answers 1 when a widget was made and 0 for an empty or already used name; an existing widget is
// left unchanged.
int ScripInterfaceManager::AddStaticTextFromUniFile(const std::string& name, const std::string& file, int line) {
  if (name.empty()) {
    ENGINE_LOG(3, "wrong StaticText name or fileName");
    return 0;
  }
  if (elements.count(name)) return 0;
  SIStaticText* text = new SIStaticText(name, file, line);
  text->SetParent(nullptr);
  return 1;
}

SIStaticText* ScripInterfaceManager::AddStaticText(const std::string& name, const std::string& xmlFile) {
  if (name.empty() || xmlFile.empty()) {
    ENGINE_LOG(3, "wrong StaticText name or xmlName");
    return nullptr;
  }
  // A name in use returns the registered widget and the XML file is not read, so its settings have
  // no effect on that widget.
  auto existing = elements.find(name);
  if (existing != elements.end()) return static_cast<SIStaticText*>(existing->second);
  std::unique_ptr<XmlNode, XmlTreeDeleter> root(LoadXmlTree(xmlFile.c_str()));
  if (!root) return nullptr;
  // text_file is the one required attribute. The others are optional: when missing, or when a list
  // has too few values, the default set beside them stays.
  const XmlAttribute* textFile = root->FindAttribute("text_file");
  if (!textFile) return nullptr;
  int line = -1;
  const std::vector<CVar> lineValues = Values(root.get(), "text_line_num");
  if (!lineValues.empty()) line = lineValues[0].intValue;
  SIRect position;
  const std::vector<CVar> pos = Values(root.get(), "position");
  if (pos.size() >= 4) position = {pos[0].floatValue, pos[1].floatValue, pos[2].floatValue, pos[3].floatValue};
  float rowWidth = 0.0f, rowHeight = 0.0f;
  const std::vector<CVar> rw = Values(root.get(), "row_width");
  // Row sizes are scaled from the 1024 by 768 layout in both metrics modes, unlike the position,
  // which is scaled only in absolute mode. On a 1280 pixel wide screen a row_width of 200 becomes
  // 250.
  if (!rw.empty()) rowWidth = rw[0].floatValue * ScreenWidth / 1024.0f;
  const std::vector<CVar> rh = Values(root.get(), "row_height");
  if (!rh.empty()) rowHeight = rh[0].floatValue * ScreenHeight / 768.0f;
  SIColor colour;
  const std::vector<CVar> c = Values(root.get(), "color");
  if (c.size() >= 4) colour = {c[0].floatValue, c[1].floatValue, c[2].floatValue, c[3].floatValue};
  int mode = kMetricsAbsolute;
  if (const XmlAttribute* m = root->FindAttribute("metrics_mode"))
    if (m->GetValue() == "relative") mode = kMetricsRelative;
  const std::vector<CVar> header = Values(root.get(), "ignore_header");
  const bool ignoreHeader = !header.empty() && header[0].boolValue;
  const std::vector<CVar> centred = Values(root.get(), "centered");
  const bool isCentred = !centred.empty() && centred[0].boolValue;
  int fontSlot = -1;
  const std::vector<CVar> f = Values(root.get(), "font");
  // The font needs all four values: its name, a number and two flags. With fewer, fontSlot stays
  // -1 and the widget keeps the font it was made with.
  if (f.size() >= 4)
    fontSlot = GetFont(f[0].text.c_str(), f[1].intValue, f[2].boolValue, f[3].boolValue, true);

  SIStaticText* text = new SIStaticText(name, textFile->GetValue(), line);
  // In absolute mode the four numbers are layout pixels and are scaled here: on a 1280 by 960
  // screen, 100, 40 becomes 125, 50. In relative mode they are passed on as written.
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
  // Centring replaces any row_width from the file with the rectangle's third value. This must come
  // after the scaling above, so that the width is in the same units as the rectangle passed to
  // SetRect.
  if (isCentred) text->rowWidth = position.x2;
  if (ignoreHeader) text->StripHeader();
  if (fontSlot != -1 && f.size() >= 4) text->SetFont(fontSlot);
  text->SetParent(nullptr);
  return text;
}

SIInterfaceElement* ScripInterfaceManager::FindOrCreateStaticText(const std::string& name, const std::string& kind,
                                                                  const std::string& xmlFile) {
  if (name.empty() || kind.empty() || xmlFile.empty()) return nullptr;
  // An existing widget is returned whatever its type; `kind` decides only what may be created, and
  // a kind other than StaticText creates nothing.
  if (SIInterfaceElement* element = FindElement(name)) return element;
  if (kind == "StaticText") return AddStaticText(name, xmlFile);
  return nullptr;
}

// Answers -1 for an unknown widget, else 1. Render groups its list by the widget's target, and a
// root without one is drawn on the back buffer.
int ScripInterfaceManager::SetElementRenderTarget(const std::string& name, RenderTargetRecord* record) {
  SIInterfaceElement* element = FindElement(name);
  if (!element) return -1;
  element->SetRenderTarget(record);
  return 1;
}

// Follows model name to model index, material, diffuse texture slot and finally that slot's render
// target. Each index is checked before use, and a break anywhere in the chain gives null. A model
// not yet in the table may be loaded by this call.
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

// The lock lets other threads queue texts while DrawScreenTexts empties the list. The record is
// taken by value and moved in, so callers can hand over their string without a copy.
void ScripInterfaceManager::QueueText(ScreenTextRecord record) {
  std::lock_guard<std::mutex> lock(screenTextLock);
  screenTexts.push_back(std::move(record));
}

void ScripInterfaceManager::QueueBoxedText(int font, float x, float y, const std::u16string& text, uint32_t colour,
                                           float width, float height, uint8_t alphaRef, bool centred) {
  ScreenTextRecord r;
  // The font number is narrowed to a byte, so -1 becomes 255 here and not a negative slot.
  r.font = static_cast<uint8_t>(font);
  r.text = text;
  r.x = x;
  r.y = y;
  r.colour = colour;
  r.alphaRef = alphaRef;
  r.boxed = true;
  r.centred = centred;
  r.width = width;
  r.height = height;
  QueueText(std::move(r));
}

// Draws inside the box without centring; AddScreenTextInRect differs from it only in the centred
// flag.
void ScripInterfaceManager::AddScreenText(int font, float x, float y, const std::u16string& text, uint32_t colour,
                                          float width, float height, uint8_t alphaRef) {
  QueueBoxedText(font, x, y, text, colour, width, height, alphaRef, false);
}

void ScripInterfaceManager::AddScreenTextInRect(int font, float x, float y, const std::u16string& text,
                                                uint32_t colour, float width, float height, uint8_t alphaRef) {
  QueueBoxedText(font, x, y, text, colour, width, height, alphaRef, true);
}

// Leaves boxed, centred and the box size at the record's defaults, which makes DrawScreenTexts
// take the plain branch at x, y. The narrow text is widened here, as the queue holds UTF-16 only.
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

// Stops the sounds and forgets them without deleting them; the list does not own its entries.
void ScripInterfaceManager::StopInterfaceSounds() {
  for (SoundSource* sound : sounds)
    if (sound) sound->Stop();
  sounds.clear();
}

void ScripInterfaceManager::DrawScreenTexts() {
  std::vector<ScreenTextRecord> texts;
  {
    std::lock_guard<std::mutex> lock(screenTextLock);
    // Swapping under the lock keeps it held only briefly: drawing runs without it, and texts
    // queued meanwhile go to the next call. A second call in the same frame finds only what was
    // added since.
    texts.swap(screenTexts);
  }
  for (const ScreenTextRecord& t : texts) {
    Font* font = FontOf(t.font);
    if (!font) continue;
    // Centred is tested before boxed because centred records from QueueBoxedText have both flags
    // set. The rectangle is cut to whole pixels: x 10.6 with width 100.7 gives 10 to 111.
    if (t.centred) {
      const RECT r{static_cast<LONG>(t.x), static_cast<LONG>(t.y), static_cast<LONG>(t.x + t.width),
                   static_cast<LONG>(t.y + t.height)};
      font->DrawTextWideCentered(t.colour, t.text.c_str(), t.alphaRef, &r);
    } else if (!t.boxed) {
      font->DrawTextWide(t.x, t.y, t.colour, t.text.c_str(), t.alphaRef);
    } else {
      // DrawTextWideInRect takes y by pointer, so it gets a local copy and the record stays
      // unchanged.
      float y = t.y;
      font->DrawTextWideInRect(t.x, &y, t.colour, t.text.c_str(), t.width, t.height, t.alphaRef, nullptr, 0);
    }
  }
}

void ScripInterfaceManager::Render(float dt) {
  // A camera path hides the interface only while MenuState is 0, so a menu opened during one is
  // still drawn.
  if (!cv::gui || VideoPlaying.load() || (CameraPathActive.load() != 0 && MenuState.load() == 0) ||
      !cv::hudenable) {
    // Texts queued for a frame that draws no interface are dropped, so that
    // the queue cannot grow while the interface stays hidden.
    std::lock_guard<std::mutex> lock(screenTextLock);
    screenTexts.clear();
    return;
  }
  renderList.clear();
  // Back buffer widgets go first, followed by those with a render target, target by target.
  // Keeping each target's widgets together saves target switches in the passes below.
  for (auto& entry : roots)
    if (entry.second && entry.second->visible && !entry.second->renderTarget) renderList.push_back(entry.second);
  for (RenderTargetRecord* record : RenderTargetTextures)
    for (auto& entry : roots)
      if (entry.second && entry.second->visible && entry.second->renderTarget == record)
        renderList.push_back(entry.second);
  IDirect3DDevice9* device = RenderDevice.device;
  for (RenderTargetRecord* record : RenderTargetTextures) {
    if (!record || !record->surface) continue;  // never clear the back buffer in its place
    // A target that was already active stays active after the clear; only one activated here is
    // released again. The clear fills it with opaque blue.
    const bool wasActive = record->active;
    ActivateRenderTarget(record);
    if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    if (!wasActive) DeactivateRenderTarget(record);
  }
  // From here until the flag is reset, DeleteElementNow only queues. There must be no return in
  // between, or deletions would be put off for good.
  rendering = true;
  RenderTargetRecord* current = nullptr;
  // Draws in 32 passes, lowest queue first, so a higher renderQueue lies on top; inside one queue
  // the list order decides. A root whose renderQueue is outside 0..31 is not drawn.
  for (int q = 0; q < 32; ++q) {
    for (size_t i = 0; i < renderList.size(); ++i) {
      SIInterfaceElement* e = renderList[i];
      if (e) SwitchRenderTarget(current, e->renderTarget);
      // Queued texts go over queues 0 to 15 and under 16 to 31. This stands before the null test
      // so that the texts are still drawn when the first widget was destroyed during the pass.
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
}

// Expects five values, the widget's name and the four numbers for SetRect, parsed like an XML
// attribute's list. Only a wrong number of values returns 0; an unknown widget is logged but still
// returns 1, as does a missing manager.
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
