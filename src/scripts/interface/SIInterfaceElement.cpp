/*
 * Keeps the widgets in an owned tree and carries out what they share: placement, fading, flashing,
 * colour interpolation and drawing in queue order. DrawChildren refreshes the element's own
 * absolute rectangle and then draws its children, whose rectangles are computed from it, so
 * placement has to run from the top of the tree down. SetParent ties an element both into the tree
 * and into the widget manager, and the destructor undoes both. The render-target helpers save and
 * restore the bound Direct3D target around the drawing.
 */
#include "scripts/interface/SIInterfaceElement.h"

#include <algorithm>
#include <cmath>

#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "platform/d3d9/d3d9.h"
#include "device/RenderDevice.h"
#include "device/surfaces/SurfacesShadows.h"

uint32_t SIColor::Packed() const {
  // The low 8 bits of the truncated value, for any finite value (a colour
  // read from a damaged file may be huge); not a number or infinite gives 0.
  auto byte = [](float v) -> uint32_t {
    if (!std::isfinite(v)) return 0u;
    // Taking the remainder before the cast keeps the value in the integer's range; a cast from
    // outside it is undefined. 300.7 gives 44, and -1 gives 255 after the addition.
    double m = std::fmod(std::trunc(static_cast<double>(v)), 256.0);
    if (m < 0.0) m += 256.0;
    return static_cast<uint32_t>(m) & 0xFFu;
  };
  return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

void ActivateRenderTarget(RenderTargetRecord* record) {
  if (!record || record->active) return;
  record->active = true;
  IDirect3DDevice9* device = RenderDevice.device;
  if (!device) return;
  record->savedSurface = nullptr;
  // GetRenderTarget adds a reference to the surface it returns; DeactivateRenderTarget gives it
  // back.
  device->GetRenderTarget(0, &record->savedSurface);
  if (record->surface) device->SetRenderTarget(0, record->surface);
}

void DeactivateRenderTarget(RenderTargetRecord* record) {
  if (!record || !record->active) return;
  record->active = false;
  if (IDirect3DSurface9* saved = record->savedSurface) {
    record->savedSurface = nullptr;
    if (IDirect3DDevice9* device = RenderDevice.device) device->SetRenderTarget(0, saved);
    saved->Release();
  }
}

// The old record ends before the next begins, so that the next saves the original target and not
// the old record's surface. A null `next` just brings the original target back.
void SwitchRenderTarget(RenderTargetRecord*& current, RenderTargetRecord* next) {
  if (next == current) return;
  DeactivateRenderTarget(current);
  current = next;
  ActivateRenderTarget(current);
}

// Stores the parent link only; the element enters the parent's children and the manager when
// SetParent is called.
SIInterfaceElement::SIInterfaceElement(int32_t type, const std::string& name, SIInterfaceElement* parent)
    : name(name), type(type), parent(parent) {}

SIInterfaceElement::SIInterfaceElement() {
  colorLerpFrom = SIColor();
  colorLerpTo = SIColor();
}

thread_local bool WidgetsBeingRead = false;

SIInterfaceElement::~SIInterfaceElement() {
  if (WidgetsBeingRead) return;
  if (parent) parent->RemoveChild(this);
  parent = nullptr;
  // Each child's destructor takes the child out of this list through its parent link, so the loop
  // takes the front until none is left.
  while (!children.empty()) {
    SIInterfaceElement* child = children.front();
    const size_t before = children.size();
    delete child;
    // A child whose parent link was lost must not keep the loop going.
    if (children.size() == before && !children.empty() && children.front() == child) children.erase(children.begin());
  }
  if (ScripInterfaceManager* manager = GetWidgetManager()) manager->UnregisterElement(this);
}

// The negated test also rejects not-a-number, and keeps zero out of the division in UpdateFade.
// Only a change of direction restarts the time; a repeated FadeIn goes on from the time already
// elapsed.
void SIInterfaceElement::FadeIn(float seconds) {
  if (!(seconds > 0.0f)) return;
  fadeActive = true;
  if (fadeDirection == 1) fadeElapsed = 0.0f;
  fadeDirection = 0;
  fadeDuration = seconds;
  visible = true;
}

void SIInterfaceElement::FadeOut(float seconds) {
  if (!(seconds > 0.0f)) return;
  fadeActive = true;
  if (fadeDirection == 0) fadeElapsed = 0.0f;
  fadeDirection = 1;
  fadeDuration = seconds;
}

void SIInterfaceElement::SetRect(float x1, float y1, float x2, float y2) {
  rect = {x1, y1, x2, y2};
  UpdateAbsoluteRect();
}

void SIInterfaceElement::SetRenderQueue(int queue) {
  // -1 becomes 255 and then 32, which no pass over queues 0 to 31 reaches; 256 wraps to 0 and
  // draws first.
  const uint8_t q = static_cast<uint8_t>(queue & 0xFF);
  renderQueue = q > 32 ? 32 : q;
}

void SIInterfaceElement::UpdateAbsoluteRect() {
  const int own = metricsMode;
  const int mode = (own == kMetricsInherited && parent) ? parent->metricsMode : own;
  if (own != kMetricsAbsolute && (mode == kMetricsRelative || mode == kMetricsClipByParent)) {
    if (!parent) {
      absRect = rect;
      return;
    }
    // The rectangle is a fraction of the parent's: with a parent from 100 to 300, x1 = 0.25 gives
    // 150. An inherited mode looks one parent up only and is not clipped here.
    const SIRect& p = parent->absRect;
    const float pw = p.x2 - p.x1, ph = p.y2 - p.y1;
    absRect = {p.x1 + rect.x1 * pw, p.y1 + rect.y1 * ph, p.x1 + rect.x2 * pw, p.y1 + rect.y2 * ph};
    if (own == kMetricsClipByParent) {
      absRect.x1 = std::max(absRect.x1, p.x1);
      absRect.y1 = std::max(absRect.y1, p.y1);
      absRect.x2 = std::min(absRect.x2, p.x2);
      absRect.y2 = std::min(absRect.y2, p.y2);
    }
    return;
  }
  if (own == kMetricsAbsolute) {
    absRect = rect;
    if (parent) {
      absRect.x1 += parent->absRect.x1;
      absRect.x2 += parent->absRect.x1;
      absRect.y1 += parent->absRect.y1;
      absRect.y2 += parent->absRect.y1;
    }
  }
  // Inherited under an Absolute parent (or without a parent): unchanged.
}

// Works on the alpha left by the previous step, so a finished fade-out hides the element one step
// after alpha reaches 0. The time is clamped before use: a fade-in of 2 s in steps of 0.5 s gives
// 0, 63.75, 127.5, 191.25 and then 255. The fade stays active afterwards and keeps writing that
// alpha.
void SIInterfaceElement::UpdateFade(float dt) {
  if (!fadeActive) return;
  if (fadeDirection == 1 && color.a <= 0.0f) {
    color.a = 0.0f;
    visible = false;
  }
  if (fadeElapsed > fadeDuration) fadeElapsed = fadeDuration;
  const float f = fadeElapsed / fadeDuration;
  color.a = fadeDirection == 0 ? 255.0f * f : 255.0f * (1.0f - f);
  fadeElapsed += dt;
}

void SIInterfaceElement::DrawChildren(float dt) {
  if (!visible) return;
  UpdateAbsoluteRect();
  RenderTargetRecord* current = nullptr;
  for (int q = 0; q < 32; ++q) {
    // Index loop: a Draw may append children (never remove: deletions are queued).
    for (size_t i = 0; i < children.size(); ++i) {
      SIInterfaceElement* child = children[i];
      // `current` starts as null, so a child without a target of its own draws on whatever its
      // parent is drawing on.
      SwitchRenderTarget(current, child->renderTarget);
      if (child->renderQueue == q) {
        child->Draw(dt);
        child->DrawChildren(dt);
      }
    }
  }
  // The target bound before the children is bound again.
  DeactivateRenderTarget(current);
}

bool SIInterfaceElement::IsMouseOver() const {
  const MouseEvent m = GetNormalisedMouseState();
  return absRect.x1 < m.posX && m.posX < absRect.x2 && absRect.y1 < m.posY && m.posY < absRect.y2;
}

void SIInterfaceElement::SetSizeMode(int mode) {
  sizeMode = mode;
  if (mode == 3 || mode == 4) storedRect = rect;
}

void SIInterfaceElement::StartColorLerp(const SIColor& target, float rate) {
  colorLerpFrom = GetColor();
  colorLerpTo = target;
  colorLerpRate = rate;
  colorLerpT = 0.0f;
  colorLerpActive = true;
}

void SIInterfaceElement::GetCenter(float* x, float* y) const {
  if (x) *x = (rect.x1 + rect.x2) / 2.0f;
  if (y) *y = (rect.y1 + rect.y2) / 2.0f;
}

void SIInterfaceElement::SetCenter(float x, float y) {
  const float hw = (rect.x2 - rect.x1) / 2.0f, hh = (rect.y2 - rect.y1) / 2.0f;
  rect = {x - hw, y - hh, x + hw, y + hh};
}

void SIInterfaceElement::SetEventCallback(SIEventCallback callback) {
  eventCallback = callback;
  if (callback) callback(this, kSIEventCallbackSet);
}

void SIInterfaceElement::SetParent(SIInterfaceElement* newParent) {
  // Setting the parent the element already has changes nothing (a second
  // entry in the children would destroy the element twice).
  if (newParent && newParent == parent &&
      std::find(parent->children.begin(), parent->children.end(), this) != parent->children.end())
    return;
  if (parent && parent != newParent) parent->RemoveChild(this);
  parent = nullptr;
  ScripInterfaceManager* manager = GetWidgetManager();
  // AddElement enters the element as a root; with a parent that entry goes again, or it would be
  // drawn both as a root and as a child.
  if (manager) manager->AddElement(this);
  if (newParent && newParent != this) {
    if (manager) manager->RemoveFromRoots(name);
    parent = newParent;
    newParent->AddChild(this);
  }
}

void SIInterfaceElement::AddChild(SIInterfaceElement* child) {
  if (!child) {
    ENGINE_LOG(3, "wrong cild SIInterfaceElement* added");
    return;
  }
  if (std::find(children.begin(), children.end(), child) != children.end()) return;
  children.push_back(child);
}

void SIInterfaceElement::RemoveChild(SIInterfaceElement* child) {
  auto it = std::find(children.begin(), children.end(), child);
  if (it != children.end()) children.erase(it);
}

SIInterfaceElement* SIInterfaceElement::FindChild(const std::string& childName) const {
  for (SIInterfaceElement* child : children)
    if (child->name == childName) return child;
  return nullptr;
}

void SIInterfaceElement::StoreChildNames() {
  childNames.clear();
  for (SIInterfaceElement* child : children) childNames.push_back(child->name);
}

// Rebuilds the child pointers from the names StoreChildNames kept, so the children have to be
// registered first; names not found are left out.
void SIInterfaceElement::RelinkChildren() {
  children.clear();
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  for (const std::string& childName : childNames)
    if (SIInterfaceElement* child = manager->FindElement(childName)) AddChild(child);
}

void SIInterfaceElement::RelinkRenderTarget() {
  if (renderTargetModel.empty() || renderTargetIndex == -1) return;
  ScripInterfaceManager* manager = GetWidgetManager();
  if (!manager) return;
  // The target the element was bound to: its model and material.
  if (RenderTargetRecord* record = manager->FindModelRenderTarget(renderTargetModel, renderTargetIndex))
    renderTarget = record;
}

bool SIInterfaceElement::FlashingShows(float dt) {
  if (!flashing || !(flashingTTL > 0.0f)) return true;
  flashingTimer -= dt;
  // The timer runs down from twice the TTL and the element shows in the upper half: with a TTL of
  // 0.5 it shows from 1.0 down to just above 0.5 and is hidden below that.
  const bool shown = flashingTTL < flashingTimer && flashingTimer <= 2.0f * flashingTTL;
  if (flashingTimer < 0.0f) flashingTimer = 2.0f * flashingTTL;
  return shown;
}

void SIInterfaceElement::StepColorLerp(float dt, bool loop) {
  if (!colorLerpActive) return;
  colorLerpT += colorLerpRate * dt;
  if (colorLerpT > 1.0f) {
    if (loop) {
      // After the swap the start colour is the one just reached, so t = 0 goes on without a jump.
      // A rate of 0.5 takes 2 s each way.
      std::swap(colorLerpFrom, colorLerpTo);
      colorLerpT = 0.0f;
    } else {
      colorLerpT = 1.0f;
      colorLerpActive = false;
    }
  }
  const float t = colorLerpT;
  const SIColor& f = colorLerpFrom;
  const SIColor& to = colorLerpTo;
  color = {f.a + (to.a - f.a) * t, f.r + (to.r - f.r) * t, f.g + (to.g - f.g) * t, f.b + (to.b - f.b) * t};
}
