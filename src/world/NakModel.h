// Level objects ("nak models"): the placed, model-based things of a level
// (doors, lifts, crates, barrels, machines, props) that can be shown, hidden,
// moved, animated, burnt, damaged and destroyed. One table, filled from the
// scene file, addressed by row index from everywhere.
//
// NakModel is the 9116-byte row, byte for byte the scene file's level-object
// record: a file record shorter than the row fills its start and the rest
// keeps its defaults. The six pointer fields of the record are 32-bit places
// here (cleared after the read); their run-time arrays live in
// NakModelBuffers beside the row.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct D3DXMATRIX;

struct NakModel {
  uint8_t active{};  // the object exists in this level (its model is loaded only when set)
  uint8_t visible{};  // drawn and tested
  uint8_t pad2_[5]{};
  uint8_t drawFlag{};  // handed to the model at draw time
  uint8_t pad8_[4]{};
  float boxMin[3]{};  // bounding box corner
  float boxMax[3]{};  // opposite corner; the half size once the collision bounds are built
  uint8_t pad36_[24]{};
  char modelFile[320]{};  // model file name (".msh"); the LOD names derive from it
  float position[3]{};  // placement position
  float placePitch{};  // placement rotation (degrees in the file, radians after loading)
  float placeYaw{};
  float placeRoll{};
  float scale[3]{};
  float autoRotateSpeed[3]{};  // pitch, yaw, roll added per animation frame (radians after loading)
  float motionPitch{};  // rotation on top of the placement (auto-rotation, waypoint turning)
  float motionYaw{};
  float motionRoll{};
  int32_t model{};  // model table index, -1 none
  uint8_t pad444_[4]{};
  int32_t animation{};  // current animation of the model
  uint8_t pad452_[4]{};
  float animFrame{};  // current frame of that animation
  uint8_t pad460_[2]{};
  uint8_t bumpMapped{};  // copy of the model's bump-mapping flag
  uint8_t pad463_[137]{};
  uint8_t modelReady{};  // the model and the run-time buffers exist
  uint8_t pad601_[131]{};
  int32_t cubeTexture{};  // environment cube texture built at level load
  uint8_t cubeMapFlags[2]{};  // with active and both set, the level load renders a cube texture
  uint8_t pad738_[2]{};
  int32_t dropTools[32][2]{};  // tools thrown out when the object breaks: tool id and count per slot
  uint8_t pad996_[180]{};
  int32_t startAnimation{};  // copied to animation at load
  uint8_t pad1180_[16]{};
  uint8_t dynamic{};  // simulated by physics
  uint8_t pad1197_[1]{};
  uint8_t dynamic2{};  // second physics flag
  uint8_t pad1199_[1]{};
  uint8_t motionKind{};  // 0 none, 4 waypoint web, other values target positions
  uint8_t motionEnabled{};
  uint8_t pad1202_[2]{};
  float homePosition[3]{};
  float currentPosition[3]{};
  uint8_t pad1228_[4]{};
  uint8_t movingBack{};
  uint8_t pad1233_[3]{};
  float lastStep[3]{};
  float restTime{};  // seconds to rest at each target
  float legProgress{};  // 0..1 along the current leg
  float targets[8][3]{};  // target positions 0..7
  float legSpeeds[8]{};  // speed of the leg into target n
  int32_t legNumber{};
  uint8_t pad1388_[2]{};
  uint8_t resting{};
  uint8_t pad1391_[1]{};
  float restStart{};  // SceneClock at arrival
  uint8_t destroyLightLinked[8]{};
  int32_t destroyLights[8]{};  // indices into the light list
  uint8_t hitTriggerLinked{};
  uint8_t pad1437_[3]{};
  int32_t hitTrigger{};
  uint8_t pad1444_[4]{};
  int32_t startHitPoints{};  // copied to hitPoints at load
  uint8_t destroySound{};
  uint8_t pad1453_[3]{};
  uint32_t localCornersRef{};  // pointer place in the file (run time: NakModelBuffers)
  uint32_t worldCornersRef{};  // pointer place in the file (run time: NakModelBuffers)
  uint8_t pad1464_[36]{};
  float boundsCentre[3]{};  // centre of the world bounds
  char stateSoundFile[132]{};  // base name of the three state sounds
  int32_t destroyLightChange[8]{};
  uint8_t emitterAttached[8]{};
  int32_t attachedEmitters[8]{};
  uint8_t canBurn{};
  uint8_t pad1717_[7]{};
  uint8_t removed{};  // left out of updates, drawing and zone tests
  uint8_t pad1725_[11]{};
  uint8_t destroyTriggerLinked{};
  uint8_t pad1737_[3]{};
  int32_t destroyTrigger{};
  uint8_t pad1744_[1]{};
  uint8_t destroyTriggerMuted{};
  uint8_t pad1746_[42]{};
  uint8_t type{};  // index into NakModelTypeNames
  uint8_t hasOwnMatrix{};
  uint8_t pad1790_[2]{};
  float ownMatrix[16]{};  // placement matrix from the scene export
  uint8_t pad1856_[68]{};
  int32_t brightness{};  // grey tint, low byte; 0 in the file means 255
  uint8_t shapesFollowBones{};
  uint8_t pad1929_[11]{};
  float durability{};  // second damage value
  uint8_t latePass{};
  uint8_t pad1945_[3]{};
  int32_t alwaysDrawn{};
  uint8_t lightLinked{};
  uint8_t lightSpot{};
  uint8_t pad1954_[2]{};
  float lightNear{};
  float lightFar{};
  float lightCone{};
  float lightOffset[3]{};
  uint8_t lightColour[3]{};  // blue, green, red
  uint8_t pad1983_[1]{};
  float lightExtraAngles[3]{};
  float lightPitch{};
  float lightYaw{};
  float lightRoll{};
  uint8_t pad2008_[8]{};
  uint8_t lightProjects{};
  uint8_t pad2017_[7]{};
  float lightProjection[3]{};
  char lightTexture[140]{};
  uint8_t lightBytes[2]{};
  uint8_t lightGroup{};
  uint8_t pad2179_[1]{};
  int32_t linkedLight{};
  uint8_t pad2184_[4]{};
  float hitPoints{};
  uint8_t pad2192_[20]{};
  uint8_t typeUpgrade{};
  uint8_t burnState{};  // 0 not burning, 1 burning, 2 burnt
  uint8_t pad2214_[2]{};
  float burnStart{};
  float burnTime{};
  int32_t fire{};  // fire record index, -1 none
  uint8_t destroySound2{};
  uint8_t pad2229_[3]{};
  uint32_t collisionVerticesRef{};  // pointer place in the file (run time: NakModelBuffers)
  int32_t startSound{};
  int32_t loopSound{};
  int32_t stopSound{};
  uint8_t moving{};
  uint8_t pad2249_[3]{};
  int32_t destination{};
  float legFrom[3]{};
  int32_t currentNode{};
  int32_t nextNode{};
  float legDirection[3]{};
  uint8_t pad2288_[12]{};
  float legRemaining{};
  uint8_t pad2304_[4]{};
  float targetYaw{};
  uint8_t pad2312_[8]{};
  float turnSpeed{};
  uint8_t pad2324_[8]{};
  float yawAtLegStart{};
  uint8_t pad2336_[24]{};
  uint8_t destroyed{};
  uint8_t pad2361_[3]{};
  int32_t destroyedModel{};
  int32_t lodModels[4]{};
  uint32_t lodCount{};
  int32_t lodCurrent{};
  int32_t lodBoneMap[4][128]{};
  uint8_t pad4440_[2048]{};
  uint8_t lodLock{};
  uint8_t lodHold{};
  uint8_t pad6490_[6]{};
  float previousBoundsPosition[3]{};
  uint8_t pad6508_[240]{};
  int32_t selfIndex{};
  uint8_t pad6752_[136]{};
  float worldMatrix[16]{};  // its translation row (offset 6936) is worldPosition
  uint8_t pad6952_[436]{};
  float boxCorners[8][3]{};
  float worldBoxCorners[8][3]{};
  uint8_t pad7580_[96]{};
  uint32_t boneHitCount{};
  uint32_t boneHitCornersRef{};  // pointer place in the file (run time: NakModelBuffers)
  uint8_t pad7684_[4]{};
  uint8_t knockPending{};
  uint8_t pad7689_[3]{};
  int32_t knockPerson{};
  float knockPoint[3]{};
  float knockDirection[3]{};
  float knockForce{};
  float knockStartTime{};  // game clock of a knock by a level volume
  uint8_t pad7728_[44]{};
  float dynamicSince{};
  int32_t dynamicRequest{};
  uint8_t pad7780_[12]{};
  float knockStrength{};
  uint8_t pendingHitSound{};
  uint8_t pad7797_[3]{};
  float hitSoundPosition[3]{};
  uint8_t pad7812_[4]{};
  int32_t hitVoice{};
  uint8_t pad7820_[4]{};
  uint8_t drawnOnce{};
  uint8_t pad7825_[3]{};
  float textureFrame{};
  uint8_t pad7832_[8]{};
  int32_t textureFrameNext{};
  float textureBlend{};
  float scrollU[64]{};
  float scrollV[64]{};
  float scrollSpeedU[64]{};
  float scrollSpeedV[64]{};
  uint8_t pad8872_[32]{};
  int32_t lateStart{};
  float maxHitPoints{};
  int32_t rideOn{};
  uint8_t bodyLocked{};
  uint8_t pad8917_[3]{};
  int32_t friendlyGroup{};
  uint8_t pad8924_[65]{};
  uint8_t shieldOn{};
  uint8_t pad8990_[2]{};
  uint32_t shieldColour{};
  float shieldWidth{};
  uint8_t visibleNow{};  // 0 culled, 1 visible, 10 culled but always drawn
  uint8_t pad9001_[3]{};
  float cameraDistance{};
  uint8_t pad9008_[8]{};
  uint8_t deferredDrawn{};
  uint8_t pad9017_[3]{};
  uint32_t boneMatricesRef{};  // pointer place in the file (run time: NakModelBuffers)
  uint8_t selfIllumOff{};
  uint8_t pad9025_[3]{};
  uint32_t boneMatricesDrawnRef{};  // pointer place in the file (run time: NakModelBuffers)
  float drawMatrix[16]{};  // model world matrix of the last draw
  uint8_t pad9096_[2]{};
  uint8_t drawOrderMark{};  // set while the draw order is built
  uint8_t pad9099_[1]{};
  float lightFactor{};
  uint8_t pad9104_[12]{};
  // Current world position: the translation row of worldMatrix.
  float* worldPosition() { return &worldMatrix[12]; }
  const float* worldPosition() const { return &worldMatrix[12]; }
};
static_assert(offsetof(NakModel, active) == 0, "active offset");
static_assert(offsetof(NakModel, visible) == 1, "visible offset");
static_assert(offsetof(NakModel, drawFlag) == 7, "drawFlag offset");
static_assert(offsetof(NakModel, boxMin) == 12, "boxMin offset");
static_assert(offsetof(NakModel, boxMax) == 24, "boxMax offset");
static_assert(offsetof(NakModel, modelFile) == 60, "modelFile offset");
static_assert(offsetof(NakModel, position) == 380, "position offset");
static_assert(offsetof(NakModel, placePitch) == 392, "placePitch offset");
static_assert(offsetof(NakModel, placeYaw) == 396, "placeYaw offset");
static_assert(offsetof(NakModel, placeRoll) == 400, "placeRoll offset");
static_assert(offsetof(NakModel, scale) == 404, "scale offset");
static_assert(offsetof(NakModel, autoRotateSpeed) == 416, "autoRotateSpeed offset");
static_assert(offsetof(NakModel, motionPitch) == 428, "motionPitch offset");
static_assert(offsetof(NakModel, motionYaw) == 432, "motionYaw offset");
static_assert(offsetof(NakModel, motionRoll) == 436, "motionRoll offset");
static_assert(offsetof(NakModel, model) == 440, "model offset");
static_assert(offsetof(NakModel, animation) == 448, "animation offset");
static_assert(offsetof(NakModel, animFrame) == 456, "animFrame offset");
static_assert(offsetof(NakModel, bumpMapped) == 462, "bumpMapped offset");
static_assert(offsetof(NakModel, modelReady) == 600, "modelReady offset");
static_assert(offsetof(NakModel, cubeTexture) == 732, "cubeTexture offset");
static_assert(offsetof(NakModel, cubeMapFlags) == 736, "cubeMapFlags offset");
static_assert(offsetof(NakModel, dropTools) == 740, "dropTools offset");
static_assert(offsetof(NakModel, startAnimation) == 1176, "startAnimation offset");
static_assert(offsetof(NakModel, dynamic) == 1196, "dynamic offset");
static_assert(offsetof(NakModel, dynamic2) == 1198, "dynamic2 offset");
static_assert(offsetof(NakModel, motionKind) == 1200, "motionKind offset");
static_assert(offsetof(NakModel, motionEnabled) == 1201, "motionEnabled offset");
static_assert(offsetof(NakModel, homePosition) == 1204, "homePosition offset");
static_assert(offsetof(NakModel, currentPosition) == 1216, "currentPosition offset");
static_assert(offsetof(NakModel, movingBack) == 1232, "movingBack offset");
static_assert(offsetof(NakModel, lastStep) == 1236, "lastStep offset");
static_assert(offsetof(NakModel, restTime) == 1248, "restTime offset");
static_assert(offsetof(NakModel, legProgress) == 1252, "legProgress offset");
static_assert(offsetof(NakModel, targets) == 1256, "targets offset");
static_assert(offsetof(NakModel, legSpeeds) == 1352, "legSpeeds offset");
static_assert(offsetof(NakModel, legNumber) == 1384, "legNumber offset");
static_assert(offsetof(NakModel, resting) == 1390, "resting offset");
static_assert(offsetof(NakModel, restStart) == 1392, "restStart offset");
static_assert(offsetof(NakModel, destroyLightLinked) == 1396, "destroyLightLinked offset");
static_assert(offsetof(NakModel, destroyLights) == 1404, "destroyLights offset");
static_assert(offsetof(NakModel, hitTriggerLinked) == 1436, "hitTriggerLinked offset");
static_assert(offsetof(NakModel, hitTrigger) == 1440, "hitTrigger offset");
static_assert(offsetof(NakModel, startHitPoints) == 1448, "startHitPoints offset");
static_assert(offsetof(NakModel, destroySound) == 1452, "destroySound offset");
static_assert(offsetof(NakModel, localCornersRef) == 1456, "localCornersRef offset");
static_assert(offsetof(NakModel, worldCornersRef) == 1460, "worldCornersRef offset");
static_assert(offsetof(NakModel, boundsCentre) == 1500, "boundsCentre offset");
static_assert(offsetof(NakModel, stateSoundFile) == 1512, "stateSoundFile offset");
static_assert(offsetof(NakModel, destroyLightChange) == 1644, "destroyLightChange offset");
static_assert(offsetof(NakModel, emitterAttached) == 1676, "emitterAttached offset");
static_assert(offsetof(NakModel, attachedEmitters) == 1684, "attachedEmitters offset");
static_assert(offsetof(NakModel, canBurn) == 1716, "canBurn offset");
static_assert(offsetof(NakModel, removed) == 1724, "removed offset");
static_assert(offsetof(NakModel, destroyTriggerLinked) == 1736, "destroyTriggerLinked offset");
static_assert(offsetof(NakModel, destroyTrigger) == 1740, "destroyTrigger offset");
static_assert(offsetof(NakModel, destroyTriggerMuted) == 1745, "destroyTriggerMuted offset");
static_assert(offsetof(NakModel, type) == 1788, "type offset");
static_assert(offsetof(NakModel, hasOwnMatrix) == 1789, "hasOwnMatrix offset");
static_assert(offsetof(NakModel, ownMatrix) == 1792, "ownMatrix offset");
static_assert(offsetof(NakModel, brightness) == 1924, "brightness offset");
static_assert(offsetof(NakModel, shapesFollowBones) == 1928, "shapesFollowBones offset");
static_assert(offsetof(NakModel, durability) == 1940, "durability offset");
static_assert(offsetof(NakModel, latePass) == 1944, "latePass offset");
static_assert(offsetof(NakModel, alwaysDrawn) == 1948, "alwaysDrawn offset");
static_assert(offsetof(NakModel, lightLinked) == 1952, "lightLinked offset");
static_assert(offsetof(NakModel, lightSpot) == 1953, "lightSpot offset");
static_assert(offsetof(NakModel, lightNear) == 1956, "lightNear offset");
static_assert(offsetof(NakModel, lightFar) == 1960, "lightFar offset");
static_assert(offsetof(NakModel, lightCone) == 1964, "lightCone offset");
static_assert(offsetof(NakModel, lightOffset) == 1968, "lightOffset offset");
static_assert(offsetof(NakModel, lightColour) == 1980, "lightColour offset");
static_assert(offsetof(NakModel, lightExtraAngles) == 1984, "lightExtraAngles offset");
static_assert(offsetof(NakModel, lightPitch) == 1996, "lightPitch offset");
static_assert(offsetof(NakModel, lightYaw) == 2000, "lightYaw offset");
static_assert(offsetof(NakModel, lightRoll) == 2004, "lightRoll offset");
static_assert(offsetof(NakModel, lightProjects) == 2016, "lightProjects offset");
static_assert(offsetof(NakModel, lightProjection) == 2024, "lightProjection offset");
static_assert(offsetof(NakModel, lightTexture) == 2036, "lightTexture offset");
static_assert(offsetof(NakModel, lightBytes) == 2176, "lightBytes offset");
static_assert(offsetof(NakModel, lightGroup) == 2178, "lightGroup offset");
static_assert(offsetof(NakModel, linkedLight) == 2180, "linkedLight offset");
static_assert(offsetof(NakModel, hitPoints) == 2188, "hitPoints offset");
static_assert(offsetof(NakModel, typeUpgrade) == 2212, "typeUpgrade offset");
static_assert(offsetof(NakModel, burnState) == 2213, "burnState offset");
static_assert(offsetof(NakModel, burnStart) == 2216, "burnStart offset");
static_assert(offsetof(NakModel, burnTime) == 2220, "burnTime offset");
static_assert(offsetof(NakModel, fire) == 2224, "fire offset");
static_assert(offsetof(NakModel, destroySound2) == 2228, "destroySound2 offset");
static_assert(offsetof(NakModel, collisionVerticesRef) == 2232, "collisionVerticesRef offset");
static_assert(offsetof(NakModel, startSound) == 2236, "startSound offset");
static_assert(offsetof(NakModel, loopSound) == 2240, "loopSound offset");
static_assert(offsetof(NakModel, stopSound) == 2244, "stopSound offset");
static_assert(offsetof(NakModel, moving) == 2248, "moving offset");
static_assert(offsetof(NakModel, destination) == 2252, "destination offset");
static_assert(offsetof(NakModel, legFrom) == 2256, "legFrom offset");
static_assert(offsetof(NakModel, currentNode) == 2268, "currentNode offset");
static_assert(offsetof(NakModel, nextNode) == 2272, "nextNode offset");
static_assert(offsetof(NakModel, legDirection) == 2276, "legDirection offset");
static_assert(offsetof(NakModel, legRemaining) == 2300, "legRemaining offset");
static_assert(offsetof(NakModel, targetYaw) == 2308, "targetYaw offset");
static_assert(offsetof(NakModel, turnSpeed) == 2320, "turnSpeed offset");
static_assert(offsetof(NakModel, yawAtLegStart) == 2332, "yawAtLegStart offset");
static_assert(offsetof(NakModel, destroyed) == 2360, "destroyed offset");
static_assert(offsetof(NakModel, destroyedModel) == 2364, "destroyedModel offset");
static_assert(offsetof(NakModel, lodModels) == 2368, "lodModels offset");
static_assert(offsetof(NakModel, lodCount) == 2384, "lodCount offset");
static_assert(offsetof(NakModel, lodCurrent) == 2388, "lodCurrent offset");
static_assert(offsetof(NakModel, lodBoneMap) == 2392, "lodBoneMap offset");
static_assert(offsetof(NakModel, lodLock) == 6488, "lodLock offset");
static_assert(offsetof(NakModel, lodHold) == 6489, "lodHold offset");
static_assert(offsetof(NakModel, previousBoundsPosition) == 6496, "previousBoundsPosition offset");
static_assert(offsetof(NakModel, selfIndex) == 6748, "selfIndex offset");
static_assert(offsetof(NakModel, worldMatrix) == 6888, "worldMatrix offset");
static_assert(offsetof(NakModel, boxCorners) == 7388, "boxCorners offset");
static_assert(offsetof(NakModel, worldBoxCorners) == 7484, "worldBoxCorners offset");
static_assert(offsetof(NakModel, boneHitCount) == 7676, "boneHitCount offset");
static_assert(offsetof(NakModel, boneHitCornersRef) == 7680, "boneHitCornersRef offset");
static_assert(offsetof(NakModel, knockPending) == 7688, "knockPending offset");
static_assert(offsetof(NakModel, knockPerson) == 7692, "knockPerson offset");
static_assert(offsetof(NakModel, knockPoint) == 7696, "knockPoint offset");
static_assert(offsetof(NakModel, knockDirection) == 7708, "knockDirection offset");
static_assert(offsetof(NakModel, knockForce) == 7720, "knockForce offset");
static_assert(offsetof(NakModel, knockStartTime) == 7724, "knockStartTime offset");
static_assert(offsetof(NakModel, dynamicSince) == 7772, "dynamicSince offset");
static_assert(offsetof(NakModel, dynamicRequest) == 7776, "dynamicRequest offset");
static_assert(offsetof(NakModel, knockStrength) == 7792, "knockStrength offset");
static_assert(offsetof(NakModel, pendingHitSound) == 7796, "pendingHitSound offset");
static_assert(offsetof(NakModel, hitSoundPosition) == 7800, "hitSoundPosition offset");
static_assert(offsetof(NakModel, hitVoice) == 7816, "hitVoice offset");
static_assert(offsetof(NakModel, drawnOnce) == 7824, "drawnOnce offset");
static_assert(offsetof(NakModel, textureFrame) == 7828, "textureFrame offset");
static_assert(offsetof(NakModel, textureFrameNext) == 7840, "textureFrameNext offset");
static_assert(offsetof(NakModel, textureBlend) == 7844, "textureBlend offset");
static_assert(offsetof(NakModel, scrollU) == 7848, "scrollU offset");
static_assert(offsetof(NakModel, scrollV) == 8104, "scrollV offset");
static_assert(offsetof(NakModel, scrollSpeedU) == 8360, "scrollSpeedU offset");
static_assert(offsetof(NakModel, scrollSpeedV) == 8616, "scrollSpeedV offset");
static_assert(offsetof(NakModel, lateStart) == 8904, "lateStart offset");
static_assert(offsetof(NakModel, maxHitPoints) == 8908, "maxHitPoints offset");
static_assert(offsetof(NakModel, rideOn) == 8912, "rideOn offset");
static_assert(offsetof(NakModel, bodyLocked) == 8916, "bodyLocked offset");
static_assert(offsetof(NakModel, friendlyGroup) == 8920, "friendlyGroup offset");
static_assert(offsetof(NakModel, shieldOn) == 8989, "shieldOn offset");
static_assert(offsetof(NakModel, shieldColour) == 8992, "shieldColour offset");
static_assert(offsetof(NakModel, shieldWidth) == 8996, "shieldWidth offset");
static_assert(offsetof(NakModel, visibleNow) == 9000, "visibleNow offset");
static_assert(offsetof(NakModel, cameraDistance) == 9004, "cameraDistance offset");
static_assert(offsetof(NakModel, deferredDrawn) == 9016, "deferredDrawn offset");
static_assert(offsetof(NakModel, boneMatricesRef) == 9020, "boneMatricesRef offset");
static_assert(offsetof(NakModel, selfIllumOff) == 9024, "selfIllumOff offset");
static_assert(offsetof(NakModel, boneMatricesDrawnRef) == 9028, "boneMatricesDrawnRef offset");
static_assert(offsetof(NakModel, drawMatrix) == 9032, "drawMatrix offset");
static_assert(offsetof(NakModel, drawOrderMark) == 9098, "drawOrderMark offset");
static_assert(offsetof(NakModel, lightFactor) == 9100, "lightFactor offset");
static_assert(sizeof(NakModel) == 9116, "NakModel size");
constexpr size_t kNakModelSize = 9116;

// One 4x4 matrix, 16-byte aligned (the bone buffers handed to the model).
struct alignas(16) NakBoneMatrix {
  float m[16];
};

// The run-time arrays of a row (pointers in the original record).
struct NakModelBuffers {
  std::vector<float> localCorners;       // 8 corners x 3 per model collision box, model space
  std::vector<float> worldCorners;       // the same in world space
  std::vector<float> collisionVertices;  // collision-model vertices in world space (x, y, z)
  std::vector<float> boneHitCorners;     // 8 corners x 3 per bone (96 bytes), zero-filled
  std::vector<NakBoneMatrix> boneMatrices;       // one per model bone
  std::vector<NakBoneMatrix> boneMatricesDrawn;  // one per model bone
};

// The physics set-up of one level object's joints (11776 bytes, one per
// row, in row order; the scene file's joint section).
struct JointSetup {
  uint8_t bytes[11776];
  static constexpr size_t kJointKinds = 640;        // byte x 128
  static constexpr size_t kFirstAngles = 2304;      // 128 x float x 3, degrees in the file
  static constexpr size_t kSecondAngles = 3840;     // 128 x float x 3, not converted for kind 2
  static constexpr int kJoints = 128;
};
static_assert(sizeof(JointSetup) == 11776, "JointSetup size");

// The level-object table: rows, their run-time arrays, the draw order (row
// indices grouped by model) and the joint set-ups.
struct NakModelTable {
  uint32_t count = 0;
  std::vector<NakModel> rows;
  std::vector<NakModelBuffers> buffers;
  std::vector<int32_t> order;
  std::vector<JointSetup> jointSetups;
};
extern NakModelTable NakModels;
// Row `object` of the table, null when out of range.
NakModel* GetNakModel(int32_t object);

// The pending break of a level object: code 1 to 9 while a break waits,
// 10 once broken; the direction keeps its length. blocked keeps an object
// whose whole piece is loaded from breaking.
struct NakModelBreakState {
  uint8_t code = 0;
  uint8_t blocked = 0;
  float direction[3] = {};
};
// One entry per level object row, grown on demand.
extern std::vector<NakModelBreakState> NakModelBreaks;
NakModelBreakState* GetNakModelBreak(uint32_t row);
void SetNakModelBreak(uint32_t row, uint8_t code, const float direction[3]);

// Level-object type names: 100 entries of 256 bytes ("txt/game_nak_type.txt").
extern char NakModelTypeNames[100][256];

// The global invulnerability switch: while set, DamageNakModel does nothing.
extern std::atomic<uint8_t> NakModelsInvulnerable;
// Frames since the last level load (objects with lateStart wait for two).
extern std::atomic<int32_t> NakModelFramesSinceLoad;

// Scene-file row handling: defaults set before the record is read, the
// preparation after it, and the draw order once all rows are in.
void SetNakModelReadDefaults(NakModel& row);
void PrepareNakModelRow(int index);
void BuildNakModelDrawOrder();
// Releases the rows, their arrays, the draw order and the joint set-ups.
void ClearNakModelTable();

void LoadNakTypeTexts();
void LoadNakModelLods();
void FreeNakModelBuffers();
void InitNakModelColliders();
void PlaceNakModelColliders();
void InitNakModelWorldMatrices();

// Trigger links: start the hit or destruction trigger of the object.
void FireNakModelHitTrigger(int object);
void FireNakModelDestroyTrigger(int object);
// Damage by amount (hit points) and amount2 (durability); destroys the object
// when its hit points reach 0. force fires a muted destruction trigger.
void DamageNakModel(int object, float amount, bool force, float amount2);

// The squared-size distance limit of the distance culling; false when the
// object stays in at that distance.
bool NakModelCulledByDistance(const NakModel& row, float distance, float modelDrawDistance, bool modelNoCull);

// What the level objects and their motion call above the level world, set
// at start-up; an unset entry does nothing (no sound, no body moved, no
// weapon shot slot in use).
struct NakModelHooks {
  // The explosion sound of kind `kind` at the point (weapons); a destroyed
  // explosive object plays kind 0 at its centre.
  void (*playExplosionSound)(int kind, const float point[3]) = nullptr;
  // Moves the object's kinematic body with its motion (physics).
  void (*moverSetPosition)(int32_t row, const float position[3], const D3DXMATRIX& rotation) = nullptr;
  // Whether weapon shot slot `slot` is in use: its material hit sounds load.
  bool (*weaponShotInUse)(int slot) = nullptr;
};
void SetNakModelHooks(const NakModelHooks& hooks);
const NakModelHooks& GetNakModelHooks();

// Per-frame update (game worker, command 0, or the reflection pass).
void UpdateNakModelsFrame();
// Draws the visible objects of the pass (latePass 0 or 1).
void DrawNakModels(int latePass);
// What the drawing of the level objects calls of the game above it, set at
// start-up; an unset entry is skipped. The flying cartridge cases are drawn
// with the objects of a main pass; the object behaviours hear of every
// object drawn there.
struct NakModelDrawHooks {
  void (*drawCartridgeCases)() = nullptr;
  void (*objectDrawn)(int index) = nullptr;
};
void SetNakModelDrawHooks(const NakModelDrawHooks& hooks);
