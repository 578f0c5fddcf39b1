#include "core/GameWorker.h"

MainThreadEventsRecord MainThreadEvents;

void InitMainThreadEvents() {
  MainThreadEvents.workerStarted = 0;
  MainThreadEvents.spare = 0;
}
