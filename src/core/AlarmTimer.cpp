/*
 * Compares the step clock with a stored start time, so nothing advances between calls and a passed
 * duration shows only once Update has measured it.
 */
#include "core/AlarmTimer.h"

#include "core/StepTime.h"

void CAlarmTimer::Start(float seconds) {
  expired = false;
  duration = seconds;
  startTime = GetStepTime()->now;
}

void CAlarmTimer::Restart() {
  expired = false;
  startTime = GetStepTime()->now;
}

void CAlarmTimer::Activate() {
  Restart();
  running = true;
}

bool CAlarmTimer::Update() {
  if (!running) return false;
  // With a duration above zero, one Update reports the expiry and the next starts over.
  if (autoRestart && expired) Restart();
  elapsed = GetStepTime()->now - startTime;
  expired = elapsed >= duration;
  return expired;
}

bool CAlarmTimer::IsExpired() {
  if (!running) return false;
  if (autoCheck) Update();
  return expired;
}
