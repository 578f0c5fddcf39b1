// The explosion emitter pool: nine emitters in three sizes with three
// variants each, eight pooled instances of every file made at each level's
// set-up, so that no emitter file is read in the middle of play: a later
// pooled request for one of these files takes a free instance of the pool.
#pragma once

#include <cstdint>

constexpr int kExplosionSizes = 3;        // small, middle, big
constexpr int kExplosionRows = 64;
constexpr int kExplosionColumns = 9;
constexpr int kExplosionFilledRows = 8;
constexpr int kExplosionVariants = 3;

// [size][row][column]: rows 0 to 7 hold the three variants' instances in
// columns 0 to 2 and -1 in columns 3 to 8; the other rows stay -1.
extern int32_t ExplosionEmitterSlots[kExplosionSizes][kExplosionRows][kExplosionColumns];
// The variant files of a size (0 small, 1 middle, 2 big).
const char* ExplosionEmitterFile(int size, int variant);

struct EmitterInstance;
// Places an instance at a point and switches it on from the start of its
// cycle (the caller holds the emitter table's lock).
void SwitchOnEmitterAt(EmitterInstance& e, const float position[3]);

// Creates the 72 pooled instances (8 of each file), in the order small,
// middle, big per row.
void PreloadExplosionEmitters();
// Starts an explosion of a size (0 small, 1 middle, 2 big) at a point: takes
// a free pooled instance of a random variant (a released one of the pool,
// or the least recent when all are busy), places it and switches it on.
// The instance index, or -1 when the pool has none.
int32_t StartExplosionEmitter(int size, const float position[3]);

