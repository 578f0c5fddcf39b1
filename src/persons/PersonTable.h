// The person table: 256 slots of person records (at most 255 persons are
// created), the person list the game step walks, and person creation from a
// model with its level-of-detail models and bone maps.
//
// PersonRecord keeps the person record's byte layout where the scene file
// writes it: the person description record from offset 0 (its model file name
// first, its integer hit points at 560) and the scene block from offset 4316
// (name, enabled byte, position, heading, drawn byte, script file name,
// in-use byte, excluded byte, group, the carried items and the items held on the body). The fields
// the person code sets at creation follow the scene file's part.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "persons/models/ModelSkinning.h"
#include "sound/SoundSets.h"

struct IDirect3DVertexBuffer9;
struct PersonModelInstance;

// Bones a person's per-bone arrays hold; a person whose model has more is refused.
constexpr int kPersonBoneSlots = 128;
// The base model and up to seven level-of-detail models.
constexpr int kPersonLodSlots = 8;
constexpr int kBoneToolNameSize = 128;
// Slots of emitter instances a trigger action can pause on a person.
constexpr int kPersonTriggerEmitters = 128;

// An array of n entries that all say "none" (-1).
template <size_t n>
constexpr std::array<int32_t, n> NoneArray() {
  std::array<int32_t, n> a{};
  for (size_t i = 0; i < n; ++i) a[i] = -1;
  return a;
}

struct PersonRecord {
  uint8_t descHead[2]{};  // the person description record starts here (model file name at offset 0)
  uint8_t stepFlag{};  // per-step flag, cleared after every game step
  uint8_t descBody[557]{};
  int32_t descHitPoints{};  // integer hit points of the description record
  uint8_t pad564_[3752]{};
  char sceneFile[128]{};  // scene block +0: person description file name
  uint8_t sceneByte128{};  // scene block +128
  uint8_t pad4445_[3]{};
  float position[3]{};  // scene block +132
  uint8_t pad4460_[4]{};
  float heading{};  // scene block +148: degrees in the file, radians after loading
  uint8_t pad4468_[12]{};
  uint8_t sceneByte164{};  // scene block +164
  uint8_t pad4481_[3]{};
  char scriptFile[128]{};  // scene block +168: the person's script file name, empty for none
  uint8_t pad4612_[18]{};
  uint8_t inUse{};  // scene block +314 (set by CreatePerson)
  uint8_t pad4631_[13]{};
  uint8_t dead{};  // scene block +328
  uint8_t pad4645_[3]{};
  int32_t group{};  // scene block +332
  uint8_t pad4652_[12]{};
  uint8_t sceneParams[256]{};  // scene block +348, copied to paramsWork
  uint8_t pad4920_[1792]{};
  uint8_t sceneExtra[16]{};  // scene block +2396: 96 bytes copied to extraWork ...
  int32_t toolIdPair[2]{};  // ... holding the tool id pair at +2412 and +2416
  uint8_t sceneExtraTail[72]{};
  uint8_t pad6808_[8]{};
  uint8_t attachment0[616]{};
  uint8_t attachment1[616]{};
  int32_t indexArrays[3][128]{};  // three index arrays, -1 when empty
  float hitPoints{};
  float maxHitPoints{};
  uint8_t paramsWork[256]{};
  uint8_t extraWork[96]{};
  int32_t targetIndices[3]{};
  float toolValues[2]{};
  float moveStart[3]{};
  float moveConstants[2]{};
  uint8_t moveFlag{};
  uint8_t moveFlag2{};
  uint8_t pad9986_[2]{};
  int32_t groupWork[2]{};
  float emitterTransform[16]{};
  uint8_t emitterSlots[11][72]{};
  int32_t modelIndex{};
  uint8_t active{};
  uint8_t restoreByte{};  // cleared by the same-level restore
  uint8_t pad10858_[2]{};
  int32_t restoreWord{};  // cleared by the same-level restore
  // --- set by CreatePerson ---
  int32_t MaterialId{};
  uint8_t RigidModel{};
  uint8_t ModelOptions[3]{};  // the model's option bytes (NormalMapped second)
  float ModelOptionValue{};
  int32_t ModelOptionInt{};
  uint8_t creationFlag{};
  uint8_t UsesSharedAnimations{};
  int32_t SharedAnimationSet{-1};
  int32_t effectIndex{-1};
  float ViewConeCos{};
  float EyePoint[3]{};
  float HeadPoint[3]{};
  int32_t HeadBone{-1};
  float LastEvadeTime{};
  float EvadeCooldown{};
  float specialBlend{};
  int32_t BoneCount{};
  float Box[6]{};
  uint8_t BoxFromCollider{};
  float BoxCentre[3]{};
  float BoxHalfSize[3]{};
  float VisibilityBox[6]{};
  float WorldMatrix[16]{};
  int32_t LodCount{};
  int32_t LodModels[kPersonLodSlots]{};
  int32_t CurrentLod{};
  int32_t LodToBaseBones[kPersonLodSlots][kPersonBoneSlots]{};
  int32_t BaseToLodBones[kPersonLodSlots][kPersonBoneSlots]{};
  int32_t BoneAttachedModels[kPersonBoneSlots]{};
  // The nine bone tool slots (tool file names) and the tool fields they set.
  char boneTools[9][kBoneToolNameSize]{};
  int32_t handToolState{}, handTool{}, secondHandFlag{}, secondHandTool{};
  uint8_t WeaponHoldMode{};
  uint8_t headToolFlag{}, neckToolFlag{};
  int32_t headTool{}, neckTool{};
  int32_t stepSounds[64][8]{};
  PersonCries cries{};  // the person's cry voices
  std::vector<uint8_t>* boneWork{};  // BoneCount x 96 bytes
  IDirect3DVertexBuffer9* DecalVertexBuffer{};
  int32_t decalMaximum{}, decalTriangles{};
  std::vector<int32_t>* DecalTriangles{};
  PersonModelInstance* ModelInstance{};  // owned by PersonModelInstanceList
  // --- read by the person update and drawing (set by scripts, effects,
  // weapons and the level loader) ---
  uint8_t IsPlayer{};  // one of the player's hero persons: stands in its model's bind pose
  // Ragdoll states: Dying (set by the die behaviour), NoRagdoll (never
  // switches to a ragdoll), RagdollAvailable (the ragdoll may be switched
  // on), RagdollActive (0 animated, 1 switched to the ragdoll, 2 released
  // into the simulation). Shared by the worker and the main thread: use the
  // accessors below.
  uint8_t Dying{};
  uint8_t NoRagdoll{};
  uint8_t RagdollAvailable{};
  uint8_t RagdollActive{};
  uint8_t FadeState{};  // 0 none, 1 fading in, 2 faded in
  float FadeStart{}, FadeDuration{};  // scene seconds
  uint8_t OutlineFlag{};
  uint32_t OutlineColor{};
  float OutlineWidth{};
  uint8_t DecalPending{};
  int32_t DecalPendingValue{};
  float FallbackMuzzle[3]{};
  float AimPitch{};  // radians
  uint8_t MorphActive[16]{};  // face morph slots in play
  // The tool parameters (script "persSetAdditionToolParam", animation command
  // "activatetool"): rotation in degrees and translation of the model on the
  // weapon bone.
  float ToolRotation[3]{};
  float ToolTranslation[3]{};
  // The second animation state; bone-attached models are posed from a copy
  // of it at frame 0.
  ModelAnimState SecondAnimState{};
  // --- read and set by the game entity built on the person ---
  uint8_t ForcedDisable{};  // the entity starts disabled
  char DescriptionOverride[128]{};  // entity description path and name, empty for none
  // Set by the entity when it is built: the two AI-control flags, the
  // person-movement flag, the entity-driven flag and the reload permission.
  uint8_t AiControl[2]{};
  int32_t PersonMovement{};
  uint8_t EntityDriven{};
  uint8_t CanReload{};
  // --- person control (persons/PersonControl.h) ---
  ModelAnimState FirstAnimState{};  // the first animation layer
  int32_t AnimationBase{};  // 0, 128, 256 or 384
  uint8_t AnimationBaseFixed{};
  uint8_t LayerSyncCleared{};
  uint8_t AimMode{};
  uint8_t ScriptedPose{};
  uint8_t Immobile{};
  uint8_t NoTurn{};
  uint8_t WalkOnly{};
  uint8_t AiOff{}, AiOffMirror{};
  uint8_t NoTracer{}, NoShootLight{};
  uint8_t DeepGroundProbe{};
  uint8_t SpecialFlag{};
  int32_t SpecialCounters[2]{};
  int32_t MoveState{};
  int32_t AttitudeToPlayer{};
  int32_t TargetPerson{-1};  // the person this one fights, -1 none
  int32_t AimTarget{-1};
  float AimPoint[3]{};
  float TargetDirCos{};
  float AimYaw{};
  float YawOffset{};
  float LookPoint[3]{};
  uint8_t HasLookPoint{};
  // The side of the last clear shot line at this person (side + 1, 0 none).
  int32_t ShotPatternCounter{};
  float Health{}, MaxHealth{};
  float TurnStartHeading{}, TurnTargetHeading{};
  float MoveDirection[3]{}, MovePoint[3]{}, MoveOffset[3]{}, RequestedTarget[3]{}, FinalTarget[3]{};
  // Perception distances in engine units: acquisition range and near range.
  uint32_t PerceptionDistance[2]{};
  // The timed waypoint move.
  uint8_t WaypointMoveActive{};
  int32_t MoveNode{-1};
  float MoveValue{}, MoveScale{1}, MoveElapsed{}, MoveDistance{}, StallStart{}, StallTimeout{1};
  float MoveStart[3]{}, MoveTarget[3]{};
  uint8_t BaseFlag{};
  // Carried items (tool id, count) and the items held on the body.
  int32_t Items[256][2]{};
  int32_t AttachedItems[23][2]{};
  int32_t WeaponAmmo{}, WeaponAmmo2{};
  // Morph slots.
  float MorphWeight[16]{};
  uint8_t MorphDescending[16]{};
  uint8_t MorphHolding[16]{};
  float MorphHold[16]{};
  uint8_t MorphLastTalk{};
  // Voice lists (see persons/PersonControl.h) and the sound fields.
  struct VoiceList {
    int32_t Voices[4] = {-1, -1, -1, -1};
    uint8_t LastIndex = 0;
    uint8_t Count = 0;
    int32_t CurrentVoice = -1;
  } VoiceLists[18];
  // The weapon sounds of the weapon held: the fire and alternate fire
  // lists, then the single voices (persons/PersonSounds.h names them).
  VoiceList WeaponFire, WeaponAltFire;
  int32_t WeaponVoices[19]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  char SoundFolder[256]{};
  float SoundRange{};
  int32_t PersonVoice{-1};
  uint8_t SpeechActive{};
  int32_t SpeechVoice{-1};
  // --- person logic read and written by the floor probe (set by the person
  // control, the brains and the scripts) ---
  int32_t Kind{};
  uint8_t Special{};
  int32_t SpecialValue{};
  uint8_t ExclusionByte{};   // the two exclusion values: left out of the
                             // contact tests while either is set
  int32_t ExclusionValue{};
  uint8_t ScriptedWalk{};
  uint8_t Running{};
  uint8_t BehaviourFlag48{};
  float ContactRange{};
  uint8_t UseOverrideGroups{};
  int32_t OverrideGroupSet{};
  uint8_t MovementStage{};
  uint8_t WaypointAdvance{};
  uint8_t SecondVoice{};
  uint8_t StepAside{};
  float ContactVoiceTime{};  // SceneClock seconds
  int32_t ContactVoiceList{-1};  // first voice list of contacts (sound list id)
  int32_t SecondContactVoiceList{-1};
  // Particle emitters the person carries (world/BurningPersons.h): 16 slots
  // of emitter instances with the smoke instances paired with them (-1
  // none), the burning state and the fire-exclusion flag (set: never ignited).
  int32_t EmitterSlotInstances[16]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t SmokeSlotInstances[16]{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  uint8_t IsBurning{};
  float BurnStartTime{};
  float BurnStrength{};
  uint8_t FireExcluded{};
  // --- set by the level triggers' actions (the enabled and drawn flags are
  // sceneByte128 and sceneByte164, the squad value AttitudeToPlayer, the run,
  // scripted-move, movement-stage and code-48 flags the floor probe's) ---
  uint8_t excluded{};  // left out of the trigger zones and actions
  float savedPosition[3]{};  // set where the scene puts the person
  float layer1Frame{}, layer2Frame{};
  uint8_t animationEventFlags[2]{};
  uint8_t animationBaseOverride{};
  int32_t animationBaseOverrideValue{};
  int32_t stance{};  // 1 crouching
  float moveTarget[3]{};
  int32_t boundObject{-1};  // level object the person is bound to, -1 none
  int32_t groupLink{-1};
  std::array<int32_t, kPersonTriggerEmitters> attachedEmitters = NoneArray<kPersonTriggerEmitters>();
  // Flags only the person update reads.
  uint8_t behaviourFlag89{}, secondBehaviourFlag{};
  uint8_t walkDoneFlag95{};  // code 26 and 88 advance at once while set
  uint8_t flag30{}, flag125{}, flag128{}, flag129{}, flag135{};
  uint8_t zoneFlag{};
  float zoneCentre[3]{};
  float zoneRadius{};
  int32_t linkedTrigger[2]{-1, -1};
  float linkedTriggerDistance[2]{};
  uint8_t linkedTriggerFlag[2]{};
  uint8_t timedFlag{};
  float timedStart{}, timedDuration{};
  int32_t scriptValue121{}, scriptValue132{};
  uint8_t attackPerson{};
  int32_t attackPersonTarget{-1};
  uint8_t attackObject{};
  int32_t attackObjectTarget{-1};
  // --- read by the moving level objects that carry their riders ---
  int32_t ridingObject{-1};  // level object the person stands on, -1 none
  uint8_t ownMovement{};     // the person is in its own movement state
  // --- the body wound a projectile asks for; the person effects lay it and
  // clear woundPending ---
  uint8_t woundPending{};
  int32_t woundKind{};
  float woundPoint[3]{};
  float woundDirection[3]{};
  float woundRadius{};
  float woundSize{};
  // --- hit boxes (persons/PersonSegmentHits.h): one per bone box of the
  // person's model, its eight corners in world space placed by every
  // published pose; the filter switch that leaves out the model's marked
  // boxes, and the box the last segment hit struck (-1 none) ---
  int32_t HitBoxCount{};
  float HitBoxCorners[kPersonBoneSlots][8][3]{};
  uint8_t HitBoxFilter{};
  int32_t LastHitBox{-1};
};
static_assert(offsetof(PersonRecord, descHead) == 0, "descHead offset");
static_assert(offsetof(PersonRecord, stepFlag) == 2, "stepFlag offset");
static_assert(offsetof(PersonRecord, descBody) == 3, "descBody offset");
static_assert(offsetof(PersonRecord, descHitPoints) == 560, "descHitPoints offset");
static_assert(offsetof(PersonRecord, sceneFile) == 4316, "sceneFile offset");
static_assert(offsetof(PersonRecord, sceneByte128) == 4444, "sceneByte128 offset");
static_assert(offsetof(PersonRecord, position) == 4448, "position offset");
static_assert(offsetof(PersonRecord, heading) == 4464, "heading offset");
static_assert(offsetof(PersonRecord, sceneByte164) == 4480, "sceneByte164 offset");
static_assert(offsetof(PersonRecord, scriptFile) == 4484, "scriptFile offset");
static_assert(offsetof(PersonRecord, inUse) == 4630, "inUse offset");
static_assert(offsetof(PersonRecord, dead) == 4644, "dead offset");
static_assert(offsetof(PersonRecord, group) == 4648, "group offset");
static_assert(offsetof(PersonRecord, sceneParams) == 4664, "sceneParams offset");
static_assert(offsetof(PersonRecord, sceneExtra) == 6712, "sceneExtra offset");
static_assert(offsetof(PersonRecord, toolIdPair) == 6728, "toolIdPair offset");
static_assert(offsetof(PersonRecord, sceneExtraTail) == 6736, "sceneExtraTail offset");
static_assert(offsetof(PersonRecord, attachment0) == 6816, "attachment0 offset");
static_assert(offsetof(PersonRecord, attachment1) == 7432, "attachment1 offset");
static_assert(offsetof(PersonRecord, indexArrays) == 8048, "indexArrays offset");
static_assert(offsetof(PersonRecord, hitPoints) == 9584, "hitPoints offset");
static_assert(offsetof(PersonRecord, maxHitPoints) == 9588, "maxHitPoints offset");
static_assert(offsetof(PersonRecord, paramsWork) == 9592, "paramsWork offset");
static_assert(offsetof(PersonRecord, extraWork) == 9848, "extraWork offset");
static_assert(offsetof(PersonRecord, targetIndices) == 9944, "targetIndices offset");
static_assert(offsetof(PersonRecord, toolValues) == 9956, "toolValues offset");
static_assert(offsetof(PersonRecord, moveStart) == 9964, "moveStart offset");
static_assert(offsetof(PersonRecord, moveConstants) == 9976, "moveConstants offset");
static_assert(offsetof(PersonRecord, moveFlag) == 9984, "moveFlag offset");
static_assert(offsetof(PersonRecord, moveFlag2) == 9985, "moveFlag2 offset");
static_assert(offsetof(PersonRecord, groupWork) == 9988, "groupWork offset");
static_assert(offsetof(PersonRecord, emitterTransform) == 9996, "emitterTransform offset");
static_assert(offsetof(PersonRecord, emitterSlots) == 10060, "emitterSlots offset");
static_assert(offsetof(PersonRecord, modelIndex) == 10852, "modelIndex offset");
static_assert(offsetof(PersonRecord, active) == 10856, "active offset");
static_assert(offsetof(PersonRecord, restoreByte) == 10857, "restoreByte offset");
static_assert(offsetof(PersonRecord, restoreWord) == 10860, "restoreWord offset");

// Person p of the table (below PersonCount, allocated), or null.
PersonRecord* GetPersonRecord(int32_t p);
// The person count, at most the table's size.
int32_t GetPersonCount();

// The person record's size as the level files see it (the stored part is
// within it; the record in memory is larger).
constexpr size_t kPersonRecordSize = 33620;
constexpr size_t kPersonSceneBlockOffset = 4316;
// The scene block runs to the first field of the person's own (6808).
constexpr size_t kPersonSceneBlockSize = 6808 - kPersonSceneBlockOffset;
// The description record (the head) ends where the scene block starts.
constexpr size_t kPersonDescriptionSize = kPersonSceneBlockOffset;
// The two attachment slots, 616 bytes each, one after the other.
constexpr size_t kPersonAttachmentSize = 616;
// Attachment block fields: model name at +5, model index at +600 (run time),
// fifteen lengths (x 0.1 at load): 3 at +392, 6 at +468, 6 at +516.
constexpr size_t kAttachmentModelName = 5;
constexpr size_t kAttachmentModelNameSize = 128;
constexpr size_t kAttachmentModelIndex = 600;
// An emitter attachment slot (11 per person, 72 bytes each): emitter name
// (64 bytes), emitter instance index (int32, -1 none), start byte.
constexpr size_t kEmitterSlotName = 0;
constexpr size_t kEmitterSlotNameSize = 64;
constexpr size_t kEmitterSlotEmitter = 64;
constexpr size_t kEmitterSlotStart = 68;

// The model file name at the head of the description record (bounded).
std::string PersonModelFile(const PersonRecord& person);

constexpr int kPersonTableSize = 256;
// Records of the table (null: slot not allocated) and the count of slots in use.
extern PersonRecord* PersonTable[kPersonTableSize];
extern int32_t PersonCount;
// The person list (records the game updates).
extern std::vector<PersonRecord*> PersonList;
// The four main-hero person references (-1 none).
extern int32_t MainHeroPersons[4];

// A zeroed record in slot i (allocated when missing); null for a bad slot.
PersonRecord* AllocatePersonSlot(int slot);
// Frees every record, empties the table and the person list.
void ReleasePersonTable();

// A cleared record in slot i (CreatePersonRecord): index arrays and bone
// models -1.
void CreatePersonRecord(int slot);
// Creates a person from its model (see persons/PersonTable.cpp); the slot, or -1.
int CreatePerson(const char* modelFile, const float position[3], float heading, bool useGivenSlot,
                 unsigned givenSlot, bool keepDynamicState, bool loadStepSounds, int keep, int slot);
// Frees the person records (bone work, decal buffer and list) and releases
// every model not kept between levels.
void ReleaseAllPersons();
// Empties the model and person tables without freeing (program start).
void ClearModelAndPersonTables();

// The ragdoll states of the person in slot p (allocated slots only; others
// read as 0 and ignore writes).
int PersonRagdollActive(int person);
void SetPersonRagdollActive(int person, int state);
bool PersonRagdollAvailable(int person);
void SetPersonRagdollAvailable(int person, bool available);
bool PersonNoRagdoll(int person);
void SetPersonNoRagdoll(int person, bool never);
bool PersonDying(int person);
void SetPersonDying(int person, bool dying);
// Clears the four ragdoll states of every allocated slot.
void ClearPersonRagdollStates();

// Per-frame update of every person.
void UpdatePersons();
// Clears the two fields of every person record that a same-level restore resets.
void ClearPersonRestoreFields();
// Releases every person model instance and empties the instance list
// (persons/PersonModelInstance.h).
void ReleaseModelInstances();
// Gives every person of the level that has a model but no model instance a
// new one: a same-level restore keeps the persons but not their instances.
void RecreateModelInstances();

// A person takes part in the frame when it is enabled, drawn and in use and
// not left out of the level.
bool PersonIsActive(const PersonRecord& person);
