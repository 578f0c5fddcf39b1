// Shared set-up of the animation tests: the model and person fixture with
// the demo guard (its box figure model and its clips written into the game
// folder), an animation owner for a created guard, and an empty clip cache.
#pragma once

#include <cmath>
#include <memory>
#include <string>

#include "../../tools/AnimWriter.h"
#include "../../tools/DemoAnims.h"
#include "../persons_models/ModelsFixture.h"
#include "entity/abilities/AnimationAb.h"
#include "base/files/XmlTree.h"
#include "persons/animation/AnimationClip.h"
#include "persons/animation/AnimationMapping.h"
#include "persons/animation/AnimationOwner.h"
#include "persons/PersonModelInstance.h"
#include "persons/animation/SkeletonAnimator.h"

namespace aw = animwriter;

class AnimationTest : public ModelsTest {
 protected:
  void SetUp() override {
    ModelsTest::SetUp();
    GetAnimationHolder()->Clear();
  }
  void TearDown() override {
    m_mapping.reset();
    GetAnimationHolder()->Clear();
    ModelsTest::TearDown();
  }

  // Writes the guard's model and clips and creates a guard at `position`;
  // the owner follows the person.
  int CreateGuard(const float position[3] = nullptr, float heading = 0.0f) {
    static const float origin[3] = {0, 0, 0};
    WriteModel("models/guard.msh", mw::BoxFigure());
    for (const auto& file : demoanims::Files()) WriteGameFile(file.first, file.second);
    CreatePersonRecord(PersonCount);
    const int person = CreatePerson("models/guard.msh", position ? position : origin, heading, false, 0, false,
                                    true, 0, -1);
    owner.person = person;
    owner.typeName = "guard";
    owner.descriptionFile = demoanims::kGuardEntityDescription;
    owner.FollowPerson();
    return person;
  }

  // Reads a mapping element from XML text (the "mapping" element itself).
  AnimationMapping* LoadMapping(const std::string& xml) {
    XmlNode* tree = ParseXmlTree(xml, "mapping test");
    if (!tree) return nullptr;
    const XmlNode* mapping = tree->FindByPath("mapping");
    if (!mapping) mapping = tree->GetName() == "mapping" ? tree : nullptr;
    m_mapping.reset(mapping ? new AnimationMapping(mapping, &owner) : nullptr);
    tree->Destroy();
    delete tree;
    owner.mapping = m_mapping.get();
    return m_mapping.get();
  }
  AnimationMapping* LoadGuardMapping() {
    XmlNode* tree = ParseXmlTree(demoanims::GuardEntityDescription(), "guard");
    if (!tree) return nullptr;
    const XmlNode* mapping = tree->FindByPath("AnimationAb/mapping");
    if (!mapping) mapping = tree->FindByPath("entity/AnimationAb/mapping");
    m_mapping.reset(mapping ? new AnimationMapping(mapping, &owner) : nullptr);
    tree->Destroy();
    delete tree;
    owner.mapping = m_mapping.get();
    return m_mapping.get();
  }

  const AnimationClip* Clip(const std::string& name) {
    AnimationHolder::Slot* slot = GetAnimationHolder()->GetClip(&owner, name, true);
    return slot ? slot->clip.get() : nullptr;
  }

  AnimationOwner owner;
  std::unique_ptr<AnimationMapping> m_mapping;
};

inline bool Near(float a, float b, float eps = 1e-4f) { return std::fabs(a - b) <= eps; }
