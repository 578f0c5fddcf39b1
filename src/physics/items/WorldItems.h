// Tool items as physical objects: the rows of the world item table
// (WorldItemRecords, world/SceneRecords.h) that lie in the world with the
// tool's model and a dynamic body of their own. Items come from the level's
// scene file (their bodies are made at level start), from scripts and
// persons (SpawnToolItem) and from level objects that break and throw out
// the tools of their drop list (SpawnLevelObjectDrops).
//
// A row is counted (in the table) only when it is complete; the table holds
// at most kWorldItemTableSize rows.
#pragma once

#include <cstdint>

// Spawns tool `id` (1..9998) as a new item at position (cm) with its model
// scaled by scale100 / 100. The new row's index, or -1 when the table is
// full, the id is outside 1..9998, the tool does not load or has no model,
// or no body can be made. With the physics switch off the row is counted
// without a body.
int32_t SpawnToolItem(int32_t id, const float position[3], const float scale100[3]);
// The script function "CreateTool": the tool named in the tool mapping
// ("tools/tools_mapping.txt"); scale 1 is the model's own size.
int32_t CreateTool(const char* name, const float position[3], const float scale[3]);

// Makes the body of item `row` from its tool's world model: placed at the
// row's position and angles, collision group 14, with a CCD skeleton; an
// attached item follows the body of its level object. Nothing for a row
// out of range, one that has a body already, a tool without a model or a
// body that cannot be made.
void CreateToolItemBody(int32_t row, const float scale[3]);
// Deletes the body of item `row` (none: nothing). Main thread only.
void ReleaseToolItemBody(int32_t row);

// Throws the tools of level object `objectRow`'s drop list into the world
// around the object's body, with small random velocities: 1 when the list
// was handled, 0 for a row out of range, an object without a loaded model
// or a full table. The copies of a slot stop when the table is full.
int32_t SpawnLevelObjectDrops(int32_t objectRow);

// Draws the tool model of every item lying in the world without a body (the
// physics switch off) at its position and angles, when its sphere is in
// view; items with a body are drawn by the body's frame update. Taken,
// disabled, inactive and attached items are not drawn.
void DrawItemModels();
