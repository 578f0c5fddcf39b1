/*
 * Keeps one copy of the bound hooks and wraps a game step in a scope: the constructor begins it,
 * the destructor ends it, and a null handle or an unbound hook turns each wait into nothing.
 */
#include "scene/FrameHooks.h"

namespace {
FrameHooks g_hooks;
}  // namespace

void SetFrameHooks(const FrameHooks& hooks) { g_hooks = hooks; }

const FrameHooks& GetFrameHooks() { return g_hooks; }

uint8_t FrameMapScreenState() { return g_hooks.mapScreenState ? *g_hooks.mapScreenState : 0; }

FrameGameStep::FrameGameStep() {
  if (g_hooks.beginGameStep) m_step = g_hooks.beginGameStep();
}

FrameGameStep::~FrameGameStep() {
  if (m_step && g_hooks.endGameStep) g_hooks.endGameStep(m_step);
}

void FrameGameStep::WaitCull() {
  if (m_step && g_hooks.waitGameStepCull) g_hooks.waitGameStepCull(m_step);
}

void FrameGameStep::WaitDone() {
  if (m_step && g_hooks.waitGameStepDone) g_hooks.waitGameStepDone(m_step);
}
