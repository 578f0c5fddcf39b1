/*
 * Lets the interface reach entities by id through small capture-free functions; each looks its
 * entity up again on every call, so no entity pointer is kept between calls.
 */
#include "app/InterfaceBindings.h"

#include "entity/scriptapi/EntityScriptApi.h"
#include "game/interface/InterfaceHooks.h"

using namespace entityscript;

void BindInterfaceEntityHooks() {
  InterfaceEntityHooks h;
  h.behaviorType = [](uint32_t id) -> int32_t {
    CEntity* e = GetEntityByID(id);
    // An id that finds no entity gives -1, not a behaviour.
    return e ? GetEntityBehavior(e) : -1;
  };
  h.playAnimation = [](uint32_t id, const std::string& name) {
    if (CEntity* e = GetEntityByID(id)) EntityAnimation(e, name);
  };
  h.setDirection = [](uint32_t id, float angle) {
    if (CEntity* e = GetEntityByID(id)) SetEntityDirection(e, angle);
  };
  h.playingAnimation = [](uint32_t id) -> std::string {
    CEntity* e = GetEntityByID(id);
    return e ? GetEntityPlayAnimName(e) : std::string();
  };
  h.position = [](uint32_t id, float out[3]) {
    CEntity* e = GetEntityByID(id);
    // On false, out stays unwritten, so callers must test the result before reading the position.
    if (!e) return false;
    const Vec3 p = GetEntityPosition(e);
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    return true;
  };
  SetInterfaceEntityHooks(h);
}
