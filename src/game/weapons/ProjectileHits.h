// What a projectile's step crosses and what the crossing does: the step is
// cast as a ray through the physics scene and the actor group of the first
// shape struck picks the handler (level geometry and placed map models,
// dynamic bodies, persons' hit boxes, water, loose bodies). A handler lets
// the projectile go on (it has moved it: test again) or ends it with damage,
// pushes, decals, bursts and sounds. Main thread, inside the frame drawing.
#pragma once

// Tests the segment from the slot's position to `end`; 1 to test again (the
// projectile was moved past what it struck), 0 to stop testing this frame.
int TestProjectileSegment(int slot, float* start, const float end[3]);

// The player's shot alarms those who hear it: a dangerous noise at the
// player with the tool's shot-noise radius. Nothing for other shooters or a
// shooter without a tool (-1).
void RaiseShotAlarm(int shooter, int toolId);
