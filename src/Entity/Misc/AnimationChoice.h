// The AI's choice of animations for an entity. Only the stay animation is
// answered until the animation-choice service is built: the entry named
// "idle" of the entity's mapping, else the one named "stay", else null.
#pragma once

struct AnimationMappingEntry;
struct AnimationOwner;

const AnimationMappingEntry* GetStayAnimation(const AnimationOwner& owner);
