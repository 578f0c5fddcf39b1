// Models hung on the bones of a person's skeleton (weapons in hands,
// helmets, bags): each is placed with the bone's matrix of the person's
// model instance, the bone record's offset transform (translation, rotation
// in degrees, scale in percent) and, on the weapon bone, the person's tool
// parameters, and drawn with DrawModel. Main thread, inside the person pass.
#pragma once

#include <cstdint>
#include <vector>

struct ModelRecord;
struct PersonModelInstance;
struct PersonRecord;

// The hold state of a person whose weapon is in the left hand.
constexpr uint8_t kHoldInLeftHand = 9;

// The bones of `model` in the order their attachments are drawn: with the
// left-hand hold state the right-hand bone first, then every other bone
// from 0 upwards; otherwise the bones from 0 upwards.
std::vector<int> AttachedModelBoneOrder(const ModelRecord& model, uint8_t holdState);

// The placement of the model attached to bone `bone` of the instance's
// current model (16 floats, row vectors): the weapon helper bone's matrix on
// the hand bones when the model has one, else offset x BoneMatrices[bone],
// with the tool parameters in the offset when the bone is the model's
// attachment bone. False for a bone outside the model or the bone buffers.
bool AttachedModelPlacement(const PersonModelInstance& instance, int bone, float out[16]);

// Draws every model attached to the bones of the instance's person (the
// person record's BoneAttachedModels); nothing when HideAttachedModels is
// set. The head and neck bones are skipped unless "slowmo" is on.
void DrawPersonAttachedModels(PersonModelInstance& instance);
