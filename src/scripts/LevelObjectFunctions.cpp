#include "scripts/LevelObjectFunctions.h"

#include "physics/bodies/DynamicBody.h"
#include "physics/scripts/PhysXScripts.h"
#include "physics/Physics.h"
#include "world/NakModel.h"

int32_t setNakDraw(int32_t object, bool draw) {
  if (object < 0 || uint32_t(object) >= NakModels.count || uint32_t(object) >= NakModels.rows.size()) return -1;
  NakModel& row = NakModels.rows[size_t(object)];
  Physics* world = GetPhysics();
  GameDynamicBody* body = world ? world->FindBodyOfRow(uint32_t(object)) : nullptr;
  if (draw) {
    row.active = row.visible = 1;
    // A body that was kept is shown again; one that was released is made anew.
    if (body)
      nxActorShow(uint32_t(object), true);
    else if (world)
      world->CreateLevelObjectBody(uint32_t(object));
  } else {
    nxActorShow(uint32_t(object), false);
    row.visible = 0;
    // A simulated body goes; a static one stays hidden.
    if (body && body->m_actor && body->m_actor->isDynamic()) world->releaseGameDynBodyOf(body->m_actor);
  }
  if (world) world->ReportSceneChanged();
  return 1;
}
