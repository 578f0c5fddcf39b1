// Models queued for drawing once at a matrix (muzzle flashes). The request
// queue is not built yet: requests are counted for the tests.
#pragma once

void QueueModelDraw(int model, const float matrix[16], int flag);
int TakeModelDrawRequestCount();
