/*
 * Joins the lower layers to the code above them at start-up: tables of callables are filled here
 * and given to the setter of the subsystem that will call them, so that it need not include what
 * it reaches. BindCoreServices is the outer entry; it binds the device, video, profiler, sound and
 * console services and calls BindSubsystemHooks on its way, which runs the binders for the rest of
 * the game. No lambda here captures anything: the game, the player and the managers are looked up
 * when a hook is called. Variables handed over by address must stay where they are as long as the
 * hooks can be used.
 */
#include "app/ServiceBindings.h"

#include "app/SaveStateReport.h"
#include "entity/behaviours/ObjectBehaviorList.h"
#include <utility>

#include "entity/abilities/MoverAb.h"
#include "entity/abilities/PlayerCarryAb.h"
#include "entity/abilities/RagdollAb.h"
#include "entity/abilities/RpgAb.h"
#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "entity/control/EntityList.h"
#include "entity/control/GameMgr.h"
#include "scripts/ScriptFactory.h"
#include "scripts/heroScriptSystem.h"
#include "scripts/scripts.h"
#include "entity/scriptapi/EntityScriptApi.h"
#include "scripts/EngineFunctions.h"
#include "game/PlayerController.h"
#include "game/save/LevelDump.h"
#include "entity/save/SubsystemFiles.h"
#include "physics/ragdolls/RagdollBodyPoses.h"
#include "entity/abilities/AnimationAb.h"
#include "entity/brains/SpeakerEvents.h"
#include "physics/PhysicsHooks.h"
#include "physics/ragdolls/Ragdoll.h"
#include "physics/SurfaceStepSounds.h"
#include "physics/bodies/ThrownBodies.h"
#include "physics/items/ToolFiles.h"
#include "physics/items/ToolTable.h"
#include "physics/Raycasts.h"
#include "world/FloorProbe.h"
#include "physics/items/WorldItems.h"
#include "persons/PersonsHooks.h"
#include "scene/lights/AttachedLights.h"
#include "effects/DynamicLights.h"
#include "effects/particles/SpriteLists.h"
#include "physics/level/LevelVolumes.h"
#include "persons/PersonModelInstance.h"
#include "sound/SoundOcclusion.h"
#include "scene/MaterialPasses.h"
#include "scene/ModelMesh.h"
#include "world/CollisionQueries.h"
#include "game/Weapons.h"
#include "base/math/MathUtilRandom.h"
#include "game/weapons/CartridgeCases.h"
#include "game/weapons/ExplosionSounds.h"
#include "game/weapons/ImpactModels.h"
#include "game/weapons/ToolEffects.h"
#include "scene/visibility/Visibility.h"
#include "scene/WorldDraw.h"
#include "world/WorldLights.h"
#include "scripts/interface/SIManager.h"
#include "core/TestMode.h"
#include "core/LevelRequest.h"
#include "world/LevelLoadEntry.h"
#include "physics/PhysicsConsoleCommands.h"
#include "core/Console.h"
#include "core/DebugQueues.h"
#include "core/Profiler.h"
#include "core/Volumes.h"
#include "device/DebugQueuesDraw.h"
#include "scene/DeferredPasses.h"
#include "device/DeviceObjects.h"
#include "effects/DistortionTarget.h"
#include "effects/particles/ParticleDrawing.h"
#include "scene/shadows/ShadowMaps.h"
#include "effects/TextureProjectors.h"
#include "device/video/Video.h"
#include "effects/VisualEffects.h"
#include "scene/ZoomCapture.h"
#include "world/LevelMapFile.h"
#include "world/SceneRecords.h"
#include "world/SurfacesMapDeviceObjects.h"
#include "physics/DebugDraw.h"
#include "device/EffectSets.h"
#include "scene/FixedCamera.h"
#include "device/FrameClock.h"
#include "scene/HdrGlow.h"
#include "game/Weapons.h"
#include "world/NakModel.h"
#include "persons/PersonControl.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"
#include "game/Interface.h"
#include "game/screens/PageScreens.h"
#include "game/menu/MenuHooks.h"
#include "world/LevelText.h"
#include "persons/models/ModelDrawRequests.h"
#include "app/GameWorker.h"
#include "app/PlayerOrderBindings.h"
#include "app/InterfaceBindings.h"
#include "app/WeaponBindings.h"
#include "game/weapons/CartridgeCases.h"
#include "game/weapons/ProjectilePool.h"
#include "game/InterfaceFrame.h"
#include "game/PlayerController.h"
#include "game/save/SaveSlots.h"
#include "scene/FrameHooks.h"
#include "scene/visibility/MapCells.h"
#include "device/ViewFrustum.h"
#include "world/LevelTrigger.h"
#include "entity/helpers/WaypointSearch.h"
#include "scripts/LevelObjectFunctions.h"
#include "physics/bodies/BodyUtils.h"
#include "physics/level/LevelPhysics.h"
#include "physics/level/LevelVolumes.h"
#include "physics/Physics.h"
#include "game/Menu.h"
#include "game/hud/HeroBreathing.h"
#include "game/hud/HudMessages.h"
#include "scene/visibility/ZonePortals.h"
#include "world/SceneFile.h"
#include "world/TriggerActions.h"

namespace {

// The texts go to the widget manager's screen-text queue (dropped while there
// is no widget manager), the bars to the debug drawer's screen rectangles.
class ScreenProfilerOutput : public ProfilerOutput {
 public:
  // The size is narrowed to eight bits on its way to the queue, so only 0 to 255 arrive unchanged;
  // 256 would arrive as 0.
  void AddScreenText(int font, float x, float y, const std::string& text, DWORD colour, int size) override {
    if (ScripInterfaceManager* manager = GetWidgetManager())
      manager->AddScreenTextAt(font, x, y, text, colour, static_cast<uint8_t>(size));
  }
  void AddScreenRect(float x1, float y1, float x2, float y2, DWORD colour) override {
    GetDebugDraw()->AddRect(x1, y1, x2, y2, colour);
  }
};

// The entity of the given ID, null without a game or its entities.
CEntity* EntityById(int id) {
  GameMgr* g = game();
  return g && g->m_pEM ? g->m_pEM->GetByID(id) : nullptr;
}

// Null too while there is a game but no entity list or no player in it, so a hook has a single
// pointer to test. Ask again on each call rather than keeping the result, as the player can change
// with the entity list.
CEntity* Player() {
  GameMgr* g = game();
  return g && g->m_pEM ? g->m_pEM->GetPlayer() : nullptr;
}

// The physics reaches the AI, the entities, the scripts and the frame.
void BindPhysicsHooks() {
  PhysicsHooks h;
  h.postNoise = [](const float position[3], float radius) { PostSoundEvent(-1, position, radius); };
  h.postDanger = [](const float position[3], float radius) {
    GameMgr* g = game();
    // The test stands before the allocation, so without a game or its entities no event is made
    // and the noise of danger is simply dropped.
    if (!g || !g->m_pEM) return;
    auto* event = new CDangerousEvent();
    event->SetSource(position, radius);
    // The event is not deleted or touched after this: from here on it is the queue's.
    GetEventQueue()->Post(event);
  };
  // Turns a hit by an explosion into a damage event for the target, which takes effect when the
  // queue delivers it and not during the physics' call.
  h.postExplosionDamage = [](int target, float damage, int bone, const float hitPosition[3],
                              const float pushDirection[3], float pushStrength, const float sourcePosition[3]) {
    auto* event = new CDamageEvent();
    event->target = target;
    CDamageEvent::TDesc& d = event->desc;
    d.damage = damage;
    d.staminaDamage = 0.0f;
    d.kind = 2;
    d.bone = bone;
    d.pushStrength = pushStrength;
    // Each of the three vectors may be null on its own; the descriptor then keeps the values it
    // was constructed with for that vector.
    for (int k = 0; k < 3; ++k) {
      if (hitPosition) d.hitPosition[k] = hitPosition[k];
      if (pushDirection) d.pushDirection[k] = pushDirection[k];
      if (sourcePosition) d.sourcePosition[k] = sourcePosition[k];
    }
    GetEventQueue()->Post(event);
  };
  // A person's index serves directly as the entity ID, here and in the next hook.
  h.personHasEntity = [](int person) { return EntityById(person) != nullptr; };
  h.personIsDead = [](int person) {
    CEntity* entity = EntityById(person);
    auto* rpg = entity ? entity->Ability<CRpgAb>(kRpgSlot) : nullptr;
    // A person without an entity, or whose entity has no RPG ability, counts as not dead. False
    // therefore does not prove that someone is alive; personHasEntity tells the first case apart.
    return rpg && rpg->IsDead();
  };
  // Finds the player's capsule through the mover ability. On null, neither position nor id has
  // been written, so the caller must test the returned actor before reading them.
  h.playerControllerActor = [](float position[3], int* id) -> NxActor* {
    CEntity* player = Player();
    const CMoverAb* mover = player ? GetMover(player) : nullptr;
    NxCapsuleController* controller = mover ? mover->GetController() : nullptr;
    if (!controller) return nullptr;
    const D3DXVECTOR3& at = player->GetPosition();
    // The place given out is the entity's position, not one read from the controller or its actor.
    position[0] = at.x, position[1] = at.y, position[2] = at.z;
    *id = player->GetID();
    return controller->getActor();
  };
  // Only the actor the player holds at this moment is let go; a call for another actor leaves what
  // is carried in place. The comparison is by pointer.
  h.dropCarriedActor = [](NxActor* actor) {
    if (!game()->m_pEM) return;
    if (CEntity* player = game()->m_pEM->GetPlayer())
      if (auto* carry = player->Ability<CPlayerCarryAb>(kPlayerCarrySlot); carry && carry->GetCarriedActor() == actor)
        carry->DropCarried();
  };
  h.ragdollContact = RagdollContactFilter;
  h.releaseKilledCamera = [] {
    // Without a hero state there is no camera to release, and the call does nothing.
    if (HeroStateAbilities* hero = GetHeroState()) hero->ReleaseKilledCamera();
  };
  h.gameRunning = [] { return game()->Initialised(); };
  h.runScript = RunScriptChunk;
  h.scriptStatistics = [](std::vector<std::pair<std::string, int32_t>>* runs, uint32_t* updates, float* averageTicks) {
    const ScriptRunStats& stats = ScriptStats;
    // The caller gets a copy of the run counts, and assign replaces what its vector held before,
    // so the same vector can be passed again without rows piling up. All three output pointers are
    // written untested and must be valid.
    runs->assign(stats.runs.begin(), stats.runs.end());
    *updates = stats.updates;
    *averageTicks = stats.averageTicks;
  };
  h.initToolWeaponEffects = InitToolWeaponEffects;
  h.boxOutsideView = IsBoxOutsideView;
  h.sphereInView = SphereInView;
  h.lightColourAt = [](const float position[3], float radius) {
    return LightColorAt(position, radius, 0, false, false);
  };
  SetPhysicsHooks(h);
}

// The persons reach the level, the physics, the scene, the weapons, the
// scripts and the entities.
void BindPersonsHooks() {
  PersonsHooks h;
  h.sendSpeakerEvent = SendSpeakerEvent;
  h.requestPersonAnimation = RequestPersonAnimation;
  h.runScript = RunScriptChunk;
  h.findToolIdByName = FindToolIdByName;
  h.loadTool = LoadTool;
  h.toolWeaponSoundSet = [](int tool) {
    const ToolRecord* record = GetToolRecord(tool);
    // A tool without a record gives -1 as its sound set, so the caller must be ready for that
    // value.
    return record ? record->I32(ToolRecord::kWeaponSoundSet) : -1;
  };
  h.spawnToolItem = SpawnToolItem;
  h.groundMaterialBelow = GroundMaterialBelow;
  h.surfaceStepSoundSet = SurfaceStepSoundSet;
  h.rayBlocked = RayBlocked;
  // The persons pass plain float arrays; each must hold three floats, since the vectors are built
  // by reading three from the pointer.
  h.capsuleBlocked = [](const float start[3], const float end[3], float radius, uint32_t groups) {
    return CapsuleOverlapsShapes(D3DXVECTOR3(start), D3DXVECTOR3(end), radius, groups);
  };
  h.groundBelow = ProbeBoxFindsGround;
  h.waypointCount = [] { return Waypoints.nodes.size(); };
  h.waypointNode = [](int32_t node, float position[3], uint8_t* enabled) {
    // The position lookup comes first because its failure ends the call before the node number is
    // used as an index below. The enabled flag is optional: a caller that wants only the position
    // passes null.
    if (!GetWaypointPosition(node, position)) return false;
    if (enabled) *enabled = Waypoints.nodes[size_t(node)].enabled;
    return true;
  };
  h.ragdollImpulse = PushNearestRagdollBody;
  h.activeToolValues = ActiveToolListValues;
  h.createThrownBody = [](const ThrownBodyRequest& request) { CreateThrownBody(request); };
  h.swapRagdollRows = [](int a, int b) {
    // Both indexes must be below the row count before anything moves, so a swap is done for both
    // rows or for neither.
    if (a < kRagdollRowCount && b < kRagdollRowCount) std::swap(RagdollRows[a], RagdollRows[b]);
  };
  h.ragdollBodyCount = RagdollBodyCount;
  h.ragdollBodyPose = GetRagdollBodyPose;
  h.poseModelFromRagdoll = [](int person) { PoseModelFromRagdoll(person); };
  h.worldCullMode = [] { return WorldCullMode; };
  h.setModelVertexShader = SetModelVertexShader;
  h.resetMaterialPassBindings = ResetMaterialPassBindings;
  h.modelVertexDeclaration = ModelVertexDeclaration;
  h.setMaterialCull = SetMaterialCull;
  h.setMaterialBlend = SetMaterialBlend;
  h.bindMaterialTexture = BindMaterialTexture;
  h.drawLevelMesh = DrawLevelMesh;
  h.drawLevelMeshBlended = DrawLevelMeshBlended;
  h.drawLevelMeshTransparent = DrawLevelMeshTransparent;
  // A person's weapon shot: the projectile pushes what it strikes hard.
  h.launchProjectile = [](const float start[3], const float direction[3], float speed, float damage, int shooter,
                          uint8_t kind, float** positionOut, int toolId, float secondaryDamage, float bodyImpulse,
                          uint8_t drawTrail, float trailWidth, float trailLength, uint32_t trailColour,
                          uint8_t impactKind) {
    // The launch returns the projectile's slot, or -1 when there is none; the caller gets that
    // same value back, so -1 must be kept apart from real slots.
    const int slot = LaunchProjectile(start, direction, speed, damage, shooter, kind, positionOut, toolId,
                                      secondaryDamage, bodyImpulse, drawTrail, trailWidth, trailLength, trailColour,
                                      impactKind);
    // Without this test, -1 would index in front of the slot array.
    if (slot != -1) {
      Projectile& p = Projectiles().slots[slot];
      // Set after the launch, because these values replace what the launch stored: a body impulse
      // of 50 passed in still ends as 1000 for a person's shot. Shots launched without this hook
      // keep their own impulses.
      p.personImpulse = 1000.0f;
      p.bodyImpulse = 1000.0f;
    }
    return slot;
  };
  // A spent case flies out to the right of the shot, a little up and back.
  h.weaponFired = [](int person, const float muzzle[3], const float direction[3]) {
    // The shot's direction turned a quarter circle in the horizontal plane: (0, 0, 1) gives (1, 0,
    // 0). The vertical part is left out, so a steep shot gives a shorter sideways vector and
    // throws the case less far to the side.
    const float right[3] = {direction[2], 0.0f, -direction[0]};
    // The difference of two draws can fall on either side of zero. A difference of 32767, for
    // example, gives 0.5, which lifts the target by 0.5 and raises the speed below from 80 to 82.
    const float jitter = float(EngineRand() - EngineRand()) / 65534.0f;
    // With the muzzle at the origin, a shot along (0, 0, 1) and no jitter, the target is (10, 4,
    // -2): ten to the right, four up and two back. The height does not depend on how steeply the
    // shot is aimed.
    const float target[3] = {muzzle[0] + right[0] * 10.0f - direction[0] * 2.0f, muzzle[1] + 4.0f + jitter,
                             muzzle[2] + right[2] * 10.0f - direction[2] * 2.0f};
    SpawnCartridgeCase(muzzle, target, 80.0f + 4.0f * jitter, 2, person);
  };
  SetPersonsHooks(h);
}

// The effects reach the scene's attached lights and view test, the persons'
// bones and the level's water volumes.
void BindEffectsHooks() {
  DynamicLightSteps lights;
  lights.updateAttachments = [] { UpdateAttachments(); };
  lights.sphereInView = SphereInViewNear;
  SetDynamicLightSteps(lights);
  SetSpritePersonBones(PersonBoneMatrix);
  WaterVolumeRows water;
  // The count is read on each call and not at binding, since the volumes come with a level and the
  // bindings are made at start-up.
  water.count = [] { return LevelVolumeRecords.size(); };
  // The index is not tested here or in attachSurface; callers must keep it below count.
  water.isWater = [](size_t index) {
    const LevelVolumeRecord& row = LevelVolumeRecords[index];
    // All three conditions are needed: a row must be free of the disabled state, be enabled and be
    // of the water kind. Rows of other kinds share the same array.
    return !row.Disabled() && row.Enabled() && row.I32(LevelVolumeLayout::kKind) == kVolumeKindWater;
  };
  water.attachSurface = [](size_t index, int32_t surface) {
    // The surface number goes into the record before the update runs, so that the update works
    // from a record that already names its surface.
    LevelVolumeRecords[index].SetI32(LevelVolumeLayout::kWaterSurface, surface);
    UpdateWaterVolume(static_cast<int>(index));
  };
  SetWaterVolumeRows(water);
}

// The sound's occlusion test reads the level's volumes and their boxes.
void BindSoundHooks() {
  OccluderVolumeRows occluders;
  occluders.count = [] { return LevelVolumeRecords.size(); };
  occluders.volume = [](size_t index, OccluderVolume& out) {
    // An index past the end gives false and leaves out untouched.
    if (index >= LevelVolumeRecords.size()) return false;
    const LevelVolumeRecord& row = LevelVolumeRecords[index];
    // This points at the record itself and is not a copy, so it holds only while the level's
    // volume array stays as it is. It should not be kept across a level load.
    out.row = &row;
    out.disabled = row.Disabled() != 0;
    out.kind = row.kind;
    // Null corners mean that the volume has no usable box. The bounds are then not written either,
    // so a reader must look at corners before it uses boundsCentre or boundsHalf.
    out.corners = nullptr;
    // The boxes live in an array of their own that runs parallel to the records; it may be
    // shorter, and a box in it may be marked as not valid, so both are tested.
    if (index < LevelVolumeGeometries.size() && LevelVolumeGeometries[index].valid) {
      const LevelVolumeGeometry& box = LevelVolumeGeometries[index];
      out.corners = box.corners;
      out.boundsCentre = box.boundsCentre;
      out.boundsHalf = box.boundsHalf;
    }
    return true;
  };
  SetOccluderVolumeRows(occluders);
}

// The level world reaches the physics' rays, volumes, tools and bodies, the
// scene's zone portals, the navigation, the weapons, the
// scripts, the entities, the interface and the menu.
void BindWorldHooks() {
  LevelPhysicsRays rays;
  rays.rayAny = [](const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, uint32_t groups) {
    return RaycastAny(origin, direction, length, groups, kRayAllShapes);
  };
  rays.closestHit = [](const D3DXVECTOR3& origin, const D3DXVECTOR3& direction, float length, uint32_t groups,
                       LevelRayHit& out) {
    PhysicsRayHit hit;
    // On a miss, out keeps whatever the caller had in it.
    if (!RaycastClosestHit(origin, direction, length, hit, groups, kRayAllShapes)) return false;
    for (int i = 0; i < 3; ++i) out.point[i] = hit.point[i], out.normal[i] = hit.normal[i];
    // Only the low byte of the material is passed on: 0x0103 would arrive as 3.
    out.surface = static_cast<uint8_t>(hit.gameMaterial & 0xFF);
    // The owner means two different things: for a hit on terrain it is the tag of the struck face,
    // for other actors the owner of what was hit.
    out.owner = hit.actorGroup == kTerrainActorGroup ? hit.faceTag : hit.owner;
    return true;
  };
  rays.raycastsOn = [] {
    const Physics* world = GetPhysics();
    // Rays count as on only with a physics world, a scene in it and the disabling switch off; a
    // missing world is answered as off rather than as a failure.
    return world && world->scene() && !world->m_raycastsDisabled;
  };
  // The rays take a mask of groups and not a group number, so the number is turned into its bit;
  // group 3, for instance, would become 8.
  rays.terrainGroups = 1u << kTerrainCollisionGroup;
  SetLevelPhysicsRays(rays);
  SetLevelVolumeCornersHook(GetLevelVolumeCorners);

  NakModelHooks objects;
  objects.playExplosionSound = PlayExplosionSound;
  objects.moverSetPosition = MoverSetPosition;
  objects.weaponShotInUse = [](int slot) {
    // The range test guards the table lookup and makes -1, or another number outside the table,
    // answer as not in use.
    return slot >= 0 && slot < kWeaponShotTableSize && WeaponShotInUse[slot] != 0;
  };
  SetNakModelHooks(objects);

  SceneFileHooks scene;
  scene.prepareWaypointWeb = PrepareWaypointWeb;
  scene.buildZonePortalBoxes = BuildZonePortalBoxes;
  scene.toolPersonValues = GetToolPersonValues;
  scene.loadToolByFileName = LoadToolByFileName;
  scene.updateLevelVolumes = UpdateLevelVolumes;
  SetSceneFileHooks(scene);

  TriggerActionHooks actions;
  actions.dialogPlaying = [] { return GetDialogTriggerMode() != 0; };
  actions.setNakDraw = setNakDraw;
  actions.personDied = NotifyPersonDied;
  actions.cancelActiveItemMode = CancelActiveItemMode;
  actions.enableVolume = propertyZoneEnable;
  actions.disableVolume = propertyZoneDisable;
  actions.setPageMenuState = [](int32_t state) { PageMenuState = state; };
  actions.closePageScreen = ClosePageScreen;
  actions.startDialogLine = [](int32_t line, int32_t speaker, int32_t speakerOverride, int32_t owner) {
    // StartDialogTrig takes only the line and the speaker, so the other two values travel through
    // globals. The speaker override is in place before the line starts, while the owning trigger
    // is noted once the start has returned; keep this order when changing the hook.
    DialogOwner = speakerOverride;
    StartDialogTrig(line, speaker);
    DialogOwnerTrigger = owner;
  };
  actions.endDialogLine = EndDialogOfTrigger;
  actions.createToolItemBody = CreateToolItemBody;
  actions.releaseToolItemBody = ReleaseToolItemBody;
  actions.showLevelHelpText = ShowLevelHelp;
  actions.stopPersonWeaponEmitters = StopPersonWeaponEmitters;
  actions.resetMenu = ResetMenu;
  actions.showMainMenu = [] {
    MenuManager* menu = GetMenuManager();
    // The menu is built anew before its main page is shown, so the page comes from the fresh
    // build.
    menu->Build();
    menu->ShowMainPage();
  };
  // Both item modes are filled to the same 100, whatever was left in them.
  actions.refillHeroItemModes = [] { HeroItemModeEnergy[0] = HeroItemModeEnergy[1] = 100.0f; };
  actions.activateScriptObject = ActivateScriptObject;
  SetTriggerActionHooks(actions);
}

// Gives the device layer the creating and releasing steps of objects that the map, the effects,
// the shadows and the deferred passes own, so that it can drop and rebuild them without knowing
// them. A module that gains such an object needs its steps added here. The portal vertex buffer
// goes as the address of the variable, so a change made through it is seen by the buffer's owner
// as well.
void BindDeviceObjectSteps() {
  DeviceObjectSteps steps;
  steps.releaseMapLightQueries = ReleaseMapLightQueries;
  steps.releaseMapSlotIndexBuffers = ReleaseMapSlotIndexBuffers;
  steps.createMapSlotIndexBuffers = CreateMapSlotIndexBuffers;
  steps.mapPortalVertexBuffer = &MapPortalVertexBuffer;
  steps.releaseProjectorSlabs = ReleaseProjectorSlabs;
  steps.releaseDistortionTarget = ReleaseDistortionTarget;
  steps.releaseZoomCaptureSurface = ReleaseZoomCaptureSurface;
  steps.resetDebugDraw = [] { GetDebugDraw()->Reset(); };
  steps.loadDecalTextures = LoadDecalTextures;
  steps.createShadowMaps = CreateShadowMaps;
  steps.releaseShadowMaps = ReleaseShadowMaps;
  steps.createDeferredBuffers = CreateDeferredBuffers;
  steps.releaseDeferredBuffers = ReleaseDeferredBuffers;
  steps.releaseParticleObjects = ReleaseParticleObjects;
  SetDeviceObjectSteps(steps);
}

// Lets the video playback quieten the game's sounds and streams, start dialog lines and read where
// the menu lies on the screen. Music and ambience are two separate streams, so saving, restoring
// and setting the volume each handle both; a third stream would have to be added in all three
// places.
void BindVideoHooks() {
  VideoHooks hooks;
  hooks.setAllSoundsVolume = SetAllSoundsVolume;
  hooks.saveStreamPositions = [] {
    SaveMusicPosition();
    SaveAmbientStreamPosition();
  };
  hooks.restoreStreamPositions = [] {
    RestoreMusicPosition();
    RestoreAmbientStreamPosition();
  };
  hooks.setStreamVolumes = [](int32_t percent) {
    SetMusicVolume(percent);
    SetAmbientStreamVolume(percent);
  };
  // Bound directly, so a line started from here does not set DialogOwner or DialogOwnerTrigger as
  // the trigger actions' own hook does.
  hooks.startDialog = StartDialogTrig;
  // These three are addresses of live variables, so the playback sees their value at the moment of
  // use and not the one at start-up.
  hooks.subtitleDisplayTime = &DialogLine.duration;
  hooks.screenOffsetX = &MenuScreenOffsetX;
  hooks.screenOffsetY = &MenuScreenOffsetY;
  SetVideoHooks(hooks);
}

// The scripts and the game reach the layers above them: the script API's
// modules (the Lua runtime below them runs them), the persons' life values
// and the camera of the engine functions, the interface's part of the hero
// state file, the player's person the camera focuses and the managers' files
// of a saved game.
void BindScriptAndGameHooks() {
  ScriptModules modules;
  modules.engineFunctions = RegisterEngineFunctions;
  // One module slot carries two sets of functions; both are registered in the same Lua state.
  modules.entities = [](lua_State* L) {
    RegisterEntityScriptApi(L);
    RegisterHudMessageFunctions(L);
  };
  SetScriptModules(modules);
  EngineFunctionHooks engine;
  engine.personHealth = entityscript::GetPersonHealth;
  engine.setPersonHealth = entityscript::SetPersonHealth;
  engine.isPersonDead = entityscript::IsPersonDead;
  engine.personKill = entityscript::PersonKill;
  engine.startCameraShake = [](float a, float b) { PlayerController::Get().StartCameraShake(a, b); };
  // The engine functions use their own vector type, and the conversion to the controller's type is
  // made here, so that neither side has to know the other's.
  engine.lookAtPoint = [](const Vec3& p) { PlayerController::Get().LookAtPoint(D3DXVECTOR3(p.x, p.y, p.z)); };
  engine.lookAtHelpPoint = [](const Vec3& p) {
    PlayerController::Get().LookAtHelpPoint(D3DXVECTOR3(p.x, p.y, p.z));
  };
  engine.showCameraView = [](uint32_t id, bool on) { PlayerController::Get().ShowCameraView(id, on); };
  engine.isHeroFight = [] { return PlayerController::Get().IsHeroFight(); };
  engine.clearFightState = [] { PlayerController::Get().ClearFightState(); };
  engine.setEndFightTime = [](float seconds) { PlayerController::Get().endFightTime = seconds; };
  engine.startUnhide = [] { PlayerController::Get().SendQueuedCommand(); };
  engine.getUnhideAnim = [] { return PlayerController::Get().unhideAnimation; };
  engine.setUnhideAnim = [](const std::string& name) { PlayerController::Get().unhideAnimation = name; };
  engine.startInstallTrap = [](const std::string& script, float seconds) {
    PlayerController::Get().StartInstallTrap(script, seconds);
  };
  SetEngineFunctionHooks(engine);
  // The breathing follows the hero's RPG hit points; without a hero, the
  // saved health value.
  HeroBreathingHooks breathing;
  breathing.heroHealth = [](float* health) {
    CEntity* hero = Player();
    const CRpgAb* rpg = hero ? hero->Ability<CRpgAb>(kRpgSlot) : nullptr;
    // On false the health value is not written, so the caller must choose its fallback from the
    // result and not from the number.
    if (!rpg) return false;
    *health = rpg->Param(kRpgHP).floatValue;
    return true;
  };
  SetHeroBreathingHooks(breathing);
  HeroStateInterfacePart interfacePart;
  // The two functions are a pair: what the saving one writes, the loading one must read back in
  // the same order. The test report also digests what the saving one writes, so output that varies
  // between runs would show up there as a difference.
  interfacePart.save = SaveGameInterfaceState;
  interfacePart.load = LoadGameInterfaceState;
  SetHeroStateInterfacePart(interfacePart);
  SetPlayerPersonHook([]() -> const PersonRecord* {
    CEntity* player = Player();
    // Null without a player, so the camera's side must accept having no person to focus.
    return player ? player->GetPersRecord() : nullptr;
  });
  SerializedEntitySteps files;
  files.save = SaveSerializedEntities;
  files.load = LoadSerializedEntities;
  // The report writes its rows in test mode only and returns at once otherwise, so it can stay
  // bound in normal play.
  files.report = LogSaveState;
  SetSerializedEntitySteps(files);
}

// The frames reach the game object, the weapons, the interface and the
// menus, the saves and the game worker; the frame clock advances the level's
// game clock; the frame's frustum empties the map cells' skip lists; the
// distortion target draws the level objects and the tinted model requests.
void BindFrameHooks() {
  FrameHooks h;
  h.drawGame = [](float frameTime) {
    game()->Draw(frameTime);
    // The breathing is advanced once per drawn game frame, after the draw, and so stands still
    // when this hook is not called.
    HeroBreathing::Update();
  };
  h.drawEntities = [](float frameTime) { game()->DrawEntities(frameTime); };
  h.updateActiveItemMode = UpdateActiveItemMode;
  // The projectiles fly as streaks: there are no projectile models to draw.
  h.updateProjectiles = UpdateProjectiles;
  h.drawImpactModels = DrawImpactModels;
  h.activeItemKind = &ActiveItemKind;
  h.pauseFlags = ConsolePauseFlags;
  h.applyCamera = PlayerController::ApplyCamera;
  h.mapScreenState = &MapScreenState;
  h.menuCursorOffset = MenuCursorOffset;
  h.drawInterfaceLayer = [] {
    // State 0 draws the interface and state 1 the map; any other state draws neither. The messages
    // and the menu follow in every case, so they do not depend on which screen is open.
    if (MapScreenState == 0)
      DrawInterfaceFrame();
    else if (MapScreenState == 1)
      DrawMapScreen();
    UpdateHudMessages();
    MenuFrame();
  };
  h.drawAimMarkers = [] {
    // The aim colour is reset before the markers are drawn, so that they do not start from a
    // colour left over from earlier drawing.
    ResetSelectAimColor();
    DrawHitDirectionMarkers();
  };
  h.setMenuSprite = SetMenuSprite;
  h.setGlyphRect = SetGlyphRect;
  h.legacySprite = [](int id, int32_t* page, int32_t rect[4]) {
    const LegacySprite* e = GetLegacySprite(id);
    // An unknown sprite gives false with page and rect untouched.
    if (!e) return false;
    *page = e->page;
    // The rectangle holds a corner and a size, not two corners: a sprite at x 10 that is 32 wide
    // gives 10 and 32, not 10 and 42.
    rect[0] = e->x, rect[1] = e->y, rect[2] = e->width, rect[3] = e->height;
    return true;
  };
  h.menuSaveFolder = MenuSaveFolderText;
  h.checkAutosave = CheckAutosave;
  // The first frame after start-up sets the game object up for the menus
  // (the widget manager is made there); later frames serve the loads.
  h.runLoads = [] {
    // A missing widget manager is the sign that the game is not set up yet. As it is asked again
    // each frame, a set-up held back by the test start is made up for in a later frame.
    if (!GetWidgetManager()) {
      // The sprite menu's test start keeps the game unset (no widget
      // manager) until a level is loaded or asked for.
      const bool spriteMenu = TestSpriteMenu() && !LevelLoaded.load() && !LevelStartPending.load();
      if (GameMgr* g = game(); g && !spriteMenu) g->Init();
    } else {
      // The menu's pending load waits for a frame that begins with the widget manager present, so
      // it does not run in the same frame as the set-up.
      RunPendingMenuLoad();
    }
    // Runs on both paths, whether or not the game was set up in this frame.
    QuickLoadStep();
  };
  // The step goes out as a plain pointer, so that the frame code need not know the worker's type.
  // The caller owns it: it passes it to the two waits as needed and then to endGameStep exactly
  // once, which deletes it. Only pointers from this hook may go there, because the casts cannot
  // check the type.
  h.beginGameStep = []() -> void* { return new WorkerCommandScope(kWorkerGameUpdate); };
  h.waitGameStepCull = [](void* step) { static_cast<WorkerCommandScope*>(step)->WaitCull(); };
  h.waitGameStepDone = [](void* step) { static_cast<WorkerCommandScope*>(step)->WaitDone(); };
  h.endGameStep = [](void* step) { delete static_cast<WorkerCommandScope*>(step); };
  // Posts the sync command and waits for it to be done before returning, which the posts to the
  // worker below do not do.
  h.syncWorker = [] {
    WorkerCommandScope sync(kWorkerSync);
    sync.WaitDone();
  };
  h.postSoundListener = [] { PostWorkerCommand(kWorkerSoundListener); };
  SetFrameHooks(h);
  // Posted without a wait in this hook; a caller that needs the worker to have finished must use
  // syncWorker instead.
  SetMenuWorkerSyncHook([] { PostWorkerCommand(kWorkerSync); });
  SetGameClockHook(AdvanceGameClock);
  SetCellSkipListsReset(ClearCellSkipLists);
  SetFrustumBoxTest(FrameBoxVisible);
  SetDistortionModelsHook([] {
    DrawNakModels(1);
    DrawTintedModelRequests(GetClampedFrameTime());
  });
}

}  // namespace

// Runs the binders one after another; the last three are defined outside this file. A new hook
// belongs in the binder that already fills its table, since a second table of the same type would
// start from the defaults and lack the entries set there.
void BindSubsystemHooks() {
  BindPhysicsHooks();
  BindPersonsHooks();
  BindEffectsHooks();
  BindSoundHooks();
  BindScriptAndGameHooks();
  BindFrameHooks();
  BindWorldHooks();
  BindWeaponEntityHooks();
  BindPlayerOrderHooks();
  BindInterfaceEntityHooks();
}

// To be called once at start-up, before the services bound here are used. It only stores callables
// and addresses and registers commands, apart from fetching the debug queue renderer, so the game
// and the level need not exist yet.
void BindCoreServices() {
  BindDeviceObjectSteps();
  BindVideoHooks();
  // Static because the profiler is given its address and goes on using it after this function has
  // returned.
  static ScreenProfilerOutput profilerOutput;
  SetDefaultProfilerOutput(&profilerOutput);
  SetDefaultDebugQueueRenderer(GetDeviceDebugQueueRenderer());

  SoundSourceDebugSphere = DebugDrawSphere;
  LevelMusicNames music;
  // The name buffers are passed by address and size, once, so a level that writes new names into
  // them is followed without binding again. The sizes rely on these members being arrays; for
  // pointers, sizeof would give the size of the pointer.
  music.music = LevelSettings.music;
  music.musicSize = sizeof LevelSettings.music;
  music.ambience = LevelSettings.music2;
  music.ambienceSize = sizeof LevelSettings.music2;
  SetLevelMusicNames(music);
  LevelSoundPointRows points;
  points.count = [] { return LevelSoundPointRecords.size(); };
  // Hands out the record itself, not a copy, so writes through the pointer change the level's
  // data. The index must be below count, and the pointer is good only while the record array is
  // not rebuilt.
  points.row = [](size_t index) -> RecordImage<180>* { return &LevelSoundPointRecords[index]; };
  SetLevelSoundPointRows(points);

  // The strings are what is typed into the console, so their spelling is part of its use; changing
  // one breaks the habit or the command file that relies on it, even if the function keeps its
  // name.
  Console::BindCommand("reloadfx", ReloadEffects);
  Console::BindCommand("clear_snd_cashe", clear_snd_cashe);
  Console::BindCommand("get_snd_stats", get_snd_stats);
  Console::BindCommand("nx_vis", ConsoleCmdNxVis);
  Console::BindCommand("nx_tm", ConsoleCmdNxTm);
  Console::BindCommand("nx_act", ConsoleCmdNxAct);
  Console::BindCommand("nx_actHW", ConsoleCmdNxActHW);
  Console::BindCommand("nx_cr", ConsoleCmdNxCr);
  Console::BindCommand("nx_stats", ConsoleCmdNxStats);
  Console::BindCommand("nx_trace_contacts", ConsoleCmdNxTraceContacts);
  Console::BindCommand("nx_disable_raycast", ConsoleCmdNxDisableRaycast);
  Console::BindCommand("abreload", ConsoleCmdAbreload);
  Console::BindCommand("pause", ConsoleCmdPause);
  Console::BindCommand("set_element_pos", ConsoleCmdSetElementPos);
  // A key typed into the console puts the free camera at the eye; a line run
  // may have changed the HDR settings.
  Console::SetTypingHook(CopyEyeToFreeCamera);
  Console::SetLineDoneHook(ReloadHdrAdaptation);
  Console::SetAddToolHook(AddToolToActiveList);

  // The level objects' drawing draws the cartridge cases and tells the
  // object behaviours what was drawn.
  NakModelDrawHooks nakModelDraw;
  nakModelDraw.drawCartridgeCases = UpdateAndDrawCartridgeCases;
  nakModelDraw.objectDrawn = [](int index) {
    // Without a behaviour list the notice is dropped, so objects can be drawn before there is one.
    if (ObjectBehaviorList* list = ObjectBehaviorList::Get()) list->NotifyDraw(index);
  };
  SetNakModelDrawHooks(nakModelDraw);
  BindSubsystemHooks();
  OverlaySoundSources = SoundSourceCount;
  // The duplicates are kept in a variable and not behind a function, so the lambda reads it on
  // each call and the overlay shows the current number.
  OverlayDuplicatedSounds = [] { return static_cast<int32_t>(DuplicatedVoiceCount); };
  SetVolumeArcHook(DebugDrawArc);
}
