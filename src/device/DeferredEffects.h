// The deferred-lighting effect variants: up to 49 compilations of
// "pshaders/deffered.psh" with different defines in the slots of
// DeferredEffectSet.
#pragma once

#include <vector>

// One variant: its slot (also its variant number) and its defines, each
// defined as "1", "EMPTY" included.
struct DeferredEffectVariant {
  int slot;
  std::vector<const char*> defines;
};

// The variants in load order: slots 66-75, 50-59, 16-25, 0-9, then 32-40.
const std::vector<DeferredEffectVariant>& DeferredEffectVariants();

// Empties the set, loads the variants while the "deffered" console variable
// is on, and fills the handles of every slot that holds an effect.
void LoadDeferredEffects();
