// The engine's one pseudo-random generator. Every random draw of the engine goes
// through EngineRand, which reproduces the 15-bit generator of the C library the
// game was made with: state = state * 214013 + 2531011, result = bits 16..30 of
// the state (0 to 32767), seed 1 until EngineSrand is called. The same seed gives
// the same sequence on every platform (the host's rand() is never used).
//
// As in that C library's multithreaded form, each thread has a generator of its
// own: EngineSrand seeds the calling thread's generator only, and a thread that
// never seeds draws the sequence of seed 1. Draws need no lock, and a thread's
// sequence does not depend on what other threads draw.
#pragma once

constexpr int ENGINE_RAND_MAX = 32767;

// Next value 0..32767 of the calling thread's generator.
int EngineRand();
// Restarts the calling thread's generator at seed.
void EngineSrand(unsigned int seed);
// Restarts every thread's generator at seed 1 (each at its next draw). The
// test mode does so when a level starts, so that the draws before it (how
// many depends on the machine's speed) leave no trace in the game.
void RestartRandomSequences();

// A random integer from 0 to x - 1 (0 when x is 0): trunc(EngineRand() / 32767 x x),
// one less when that reaches x.
int RandomInt(float x);
