#include "entity/control/GameMgr.h"

#include <cstdlib>

#include "entity/abilities/InventoryAb.h"
#include "entity/brains/AIObjectRegistry.h"
#include "entity/brains/EventQueue.h"
#include "entity/Entity.h"
#include "persons/models/ModelDrawRequests.h"
#include "entity/control/EntityList.h"
#include "entity/control/EntityMgr.h"
#include "base/log/LogMgr.h"
#include "scripts/interface/SIManager.h"
#include "physics/ParticleEmitter.h"
#include "scripts/ScriptFactory.h"
#include "scripts/heroScriptSystem.h"
#include "physics/bodies/DynamicBody.h"
#include "physics/Explosions.h"
#include "physics/Physics.h"
#include "core/PhysicsSwitch.h"
#include "core/Config.h"
#include "core/ConsoleVars.h"
#include "core/Profiler.h"
#include "base/log/StartupLog.h"
#include "base/StringUtil.h"
#include "game/PlayerController.h"
#include "game/Interface.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/PersonTable.h"
#include "platform/d3d9/d3d9.h"
#include "effects/EffectPasses.h"
#include "device/FrameClock.h"
#include "device/DeviceObjects.h"
#include "effects/DynamicLights.h"
#include "scene/FixedCamera.h"
#include "scene/FixedFrame.h"
#include "device/TextureTables.h"
#include "effects/VisualEffects.h"
#include "scene/WorldDraw.h"
#include "world/WorldLights.h"
#include "effects/particles/FireTable.h"
#include "device/RenderDevice.h"
#include "device/TextureTables.h"
#include "device/CameraState.h"
#include "scene/WorldDraw.h"
#include "sound/AlarmMusic.h"
#include "world/CollisionQueries.h"

uint8_t ConsolePauseFlags[3] = {0, 0, 0};

namespace {

bool Paused() { return ConsolePauseFlags[0] != 0; }

bool HasArgument(const std::string& argument) { return argument.find_first_not_of(' ') != std::string::npos; }

// Beams queued by the step for the next frame; the frame takes them whole.
std::mutex g_beamLock;
std::vector<LaserBeam> g_beams;
LaserBeamStats g_beamStats;
float g_laserScroll = 0.0f;

}  // namespace

namespace {
GameMgr* s_currentGame = nullptr;
}  // namespace

GameMgr* game() { return s_currentGame; }

GameMgr::GameMgr() {
  s_currentGame = this;
  ENGINE_LOG(2, "Creating Game");
}

// The profiler lives as long as the game object. The level's managers are
// left to the end of the process: at exit the physics world's services in
// other units may be gone already, and the managers hold nothing but memory.
GameMgr::~GameMgr() {
  ENGINE_LOG(2, "Destroying Game");
  DestroyProfilerManager();
}

void GameMgr::Init() {
  WriteStartupLog("drawableObjects.clear() Start");
  ClearModelDrawRequests();
  WriteStartupLog("drawableObjects.clear() ok");
  if (!m_notInitialised) return;
  ENGINE_LOG(2, "Initializing Game");
  m_entityMgr = new EntityMgr();
  EntityRegistriesSlot() = m_entityMgr;
  CreateParticleEmittersFactory();
  // The widget manager holds the menus' widgets: it lives for the rest of
  // the program and joins every level's update list.
  if (ScripInterfaceManager* existing = GetWidgetManager())
    m_entityMgr->EnrollUpdatable(existing);
  widgets = CreateWidgetManager();
  if (!physics) physics = new Physics();
  scripts = new ScriptFactory();
  heroState = new HeroStateAbilities();
  // The level is loaded: its marker objects become the AI markers, which
  // the entity list's patrol routes point at.
  delete GetAIObjectRegistry();
  SetAIObjectRegistry(new AIObjectRegistry(CollectLevelMarkerObjects()));
  m_running = 1;
  // The item descriptions, before the entities read their inventories.
  GetInventoryManager().Clear();
  GetInventoryManager().Load("tools/inventory.xml");
  m_pEM = new EntityList(PersonCount > 0 ? (PersonCount < kPersonTableSize ? PersonCount : kPersonTableSize) : 0);
  WriteStartupLog("m_pEM->Attach( &Models[ 0 ] ) Start");
  m_pEM->Attach(PersonTable);
  WriteStartupLog("m_pEM->Attach( &Models[ 0 ] ) ok");
  PlayerController::Get().PlaceAtHero();
  m_notInitialised = 0;
}

void GameMgr::Release() {
  ENGINE_LOG(2, "Release Game");
  PlayerController::Get().Reset();
  // Every level start and load begins with a fresh in-game interface.
  DestroyGameInterface();
  ClearModelDrawRequests();
  AlarmMusicManager::Destroy();
  DestroyExplosionManager();
  if (m_entityMgr) m_entityMgr->DeleteSelfRemovables();
  // Nothing steps from here on.
  m_running = 0;
  delete scripts;
  scripts = nullptr;
  delete m_pEM;
  m_pEM = nullptr;
  delete GetAIObjectRegistry();
  SetAIObjectRegistry(nullptr);
  DestroyParticleEmittersFactory();
  // The clip cache goes with the entities that played its clips.
  GetAnimationHolder()->Clear();
  delete physics;
  physics = nullptr;
  delete heroState;
  heroState = nullptr;
  delete m_entityMgr;
  m_entityMgr = nullptr;
  EntityRegistriesSlot() = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_beamLock);
    g_beams.clear();
  }
  m_notInitialised = 1;
  ENGINE_LOG(2, "Release Game - ok");
}

void GameMgr::Update(float step) {
  if (m_notInitialised) return;
  if (!Paused() && cv::ai && m_pEM) {
    m_pEM->UpdateAbilities(kAnimationMask);
    m_pEM->UpdateAbilities(kMoverMask);
    if (physics) physics->updateControllers();
    m_pEM->UpdateAbilities(kMoverPostUpdateMask);
  }
  if (widgets) PlayerController::Update();
  GetGameInterface()->Update();
  GetEventQueue()->Dispatch(m_pEM);
  if (Paused()) return;
  if (scripts) scripts->Update(step);
  if (m_entityMgr) m_entityMgr->Update(step);
  RunExplosions();
  AlarmMusicManager::Instance()->Update(true);
  if (AIObjectRegistry* markers = GetAIObjectRegistry()) markers->Update(step);
}

void GameMgr::UpdateLogic(float step) {
  if (Paused()) return;
  if (m_pEM && cv::ai) m_pEM->UpdateAbilities(kLogicMask);
  if (physics) physics->updateCounters(step);
}

// One simulated physics step, fetched before the call returns.
void GameMgr::StepPhysics(float step) {
  if (!physics || Paused()) return;
  physics->startSimulation(step);
  physics->fetchResults();
}

void GameMgr::ResetPhysics() {
  delete physics;
  physics = new Physics();
  if (PhysicsEnabled()) {
    physics->buildLevelPhysics("test");
    CreateTriggerVolumeActors();
    CreateMapModelStaticActors();
  }
}

void GameMgr::DrawEntities(float frameTime) {
  if (MainPassFlag && !CaptureViewFlag) {
    // Every pass of the last frame (main view, mirrors, distortion) has
    // drawn its requests by now: the list starts this frame's, with what the
    // step posted, then the game's bodies follow their actors and post theirs.
    BeginModelDrawFrame();
    UpdateGameDynamicBodies(frameTime);
  }
  if (m_entityMgr) m_entityMgr->Draw(frameTime);
  DrawModelRequestsOfKind(0);
  if (PassCache.slot != -1) EndEffectPass(PassCache.slot);
}

void QueueLaserBeam(const LaserBeam& beam) {
  std::lock_guard<std::mutex> lock(g_beamLock);
  // A frame's worth is drawn at most: a script queueing every step while no
  // frame draws does not grow the list without bound.
  if (g_beams.size() < 64 * kLaserBeamBatch) g_beams.push_back(beam);
}

LaserBeamStats LastLaserBeamStats() { return g_beamStats; }

namespace {

struct BeamVertex {
  float position[3];
  uint32_t colour;
  float uv[2];
};
constexpr DWORD kBeamFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

int32_t BeamTexture(int32_t& slot, const char* name) {
  if (slot == -2) slot = CreateMdlTexture(name, 0, 0.0f, 0, D3DFMT_UNKNOWN, 0, 0, 0, 1);
  return slot;
}

void SetBeamStates(IDirect3DDevice9* d) {
  static int32_t tracer = -2, laser = -2;
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetFVF(kBeamFvf);
  LoadModelTexture(0, BeamTexture(tracer, "textures/trasser.bmp"));
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  LoadModelTexture(1, BeamTexture(laser, "textures/eff/laser.bmp"));
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
  // Stage 1 lies over the world's horizontal plane, one repeat a metre,
  // drifting with time.
  g_laserScroll -= 0.002f * FrameTime.load();
  D3DXMATRIX inverseView, scale, swap, m;
  if (!D3DXMatrixInverse(&inverseView, nullptr, &FrameViewMatrix)) D3DXMatrixIdentity(&inverseView);
  D3DXMatrixScaling(&scale, 0.01f, 0.01f, 0.01f);
  swap = D3DXMATRIX(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
  m = inverseView * scale * swap;
  m._41 -= g_laserScroll;
  m._42 -= g_laserScroll;
  m._43 -= g_laserScroll;
  d->SetTransform(D3DTS_TEXTURE1, &m);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  d->SetTransform(D3DTS_WORLD, &identity);
}

void RestoreBeamStates(IDirect3DDevice9* d) {
  d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// The beams of the frame, in batches the shared quad buffers hold.
void DrawLaserBeams(IDirect3DDevice9* d) {
  std::vector<LaserBeam> beams;
  {
    std::lock_guard<std::mutex> lock(g_beamLock);
    beams.swap(g_beams);
  }
  g_beamStats = LaserBeamStats();
  if (beams.empty() || !d) return;
  const D3DXVECTOR3 camera(CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]);
  static const float kCorner[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  std::vector<BeamVertex> vertices;
  vertices.reserve(kLaserBeamBatch * 6);
  SetBeamStates(d);
  // Taken from the back of the list.
  size_t left = beams.size();
  while (left > 0) {
    const size_t count = left < kLaserBeamBatch ? left : kLaserBeamBatch;
    vertices.clear();
    for (size_t n = 0; n < count; ++n) {
      const LaserBeam& b = beams[--left];
      const D3DXVECTOR3 s(b.start[0], b.start[1], b.start[2]);
      const D3DXVECTOR3 e = s + D3DXVECTOR3(b.direction[0], b.direction[1], b.direction[2]) * b.length;
      D3DXVECTOR3 f, v, axis;
      ClosestPointOnLine(f, s, e, camera);
      v = f - camera;
      D3DXVec3Normalize(&v, &v);
      axis = e - s;
      D3DXVec3Normalize(&axis, &axis);
      D3DXMATRIX turn;
      D3DXMatrixRotationAxis(&turn, &axis, 1.5707964f);
      D3DXVec3TransformNormal(&v, &v, &turn);
      v *= b.width;
      const D3DXVECTOR3 corners[4] = {s - v, s + v, e - v, e + v};
      static const int kOrder[6] = {0, 1, 2, 2, 1, 3};
      for (int k : kOrder)
        vertices.push_back({{corners[k].x, corners[k].y, corners[k].z}, b.colour, {kCorner[k][0], kCorner[k][1]}});
    }
    FrameStatistics.vertices += int32_t(count * 4);
    FrameStatistics.polygons += int32_t(count * 2);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(count * 2), vertices.data(), sizeof(BeamVertex));
    g_beamStats.beams += count;
    ++g_beamStats.batches;
  }
  RestoreBeamStates(d);
}

}  // namespace

void GameMgr::Draw(float frameTime) {
  if (m_notInitialised) return;
  IDirect3DDevice9* d = RenderDevice.device;
  if (d) {
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  }
  // The entities and the faded requests: the world pass of both frame paths
  // draws them once, so they are not drawn again here.
  (void)frameTime;
  DrawLaserBeams(d);
}

float ConsoleCmdPause(const char*, const std::string& argument) {
  if (!HasArgument(argument)) return 0.0f;
  const uint8_t paused = std::atoi(argument.c_str()) != 0 ? 1 : 0;
  cv::slowmomult = 0.0f;
  for (uint8_t& flag : ConsolePauseFlags) flag = paused;
  return 1.0f;
}

float ConsoleCmdAbreload(const char*, const std::string& argument) {
  if (!HasArgument(argument)) return 0.0f;
  // The word after the command, in any case.
  const size_t first = argument.find_first_not_of(' ');
  std::string word = argument.substr(first, argument.find_last_not_of(' ') - first + 1);
  if (ToLowerInPlace(word) == "rpg")
    if (EntityList* list = game()->m_pEM) list->ReapplyRpgSettings();
  return 1.0f;
}
