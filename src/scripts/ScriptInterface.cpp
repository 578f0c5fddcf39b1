/*
 * Turns calls that carry only names and plain values into work on live widgets. Accessors for an
 * existing widget run through WithElement or a thin wrapper over it, which finds the manager,
 * takes the registry lock, resolves the name, checks the kind and then runs a short lambda on the
 * widget. Calls that create something go through WithManager, which supplies the manager and
 * leaves locking to the lambda or the manager. Reparenting and deletion take the lock themselves.
 * Without a manager these calls give their failure value, or do nothing, and log no row. The
 * cursor type and the fire key flag are globals set outside the lock.
 */
#include "scripts/ScriptInterface.h"

#include <mutex>

#include "base/log/LogMgr.h"
#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/interface/SIStaticText.h"
#include "scripts/interface/SIDigitCounter.h"
#include "scripts/interface/siButton.h"
#include "scene/SceneSetup.h"
#include "device/Font.h"

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// The common shape: empty name, missing widget, wrong kind (typeMessage;
// none when any kind will do) each log a row and give `fail`; otherwise the
// result of f(element). Runs under the registry lock.
template <typename R, typename F>
R WithElement(const std::string& name, R fail, int type, const char* typeMessage, F f, int type2 = -2) {
  // The return type R is deduced from `fail` alone and the result of f is converted to it, so the
  // type of the failure value matters: -1 gives an int, -1.0f a float. A missing manager returns
  // before any logging, as there is no registry to lock yet.
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return fail;
  // Held from before the lookup until f has returned, so a thread that deletes widgets under this
  // lock cannot free the element while f uses it. The mutex is recursive, which lets callers such
  // as WithSprite hold it already.
  Guard lock(m->RegistryLock());
  if (name.empty()) {
    ENGINE_LOG(3, "wrong element name");
    return fail;
  }
  SIInterfaceElement* e = m->Lookup(name, -1);
  if (!e) {
    ENGINE_LOG(3, "element with name [%s] not found", name.c_str());
    return fail;
  }
  // A type of -1 accepts any kind and skips the message, which is why such callers may pass a null
  // typeMessage. type2 is a second accepted kind: the text setters pass kSITextEdit there, so both
  // kSIStaticText and kSITextEdit get through. Its default of -2 stands for no second kind.
  if (type != -1 && e->type != type && e->type != type2) {
    ENGINE_LOG(3, typeMessage, name.c_str());
    return fail;
  }
  return f(e);
}

template <typename F>
int Any(const std::string& name, F f) {
  // The first -1 is the failure result, the second the "any kind" type. The inner lambda brings
  // whatever f returns to the int that R was deduced as.
  return WithElement(name, -1, -1, nullptr, [&](SIInterfaceElement* e) { return f(e); });
}

template <typename F>
float AnyFloat(const std::string& name, F f) {
  // Needs its own wrapper because Any would cut the value down to an int: a rotation of 0.75 would
  // come back as 0.
  return WithElement(name, -1.0f, -1, nullptr, [&](SIInterfaceElement* e) { return f(e); });
}

// These serve as format strings for ENGINE_LOG with the widget name as the one argument, so each
// must keep exactly one %s.
constexpr const char* kNotImageSet = "element with name [%s] not image set class";
constexpr const char* kNotCounter = "element with name [%s] not digit counter class";
constexpr const char* kNotButton = "element with name [%s] not a button class";
constexpr const char* kNotStatic = "element with name [%s] not static text";
constexpr const char* kNotText = "element with name [%s] not text";

template <typename F>
uint8_t Counter(const std::string& name, F f) {
  // The cast makes R a uint8_t; a plain 255 would deduce int. Lambdas passed here must return
  // uint8_t as well, hence the uint8_t(1) in the setters below. The static_cast to SIDigitCounter
  // is sound only because the kind check has already run.
  return WithElement(name, static_cast<uint8_t>(255), kSIDigitCounter, kNotCounter,
                     [&](SIInterfaceElement* e) { return f(static_cast<SIDigitCounter*>(e)); });
}

// An unchecked cast: call it only after WithElement has let the kind through. Some callers also
// admit kSITextEdit, so that widget class has to keep SIStaticText as a base.
SIStaticText* AsText(SIInterfaceElement* e) { return static_cast<SIStaticText*>(e); }

// The sprite of a sprite-taking accessor, looked up before the kind check.
template <typename T, typename F>
int WithSprite(const std::string& name, const std::string& sprite, int type, const char* message, F f) {
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return -1;
  Guard lock(m->RegistryLock());
  // Passes -1 as the type so that WithElement checks only the name; the kind is compared below,
  // after the sprite. With both a bad sprite and a wrong kind, the log row therefore names the
  // sprite. The nested call locks a second time on the same thread, which only a recursive mutex
  // allows.
  return WithElement(name, -1, -1, nullptr, [&](SIInterfaceElement* e) {
    SISprite* s = m->FindSprite(sprite);
    if (!s) {
      ENGINE_LOG(3, "sprite with name [%s] not found", sprite.c_str());
      return -1;
    }
    if (e->type != type) {
      ENGINE_LOG(3, message, name.c_str());
      return -1;
    }
    f(static_cast<T*>(e), s);
    return 1;
  });
}

template <typename F>
int WithManager(int fail, F f) {
  // Takes no lock of its own. A lambda that needs several manager calls to see one unchanged
  // registry has to create a Guard itself, as siElementSetRendetTarget does.
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return fail;
  return f(m);
}

}  // namespace

MouseEvent getMouseState() { return GetNormalisedMouseState(); }

int addScriptSprite(const std::string& sprite, const std::string& texture, int x1, int y1, int x2, int y2) {
  // A missing manager gives 0 in the creation calls, where the accessors give -1; otherwise the
  // manager's own result is passed on unchanged.
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->AddScriptSprite(sprite, texture, x1, y1, x2, y2); });
}
int addStaticImage(const std::string& name, const std::string& sprite, const std::string& parent) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->AddStaticImage(name, sprite, parent); });
}
int addImageSet(const std::string& name, const std::string& parent) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->AddImageSet(name, parent); });
}
int addElementPanel(const std::string& name, const std::string& xmlFile, const std::string& parent) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->AddElementPanel(name, xmlFile, parent); });
}
int addStaticTextFromUniFile(const std::string& name, const std::string& textFile, uint32_t line) {
  return WithManager(0, [&](ScripInterfaceManager* m) {
    Guard lock(m->RegistryLock());
    return m->AddStaticTextFromUniFile(name, textFile, static_cast<int>(line));
  });
}
int addStaticText(const std::string& name, const std::string& xmlFile) {
  // Three outcomes: -1 for an empty argument, found before the manager is even asked for, 0 when
  // there is no manager or it made no text, and 1 when it did.
  if (name.empty() || xmlFile.empty()) return -1;
  return WithManager(0, [&](ScripInterfaceManager* m) {
    Guard lock(m->RegistryLock());
    return m->AddStaticText(name, xmlFile) ? 1 : 0;
  });
}

int siElementIsVisible(const std::string& n) { return Any(n, [](SIInterfaceElement* e) { return e->visible ? 1 : 0; }); }
int siElementSetVisible(const std::string& n, bool v) {
  // The comma runs the setter and then yields 1, so a setter whose own result is void or of no
  // interest still gives the lambda an int. The other setters below use the same form.
  return Any(n, [&](SIInterfaceElement* e) { return e->SetVisible(v), 1; });
}
int siElementShow(const std::string& n) { return siElementSetVisible(n, true); }
int siElementHide(const std::string& n) { return siElementSetVisible(n, false); }
int siElementSetRenderQueue(const std::string& n, uint8_t q) {
  // Caps the queue at 31: 31 stays 31, while 32 or 200 both become 31.
  return Any(n, [&](SIInterfaceElement* e) { return e->SetRenderQueue(q >= 32 ? 31 : q), 1; });
}
int siElementGetRenderQueue(const std::string& n) { return Any(n, [](SIInterfaceElement* e) { return int(e->renderQueue); }); }
int siElementSetInputActive(const std::string& n, bool on) {
  return Any(n, [&](SIInterfaceElement* e) { return e->SetAcceptsInput(on), 1; });
}
float siElementGetRotation(const std::string& n) { return AnyFloat(n, [](SIInterfaceElement* e) { return e->rotation; }); }
int siElementSetRotation(const std::string& n, float r) { return Any(n, [&](SIInterfaceElement* e) { return e->rotation = r, 1; }); }
int siElementGetBlendType(const std::string& n) { return Any(n, [](SIInterfaceElement* e) { return int(e->blendType); }); }
int siElementSetBlendType(const std::string& n, uint8_t v) { return Any(n, [&](SIInterfaceElement* e) { return e->blendType = v, 1; }); }
int siElementGetAlphaTest(const std::string& n) { return Any(n, [](SIInterfaceElement* e) { return int(e->alphaTest); }); }
int siElementSetAlphaTest(const std::string& n, uint8_t v) { return Any(n, [&](SIInterfaceElement* e) { return e->alphaTest = v, 1; }); }
int siElementGetZOrder(const std::string& n) { return Any(n, [](SIInterfaceElement* e) { return int(e->zOrder); }); }
int siElementSetZOrder(const std::string& n, uint8_t v) { return Any(n, [&](SIInterfaceElement* e) { return e->zOrder = v, 1; }); }
int siElementGetPosition(const std::string& n, float& x1, float& y1, float& x2, float& y2) {
  return Any(n, [&](SIInterfaceElement* e) {
    // The references are written only inside the lambda, so after a -1 the caller's four variables
    // still hold what they held before.
    x1 = e->rect.x1, y1 = e->rect.y1, x2 = e->rect.x2, y2 = e->rect.y2;
    return 1;
  });
}
int siElementSetPosition(const std::string& n, float x1, float y1, float x2, float y2) {
  return Any(n, [&](SIInterfaceElement* e) { return e->SetRect(x1, y1, x2, y2), 1; });
}
int siElementGetCenterPos(const std::string& n, float& x, float& y) {
  return Any(n, [&](SIInterfaceElement* e) { return e->GetCenter(&x, &y), 1; });
}
int siElementSetCenterPos(const std::string& n, float x, float y) {
  return Any(n, [&](SIInterfaceElement* e) { return e->SetCenter(x, y), 1; });
}
int siElementGetMetrics(const std::string& n) { return Any(n, [](SIInterfaceElement* e) { return int(e->metricsMode); }); }
int siElementSetMetrics(const std::string& n, int m) { return Any(n, [&](SIInterfaceElement* e) { return e->SetMetricsMode(m), 1; }); }
int siElementGetSizeMode(const std::string& n) { return Any(n, [](SIInterfaceElement* e) { return int(e->sizeMode); }); }
int siElementSetSizeMode(const std::string& n, int m) { return Any(n, [&](SIInterfaceElement* e) { return e->SetSizeMode(m), 1; }); }
SIColor siElementGetColor(const std::string& n) {
  return WithElement(n, SIColor{0, 0, 0, 0}, -1, nullptr, [](SIInterfaceElement* e) { return e->GetColor(); });
}
int siElementSetColor(const std::string& n, const SIColor& c) { return Any(n, [&](SIInterfaceElement* e) { return e->SetColor(c), 1; }); }
int siElementIsFlashing(const std::string& n) { return Any(n, [](SIInterfaceElement* e) { return e->flashing ? 1 : 0; }); }
int siElementSetFlashing(const std::string& n, bool on) { return Any(n, [&](SIInterfaceElement* e) { return e->flashing = on, 1; }); }
float siElementGetFlashingTTL(const std::string& n) { return AnyFloat(n, [](SIInterfaceElement* e) { return e->flashingTTL; }); }
int siElementSetFlashingTTL(const std::string& n, float t) {
  return Any(n, [&](SIInterfaceElement* e) {
    e->flashingTTL = t;
    // The timer restarts at twice the TTL, so a TTL of 0.5 sets it to 1.0. Whether the widget
    // flashes at all is left as it was.
    e->flashingTimer = 2.0f * t;
    return 1;
  });
}
int siElementSetFlashingParam(const std::string& n, bool on, float t) {
  return Any(n, [&](SIInterfaceElement* e) {
    // Sets the same TTL and timer pair as siElementSetFlashingTTL, plus the switch, under one
    // lock, so no other holder of the lock sees the new switch with the old timing.
    e->flashingTTL = t;
    e->flashing = on;
    e->flashingTimer = 2.0f * t;
    return 1;
  });
}
int siElementGetScrollParams(const std::string& n, float& sx, float& sy, float& interval) {
  return Any(n, [&](SIInterfaceElement* e) {
    sx = e->scrollSpeedX, sy = e->scrollSpeedY, interval = e->scrollInterval;
    return 1;
  });
}
int siElementSetScrollParams(const std::string& n, float sx, float sy, float interval) {
  return Any(n, [&](SIInterfaceElement* e) {
    // Zeroing the offsets makes the scroll start over from its initial place instead of jumping on
    // from where the old speeds had left it. The timer is refilled with the whole new interval for
    // the same reason.
    e->scrollOffsetX = e->scrollOffsetY = 0.0f;
    e->scrollSpeedX = sx;
    e->scrollSpeedY = sy;
    e->scrollInterval = e->scrollTimer = interval;
    return 1;
  });
}
int siElementSetColorLerpParam(const std::string& n, const SIColor& c, float rate) {
  return Any(n, [&](SIInterfaceElement* e) { return e->StartColorLerp(c, rate), 1; });
}
bool siElementSetEventHandler(const std::string& n, SIEventCallback callback) {
  return WithElement(n, false, -1, nullptr, [&](SIInterfaceElement* e) { return e->SetEventCallback(callback), true; });
}
int siElementIsOnTop(const std::string& n) { return Any(n, [](SIInterfaceElement* e) { return e->onTop ? 1 : 0; }); }
int siElementSetOnTop(const std::string& n, bool on) { return Any(n, [&](SIInterfaceElement* e) { return e->onTop = on, 1; }); }

int siElementSetParent(const std::string& name, const std::string& parentName) {
  // Two widgets are involved, so this does not use WithElement. One lock covers both lookups, the
  // walk up the parents and the move, so the tree that was checked is the tree that is changed.
  // The result is 1 when moved, 0 when the move is refused and -1 for an empty or unknown name.
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return -1;
  Guard lock(m->RegistryLock());
  if (name.empty() || parentName.empty()) {
    ENGINE_LOG(3, "wrong element name or parent name");
    return -1;
  }
  // Compared before any lookup, so a name given as its own parent yields 0 even when no such
  // widget exists.
  if (name == parentName) {
    ENGINE_LOG(4, "ARE YOU CRETIN???");
    return 0;
  }
  SIInterfaceElement* e = m->Lookup(name, -1);
  if (!e) {
    ENGINE_LOG(3, "element with name [%s] not found", name.c_str());
    return -1;
  }
  SIInterfaceElement* p = m->Lookup(parentName, -1);
  if (!p) {
    ENGINE_LOG(3, "parent element with name [%s] not found", parentName.c_str());
    return -1;
  }
  // A widget under its own descendant would form a loop that no one draws
  // or frees.
  for (SIInterfaceElement* up = p; up; up = up->parent)
    if (up == e) {
      // Example: A holds B and B holds C. Putting A under C walks C, B, A, meets A and stops here
      // with the tree unchanged. Putting C under A walks only A and its parents, never meets C and
      // goes ahead.
      ENGINE_LOG(3, "element with name [%s] cannot go under its own child", name.c_str());
      return 0;
    }
  e->SetParent(p);
  return 1;
}

std::string siElementGetParent(const std::string& n) {
  // An empty string means the lookup failed, while the text "NULL" means the widget exists but has
  // no parent, so callers can tell the two apart.
  return WithElement(n, std::string(), -1, nullptr,
                     [](SIInterfaceElement* e) { return e->parent ? e->parent->name : std::string("NULL"); });
}

void siElementDelete(const std::string& n) {
  if (ScripInterfaceManager* m = GetWidgetManager()) {
    Guard lock(m->RegistryLock());
    // Hands the name over without looking it up here, so empty and unknown names are left to the
    // manager. Queuing, unlike siElementDeleteNow, does not ask for the widget to go within this
    // call.
    m->QueueElementDeletion(n);
  }
}

void siElementDeleteNow(const std::string& n) {
  if (ScripInterfaceManager* m = GetWidgetManager()) {
    Guard lock(m->RegistryLock());
    m->DeleteElementNow(n);
  }
}

int siElementSetRendetTarget(const std::string& model, int material, const std::string& name) {
  return WithManager(-1, [&](ScripInterfaceManager* m) {
    Guard lock(m->RegistryLock());
    // The target is looked up before the widget, so an unknown model and material pair returns -1
    // without touching the widget.
    RenderTargetRecord* record = m->FindModelRenderTarget(model, material);
    if (!record) {
      ENGINE_LOG(1, "Render target for %s %d not found", model.c_str(), material);
      return -1;
    }
    // Only a result of 1 leads to the model and index being stored below; on any other result the
    // widget keeps the pair it had, so the stored pair does not name a target that was not bound.
    const int result = m->SetElementRenderTarget(name, record);
    // Kept for the save file, which binds the widget to the same target again.
    if (SIInterfaceElement* e = result == 1 ? m->Lookup(name, -1) : nullptr) {
      e->renderTargetModel = model;
      e->renderTargetIndex = material;
    }
    return result;
  });
}

int imageSetAddSprite(const std::string& name, const std::string& sprite) {
  return WithSprite<SIImageSet>(name, sprite, kSIImageSet, kNotImageSet,
                                [](SIImageSet* set, SISprite* s) { set->AddSprite(s); });
}
int imageSetGetCurrent(const std::string& n) {
  return WithElement(n, -1, kSIImageSet, kNotImageSet,
                     [](SIInterfaceElement* e) { return static_cast<SIImageSet*>(e)->GetCurrent(); });
}
std::string imageSetGetCurrentName(const std::string& n) {
  return WithElement(n, std::string(), kSIImageSet, kNotImageSet,
                     [](SIInterfaceElement* e) { return static_cast<SIImageSet*>(e)->GetCurrentName(); });
}
int imageSetSetCurrent(const std::string& n, uint32_t index) {
  return WithElement(n, -1, kSIImageSet, kNotImageSet, [&](SIInterfaceElement* e) {
    // Values too big for an int become -1 instead of some other negative number: 4294967295, which
    // is what -1 turns into as a uint32_t, and 0x80000000 both arrive as -1. An index such as 3
    // passes unchanged.
    return static_cast<SIImageSet*>(e)->SetCurrent(index > 0x7FFFFFFFu ? -1 : static_cast<int>(index));
  });
}
int imageSetSetCurrentName(const std::string& n, const std::string& sprite) {
  return WithElement(n, -1, kSIImageSet, kNotImageSet,
                     [&](SIInterfaceElement* e) { return static_cast<SIImageSet*>(e)->SetCurrentName(sprite); });
}

int buttonEnable(const std::string& n, bool on) {
  return WithElement(n, -1, kSIButton, kNotButton,
                     [&](SIInterfaceElement* e) { return static_cast<SIButton*>(e)->SetEnabled(on), 1; });
}
int buttonCheck(const std::string& n, bool on) {
  return WithElement(n, -1, kSIButton, kNotButton,
                     [&](SIInterfaceElement* e) { return static_cast<SIButton*>(e)->SetChecked(on), 1; });
}

int staticTextSetFont(const std::string& n, uint32_t font) {
  // Repeats the name check of WithElement so that an empty name is reported ahead of a bad font
  // number.
  if (n.empty()) {
    ENGINE_LOG(3, "wrong element name");
    return -1;
  }
  // The order matters: the two range tests must come before FontCache is indexed, and the test
  // against 16 makes the cast to int harmless for huge values. A slot within range that holds no
  // font is refused too.
  if (font >= 16 || static_cast<int>(font) >= kFontCacheSize || !FontCache[font]) {
    ENGINE_LOG(3, "wrong font number");
    return -1;
  }
  return WithElement(n, -1, kSIStaticText, kNotStatic,
                     [&](SIInterfaceElement* e) { return AsText(e)->SetFont(static_cast<int>(font)), 1; });
}
int staticTextSetText(const std::string& n, const std::string& text) {
  // Accepts a static text or a text edit through the second kind at the end of the call. The font,
  // row size and colour loop setters leave that argument out and so refuse a text edit.
  return WithElement(
      n, -1, kSIStaticText, kNotText, [&](SIInterfaceElement* e) { return AsText(e)->SetTextNarrow(text), 1; },
      kSITextEdit);
}
int staticTextSetTextWide(const std::string& n, const std::u16string& text) {
  return WithElement(
      n, -1, kSIStaticText, kNotText, [&](SIInterfaceElement* e) { return AsText(e)->SetText(text), 1; },
      kSITextEdit);
}
int staticTextSetRowWidthHeight(const std::string& n, float w, float h) {
  return WithElement(n, -1, kSIStaticText, kNotStatic, [&](SIInterfaceElement* e) {
    AsText(e)->rowWidth = w;
    AsText(e)->rowHeight = h;
    return 1;
  });
}
int staticTextSetColorLerpLoop(const std::string& n, bool on) {
  return WithElement(n, -1, kSIStaticText, kNotStatic,
                     [&](SIInterfaceElement* e) { return AsText(e)->SetColorLoop(on), 1; });
}
// These three find the text in the element registry (texts and text edits).
int staticTextGetNumSimbols(const std::string& n) {
  return WithElement(
      n, -1, kSIStaticText, kNotText, [](SIInterfaceElement* e) { return int(AsText(e)->numSymbols); }, kSITextEdit);
}
int staticTextSetNumSimbols(const std::string& n, uint32_t count) {
  return WithElement(
      n, -1, kSIStaticText, kNotText,
      [&](SIInterfaceElement* e) {
        SIStaticText* t = AsText(e);
        // Keeps numSymbols within the current text: for a text of 5 units a count of 9 is stored
        // as 5 and a count of 3 as 3. The limit is taken at the time of the call, so set the text
        // first and the count after it.
        t->numSymbols = static_cast<int32_t>(count > t->text.size() ? t->text.size() : count);
        return 1;
      },
      kSITextEdit);
}
int staticTextGetOriginalLen(const std::string& n) {
  return WithElement(
      n, -1, kSIStaticText, kNotText, [](SIInterfaceElement* e) { return int(AsText(e)->text.size()); }, kSITextEdit);
}

int addDigitCounter(const std::string& name, uint8_t digits, const std::string& parent, float x1, float y1, float x2,
                    float y2) {
  return WithManager(0, [&](ScripInterfaceManager* m) {
    return m->AddDigitCounter(name, digits, parent, x1, y1, x2, y2);
  });
}
int digitCounterAddSprite(const std::string& name, const std::string& sprite) {
  return WithSprite<SIDigitCounter>(name, sprite, kSIDigitCounter, "element with name [%s] not  digit counter class",
                                    [](SIDigitCounter* c, SISprite* s) { c->AddSprite(s); });
}
void digitCounterSetValue(const std::string& n, uint32_t v) {
  Counter(n, [&](SIDigitCounter* c) { return c->SetValue(v), uint8_t(1); });
}
void digitCounterSetRect(const std::string& n, float x1, float y2, float x2, float y1) {
  Counter(n, [&](SIDigitCounter* c) {
    // The arguments arrive as x1, y2, x2, y1 and are put in x1, y1, x2, y2 order here. A call with
    // 0, 10, 20, 5 stores x1 = 0, y1 = 5, x2 = 20, y2 = 10.
    c->counterRect = {x1, y1, x2, y2};
    return uint8_t(1);
  });
}
int digitCounterGetRect(const std::string& n, float& x1, float& y2, float& x2, float& y1) {
  // Counter reports failure as 255, so the result is mapped to the 1 and -1 of the int accessors;
  // returning it directly would give callers 255 for a missing counter.
  return Counter(n, [&](SIDigitCounter* c) {
           x1 = c->counterRect.x1, y1 = c->counterRect.y1, x2 = c->counterRect.x2, y2 = c->counterRect.y2;
           return uint8_t(1);
         }) == 1
             ? 1
             : -1;
}
void digitCounterSetAlphaTest(const std::string& n, uint8_t v) {
  Counter(n, [&](SIDigitCounter* c) { return c->digitAlphaTest = v, uint8_t(1); });
}
uint8_t digitCounterGetAlphaTest(const std::string& n) { return Counter(n, [](SIDigitCounter* c) { return c->digitAlphaTest; }); }
void digitCounterSetBlendType(const std::string& n, uint8_t v) {
  Counter(n, [&](SIDigitCounter* c) { return c->digitBlendType = v, uint8_t(1); });
}
uint8_t digitCounterGetBlendType(const std::string& n) { return Counter(n, [](SIDigitCounter* c) { return c->digitBlendType; }); }
uint8_t digitCounterSetColor(const std::string& n, float r, float g, float b, float a) {
  return Counter(n, [&](SIDigitCounter* c) {
    // The colour is stored with alpha first, whereas the parameters have it last, so the order of
    // this list must not be changed to match the signature.
    c->digitColor = {a, r, g, b};
    return uint8_t(1);
  });
}
uint8_t digitCounterGetColor(const std::string& n, float& r, float& g, float& b, float& a) {
  return Counter(n, [&](SIDigitCounter* c) {
    r = c->digitColor.r, g = c->digitColor.g, b = c->digitColor.b, a = c->digitColor.a;
    return uint8_t(1);
  });
}
// The cursor type is the index of the cursor picture the frame draws at the
// screen centre (the renderer checks it against its pictures).
uint32_t getCursorType() { return static_cast<uint32_t>(AimCursorIndex); }
// Values above 0x7FFFFFFF are stored as -1, which getCursorType hands back as 4294967295. So
// 4294967295 survives a set and a get, but 0x80000000 also reads back as 4294967295.
void setCursorType(uint32_t value) { AimCursorIndex = value > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(value); }

int addListBox(const std::string& name, const std::string& parent) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->CreateListBox(name, parent); });
}
int listBoxAddItem(const std::string& n, const std::string& text) {
  // Fails with 0, not the -1 of the other kind-checked accessors. The text goes through
  // WidenNarrowText, as it does when removing and selecting, so the same narrow string yields the
  // same row text in all three calls.
  return WithElement(n, 0, kSIListBox, "element with name [%s] not list box", [&](SIInterfaceElement* e) {
    static_cast<SIListBox*>(e)->AddRow(WidenNarrowText(text));
    return 1;
  });
}
int listBoxRemoveItem(const std::string& n, const std::string& text) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->RemoveListBoxRow(n, WidenNarrowText(text)); });
}
int listBoxSetRowHeight(const std::string& n, float h) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->SetListBoxRowHeight(n, h); });
}
std::u16string listBoxGetSelectedText(const std::string& n) {
  ScripInterfaceManager* m = GetWidgetManager();
  return m ? m->GetListBoxSelectedText(n) : std::u16string();
}
int listBoxSelectItem(const std::string& n, const std::string& text) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->SelectListBoxRow(n, WidenNarrowText(text)); });
}

int addInterfaceElement(const std::string& name, int kind, const std::string& xmlFile) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->AddInterfaceElement(name, kind, xmlFile); });
}
int addButtonFromXml(const std::string& name, const std::string& xmlFile, const std::string& parent,
                     bool suffixChildNames) {
  return WithManager(0, [&](ScripInterfaceManager* m) {
    return m->AddButtonFromXml(name, xmlFile, parent, suffixChildNames);
  });
}
int addCameraRender(const std::string& name, const std::string& text, const std::string& parent) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->AddCameraRender(name, text, parent); });
}
int addStaticImageFromXml(const std::string& name, const std::string& xmlFile, const std::string& parent) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->AddStaticImageFromXml(name, xmlFile, parent); });
}
int addSwitcher(const std::string& name, const std::string& xmlFile) {
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->CreateSwitcher(name, xmlFile); });
}
int addTextEdit(const std::string& name, const std::string& xmlFile) {
  // An empty file name gives -1 before the manager is looked for; after that, 0 can also mean that
  // there is no manager.
  if (xmlFile.empty()) return -1;
  return WithManager(0, [&](ScripInterfaceManager* m) { return m->CreateTextEdit(name, xmlFile); });
}
void addInterfaceSound(SoundSource* sound) {
  if (ScripInterfaceManager* m = GetWidgetManager()) {
    Guard lock(m->RegistryLock());
    m->AddInterfaceSound(sound);
  }
}
void stopInterfaceSounds() {
  if (ScripInterfaceManager* m = GetWidgetManager()) {
    Guard lock(m->RegistryLock());
    m->StopInterfaceSounds();
  }
}
SIInterfaceElement* FindInterfaceElement(const std::string& name) {
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return nullptr;
  // The lock ends with the return, so it covers the search but not the caller's use of the
  // pointer. The caller has to make sure that the widget is not deleted meanwhile.
  Guard lock(m->RegistryLock());
  return m->FindElement(name);
}
SISprite* FindScriptSprite(const std::string& name) {
  ScripInterfaceManager* m = GetWidgetManager();
  if (!m) return nullptr;
  Guard lock(m->RegistryLock());
  return m->FindSprite(name);
}
void blockFireKey(bool on) { FireKeyBlocked = on; }
