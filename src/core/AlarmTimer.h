// A countdown on game time (the "now" of the step clock), polled by its
// owner: behaviours, brains, animation entries, the alarm music.
#pragma once

class CAlarmTimer {
 public:
  // Clears expired, sets the duration and restarts from now; running stays.
  void Start(float seconds);
  // Clears expired and restarts from now.
  void Restart();
  // Clears expired, restarts from now and sets running.
  void Activate();
  // Measures: false and nothing changed while not running; an expired timer
  // with autoRestart restarts first; expired when elapsed >= duration.
  bool Update();
  // False while not running; measures first with autoCheck.
  bool IsExpired();

  float elapsed = 0.0f;
  float startTime = 0.0f;
  float duration = 0.0f;
  bool autoRestart = false;
  bool autoCheck = false;
  bool expired = false;
  bool running = true;
};
