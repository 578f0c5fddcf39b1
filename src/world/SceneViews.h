// Hands what the scene file read to the trigger code's views of the level
// tables (level objects, persons, waypoints, zone portals, point sounds,
// emitters, light bolts, world items, level volumes).
#pragma once

// Called at the end of every scene-file read (also after a rejected file,
// for the sections that were read).
void PublishSceneTables();
