// The widget save file (".sisav"): a Boost binary archive holding the
// manager's scale, the sprites, every registered widget with its class and
// fields, and the names of the root widgets. The twelve widget classes are
// registered first, in a fixed order, which fixes their class numbers.
//
// Reading trusts nothing: the archive is read from memory (at most 64 MiB)
// through a checked archive that refuses texts and counts longer than what
// is left of the file, versions other than 0, unknown class numbers, object
// numbers no valid file holds and pointers to an object of another class.
// What it builds is checked (names, parents without loops, each child under
// one parent, lists without nulls, sprites from the sprite map) before the
// manager takes it; what it made and the manager does not take is freed. A
// refused file leaves the manager as it was.
#include <boost/serialization/assume_abstract.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "base/log/LogMgr.h"
#include "scripts/interface/SIElementPanel.h"
#include "scripts/interface/SIListBox.h"
#include "scripts/interface/SIManager.h"
#include "scripts/interface/SIStaticImage.h"
#include "scripts/interface/SIStaticText.h"
#include "scripts/interface/SISwitcher.h"
#include "scripts/interface/SITextEdit.h"
#include "scripts/interface/SIDigitCounter.h"
#include "scripts/interface/siButton.h"
#include "base/files/CheckedArchive.h"

BOOST_SERIALIZATION_ASSUME_ABSTRACT(SIInterfaceElement)

namespace {


constexpr std::size_t kMaxFileBytes = 64u << 20;
constexpr std::size_t kMaxText = 65536;
// Class numbers a valid file uses for pointers: the twelve widget classes,
// the sprite and the base.
constexpr int kMaxPointerClass = 16;

}  // namespace


namespace boost {
namespace serialization {

template <class A>
void serialize(A& ar, SIColor& c, const unsigned int) {
  ar & c.a & c.r & c.g & c.b;
}

template <class A>
void Floats(A& ar, SIRect& r) {
  ar & r.x1 & r.y1 & r.x2 & r.y2;
}

template <class A>
void serialize(A& ar, SISprite& s, const unsigned int) {
  ar & s.name & s.textureName & s.textureSlot & s.x1 & s.y1 & s.x2 & s.y2;
}

template <class A>
void serialize(A& ar, SIInterfaceElement& e, const unsigned int) {
  ar & e.childNames & e.type & e.name & e.zOrder & e.blendType & e.alphaTest & e.color & e.visible;
  ar & e.metricsMode & e.sizeMode;
  Floats(ar, e.storedRect);
  Floats(ar, e.rect);
  Floats(ar, e.absRect);
  ar & e.rotation & e.acceptsInput & e.flashing & e.flashingTTL & e.flashingTimer & e.colorLerpActive;
  ar & e.colorLerpFrom & e.colorLerpTo & e.colorLerpRate & e.colorLerpT & e.scrollSpeedX & e.scrollSpeedY;
  ar & e.scrollOffsetX & e.scrollOffsetY & e.scrollInterval & e.scrollTimer & e.onTop & e.parent & e.renderQueue;
  ar & e.renderTargetModel & e.renderTargetIndex & e.fadeActive & e.fadeDirection & e.fadeElapsed & e.fadeDuration;
}

template <class A>
void serialize(A& ar, SIStaticImage& e, const unsigned int) {
  ar & base_object<SIInterfaceElement>(e) & e.sprite;
}

template <class A>
void serialize(A& ar, SIImageSet& e, const unsigned int) {
  ar & base_object<SIStaticImage>(e) & e.sprites & e.current;
}

template <class A>
void serialize(A& ar, SIDigitCounter& e, const unsigned int) {
  ar & base_object<SIInterfaceElement>(e) & e.ownsDigits & e.digitSprites;
  Floats(ar, e.counterRect);
  ar & e.digitCount & e.digitImages & e.digitWidth & e.digitAlphaTest & e.digitBlendType & e.digitColor & e.value;
}

template <class A>
void serialize(A& ar, SIStaticText& e, const unsigned int) {
  float kept1 = 0.1f, kept2 = 0.0f;  // kept only in the file
  ar & base_object<SIInterfaceElement>(e) & e.fileName & e.lineIndex & e.rowWidth & e.rowHeight & e.colorLoop;
  ar & e.numSymbols & e.fontNumber;
  Floats(ar, e.layoutRect);
  ar & e.clipToRect & kept1 & kept2 & e.centered & e.alignRight & e.shadow & e.shadowColor;
  ar & e.shadowOffsetX & e.shadowOffsetY;
}

template <class A>
void serialize(A& ar, SIButton& e, const unsigned int) {
  ar & base_object<SIInterfaceElement>(e) & e.unusedText & e.script & e.soundActivate & e.soundDeactivate;
  ar & e.soundClick & e.enabled & e.hovering & e.escapeKey & e.checked;
}

template <class A>
void serialize(A& ar, SICheck& e, const unsigned int) {
  ar & base_object<SIButton>(e) & e.checkImageSetName & e.captionName & e.checkedState;
  ar & e.hoverInsets[0] & e.hoverInsets[1] & e.hoverInsets[2] & e.hoverInsets[3];
}

template <class A>
void serialize(A& ar, SICameraRender& e, const unsigned int) {
  ar & base_object<SIInterfaceElement>(e) & e.xmlPath & e.cameraName;
}

template <class A>
void serialize(A& ar, SIElementPanel& e, const unsigned int) {
  ar & base_object<SIInterfaceElement>(e) & e.panelName & e.xmlPath & e.elementNames & e.textNames & e.mouseName;
}

template <class A>
void serialize(A& ar, SIListBox& e, const unsigned int) {
  ar & base_object<SIInterfaceElement>(e) & e.fontNumber & e.rowHeight & e.selected & e.selectedColor & e.rows;
  ar & e.selectable;
}

template <class A>
void serialize(A& ar, SISwitcher& e, const unsigned int) {
  ar & base_object<SIInterfaceElement>(e) & e.current;
  ar & e.textArea[0] & e.textArea[1] & e.textArea[2] & e.textArea[3];
  ar & e.values & e.backgroundName & e.prevButtonName & e.nextButtonName;
}

template <class A>
void serialize(A& ar, SIBar& e, const unsigned int) {
  ar & base_object<SISwitcher>(e) & e.dragAnchorX & e.grabbed & e.rollButtonName;
}

template <class A>
void serialize(A& ar, SITextEdit& e, const unsigned int) {
  ar & base_object<SIStaticText>(e) & e.editing & e.unusedSaveField & e.backgroundName;
}

}  // namespace serialization
}  // namespace boost

namespace {

template <class A>
void RegisterWidgetClasses(A& ar) {
  ar.template register_type<SIStaticImage>();
  ar.template register_type<SIImageSet>();
  ar.template register_type<SIDigitCounter>();
  ar.template register_type<SIStaticText>();
  ar.template register_type<SIButton>();
  ar.template register_type<SICameraRender>();
  ar.template register_type<SIElementPanel>();
  ar.template register_type<SIListBox>();
  ar.template register_type<SISwitcher>();
  ar.template register_type<SIBar>();
  ar.template register_type<SITextEdit>();
  ar.template register_type<SICheck>();
}

using ElementMap = std::map<std::string, SIInterfaceElement*>;
using SpriteMap = std::map<std::string, SISprite*>;

// Numbers a damaged file can hold that no drawing could use: not a number
// becomes 0, the rest is limited to +-1000000.
void Sane(float& v) {
  if (!(v == v)) v = 0.0f;
  v = std::clamp(v, -1000000.0f, 1000000.0f);
}
void Sane(SIRect& r) {
  Sane(r.x1), Sane(r.y1), Sane(r.x2), Sane(r.y2);
}
// Sprite corners in texels, within what a texture can be (and what texel
// arithmetic on them cannot overflow).
void Sane(SISprite& s) {
  constexpr int32_t kLimit = 1 << 20;
  for (int32_t* v : {&s.x1, &s.y1, &s.x2, &s.y2}) *v = std::clamp(*v, -kLimit, kLimit);
}

// The type code of the object's own class (the file's code may lie, and
// the code decides how the widget is used).
int32_t RealType(SIInterfaceElement* e) {
  if (dynamic_cast<SICheck*>(e)) return kSICheck;
  if (dynamic_cast<SIButton*>(e)) return kSIButton;
  if (dynamic_cast<SIBar*>(e)) return kSIBar;
  if (dynamic_cast<SISwitcher*>(e)) return kSISwitcher;
  if (dynamic_cast<SITextEdit*>(e)) return kSITextEdit;
  if (dynamic_cast<SIStaticText*>(e)) return kSIStaticText;
  if (dynamic_cast<SIImageSet*>(e)) return kSIImageSet;
  if (dynamic_cast<SIStaticImage*>(e)) return kSIStaticImage;
  if (dynamic_cast<SIListBox*>(e)) return kSIListBox;
  if (dynamic_cast<SIDigitCounter*>(e)) return kSIDigitCounter;
  if (dynamic_cast<SICameraRender*>(e)) return kSICameraRender;
  if (dynamic_cast<SIElementPanel*>(e)) return kSIElementPanel;
  return kSIPlain;
}

void SaneNumbers(SIInterfaceElement* e) {
  e->type = RealType(e);
  Sane(e->rect), Sane(e->absRect), Sane(e->storedRect);
  for (float* v : {&e->rotation, &e->flashingTTL, &e->flashingTimer, &e->colorLerpRate, &e->colorLerpT,
                   &e->scrollSpeedX, &e->scrollSpeedY, &e->scrollOffsetX, &e->scrollOffsetY, &e->scrollInterval,
                   &e->scrollTimer, &e->fadeElapsed, &e->fadeDuration})
    Sane(*v);
  if (!(e->fadeDuration > 0.0f)) e->fadeDuration = 1.0f;
  if (e->renderQueue > 32) e->renderQueue = 32;
  if (e->type == kSIStaticText || e->type == kSITextEdit) {
    auto* t = static_cast<SIStaticText*>(e);
    Sane(t->layoutRect);
    for (float* v : {&t->rowWidth, &t->rowHeight, &t->shadowOffsetX, &t->shadowOffsetY}) Sane(*v);
  } else if (e->type == kSIDigitCounter) {
    auto* c = static_cast<SIDigitCounter*>(e);
    Sane(c->counterRect);
    Sane(c->digitWidth);
  } else if (e->type == kSIListBox) {
    Sane(static_cast<SIListBox*>(e)->rowHeight);
  } else if (e->type == kSISwitcher || e->type == kSIBar) {
    for (float& v : static_cast<SISwitcher*>(e)->textArea) Sane(v);
    if (e->type == kSIBar) Sane(static_cast<SIBar*>(e)->dragAnchorX);
  } else if (e->type == kSICheck) {
    for (float& v : static_cast<SICheck*>(e)->hoverInsets) Sane(v);
  }
}

// A sprite list keeps the sprites of the sprite map only.
void KeepMapSprites(std::vector<SISprite*>& list, const std::set<const SISprite*>& kept) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](SISprite* s) { return !kept.count(s); }), list.end());
}

// A widget's sprites are sprites of the sprite map (the others are not
// kept, and freed).
void KeepMapSprites(SIInterfaceElement* e, const std::set<const SISprite*>& kept) {
  if (e->type == kSIStaticImage || e->type == kSIImageSet) {
    auto* image = static_cast<SIStaticImage*>(e);
    if (!kept.count(image->sprite)) image->sprite = nullptr;
  }
  if (e->type == kSIImageSet) {
    auto* set = static_cast<SIImageSet*>(e);
    KeepMapSprites(set->sprites, kept);
    if (set->current < -1 || set->current >= static_cast<int32_t>(set->sprites.size())) set->current = -1;
  } else if (e->type == kSIDigitCounter) {
    KeepMapSprites(static_cast<SIDigitCounter*>(e)->digitSprites, kept);
  }
}

// What a file holds is made consistent before the manager takes it: entries
// under their own names only, parents among the loaded widgets and without
// loops, sprites from the sprite map, indices in range, each digit image
// owned once.
void CheckLoaded(ElementMap& elements, SpriteMap& sprites) {
  std::set<const SISprite*> keptSprites;
  for (auto it = sprites.begin(); it != sprites.end();) {
    if (!it->second || it->second->name != it->first) {
      it = sprites.erase(it);
      continue;
    }
    Sane(*it->second);
    keptSprites.insert(it->second);
    ++it;
  }
  std::set<SIInterfaceElement*> loaded;
  for (auto it = elements.begin(); it != elements.end();) {
    if (!it->second || it->second->name != it->first || loaded.count(it->second)) {
      it = elements.erase(it);
      continue;
    }
    loaded.insert(it->second);
    ++it;
  }
  std::set<SIStaticImage*> digitImages;
  for (auto& entry : elements) {
    SIInterfaceElement* e = entry.second;
    e->children.clear();
    SaneNumbers(e);
    KeepMapSprites(e, keptSprites);
    if (e->parent && !loaded.count(e->parent)) e->parent = nullptr;
    size_t steps = 0;
    for (SIInterfaceElement* up = e->parent; up && steps <= loaded.size(); up = up->parent) ++steps;
    if (steps > loaded.size() || e->parent == e) e->parent = nullptr;  // a loop
    if (e->type == kSIListBox) {
      static_cast<SIListBox*>(e)->SetSelected(static_cast<SIListBox*>(e)->selected);
    } else if (e->type == kSIDigitCounter) {
      auto* counter = static_cast<SIDigitCounter*>(e);
      std::vector<SIStaticImage*> kept;
      for (SIStaticImage* image : counter->digitImages) {
        if (!image || loaded.count(image) || digitImages.count(image) || image == e) continue;
        digitImages.insert(image);
        image->parent = nullptr;  // the places are drawn by the counter only
        image->children.clear();
        SaneNumbers(image);
        KeepMapSprites(image, keptSprites);
        kept.push_back(image);
      }
      counter->digitImages = kept;
      counter->ownsDigits = !kept.empty();
    }
  }
}

// The whole objects the manager takes from a checked load: the sprites and
// widgets of the maps and the counters' digit images.
std::vector<const void*> KeptObjects(const ElementMap& elements, const SpriteMap& sprites) {
  std::vector<const void*> kept;
  for (const auto& entry : sprites) kept.push_back(entry.second);
  for (const auto& entry : elements) {
    kept.push_back(dynamic_cast<const void*>(entry.second));
    if (entry.second->type == kSIDigitCounter)
      for (SIStaticImage* image : static_cast<SIDigitCounter*>(entry.second)->digitImages)
        kept.push_back(dynamic_cast<const void*>(image));
  }
  return kept;
}

}  // namespace

bool ScripInterfaceManager::Save(std::ostream& out) {
  std::lock_guard<std::recursive_mutex> lock(registryLock);
  try {
    boost::archive::binary_oarchive ar(out);
    RegisterWidgetClasses(ar);
    for (auto& entry : elements)
      if (entry.second) entry.second->StoreChildNames();
    ar << scaleX << scaleY;
    ar << sprites << elements;
    rootNames.clear();
    for (auto& entry : roots) rootNames.push_back(entry.first);
    ar << rootNames;
    for (auto& entry : elements)
      if (entry.second && entry.second->type == kSIListBox) {
        auto* box = static_cast<SIListBox*>(entry.second);
        box->SetFont(box->fontNumber);
      }
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "widget save file not written: %s", e.what());
    return false;
  }
  if (!out) {
    ENGINE_LOG(3, "widget save file not written");
    return false;
  }
  return true;
}

bool ScripInterfaceManager::Load(std::istream& in) {
  std::string bytes;
  try {
    bytes = ReadSaveFileBytes(in, kMaxFileBytes);
  } catch (const std::exception& e) {
    ENGINE_LOG(3, "widget save file refused: %s", e.what());
    return false;
  }
  float sx = 0.0f, sy = 0.0f;
  SpriteMap newSprites;
  ElementMap newElements;
  std::vector<std::string> newRootNames;
  {
    // Loaded objects must not reach the registries before they are checked:
    // no manager is in use while they are made or freed here, and their
    // destructors leave their links alone.
    std::lock_guard<std::recursive_mutex> lock(registryLock);
    ScripInterfaceManager* const inUse = SwapWidgetManager(nullptr);
    WidgetsBeingRead = true;
    std::stringbuf buffer(bytes, std::ios_base::in);
    std::unique_ptr<CheckedBinaryIArchive> ar;
    try {
      ArchiveLimits limits;
      limits.maxText = kMaxText;
      limits.maxClassId = kMaxPointerClass;
      ar = std::make_unique<CheckedBinaryIArchive>(buffer, bytes.size(), limits);
      RegisterWidgetClasses(*ar);
      *ar >> sx >> sy;
      *ar >> newSprites;
      *ar >> newElements;
      *ar >> newRootNames;
    } catch (const std::exception& e) {
      // Everything the refused file made is freed, each object once.
      if (ar) ar->Objects().DeleteMade();
      WidgetsBeingRead = false;
      SwapWidgetManager(inUse);
      ENGINE_LOG(3, "widget save file refused: %s", e.what());
      return false;
    }
    CheckLoaded(newElements, newSprites);
    ar->Objects().DeleteMadeExcept(KeptObjects(newElements, newSprites));
    WidgetsBeingRead = false;
    SwapWidgetManager(inUse);

    // The widget layer before the load goes (destroyed, not dropped).
    FreeAll();
    scaleX = sx;
    scaleY = sy;
    sprites = newSprites;
    textures.clear();
    for (auto& entry : sprites) entry.second->ResolveTexture();
    elements = newElements;
    for (auto& entry : elements) {
      SIInterfaceElement* e = entry.second;
      if (e->type == kSIStaticText || e->type == kSITextEdit) {
        auto* t = static_cast<SIStaticText*>(e);
        t->SetFont(t->fontNumber);
        t->text.clear();
        t->LoadText(t->fileName, t->lineIndex);
        if (t->numSymbols > static_cast<int32_t>(t->text.size())) t->numSymbols = static_cast<int32_t>(t->text.size());
      } else if (e->type == kSIListBox) {
        auto* box = static_cast<SIListBox*>(e);
        box->SetFont(box->fontNumber);
      }
    }
    rootNames = newRootNames;
    roots.clear();
    for (const std::string& n : rootNames) {
      auto it = elements.find(n);
      if (it != elements.end() && !it->second->parent) roots[n] = it->second;
    }
    for (auto& entry : elements) {
      entry.second->RelinkRenderTarget();
      entry.second->RelinkChildren();
    }
    // Each child under the one parent its record names, once.
    std::set<SIInterfaceElement*> placed;
    for (auto& entry : elements) {
      SIInterfaceElement* e = entry.second;
      std::vector<SIInterfaceElement*> kept;
      for (SIInterfaceElement* child : e->children)
        if (child->parent == e && placed.insert(child).second) kept.push_back(child);
      e->children = kept;
    }
    for (auto& entry : elements) {
      SIInterfaceElement* e = entry.second;
      if (e->parent && !placed.count(e)) e->parent->children.push_back(e);  // named by no parent: still owned
      if (!e->parent) roots.emplace(e->name, e);
    }
    sounds.clear();
  }
  return true;
}
