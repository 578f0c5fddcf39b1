/*
 * Starts particles in an emitter's array and moves them on once per simulation call. A spawn takes
 * a dead slot or appends one, then draws the particle's motion, atlas and colour settings from its
 * emitter with random spread; the update reads only what the spawn stored plus a few emitter
 * switches. Both take the same recursive table lock, so a caller that already holds it can spawn.
 * A life of 0 marks a slot as free, and liveCount is the end of the used range rather than a count
 * of living particles. Motion follows fractional frame time, while lives and fades move at most
 * one tick per call.
 */
#include "effects/particles/ParticleSimulation.h"

#include <cmath>
#include <mutex>

#include "core/ConsoleVars.h"
#include "base/math/MathUtilRandom.h"
#include "effects/particles/EmitterInstances.h"
#include "device/FrameClock.h"
#include "effects/VisualEffects.h"

float ParticleTickAccumulator = 0.0f;

float ParticleFrameTicks() { return AveragedFrameFactor.load(std::memory_order_relaxed); }

namespace {

// A zero vector comes back as zero instead of dividing by its length, so callers may pass an unset
// direction.
D3DXVECTOR3 Unit(const D3DXVECTOR3& v) {
  const float l = D3DXVec3Length(&v);
  return l > 0.0f ? v / l : D3DXVECTOR3(0, 0, 0);
}

uint8_t Channel(uint32_t argb, int shift) { return uint8_t(argb >> shift); }

uint32_t ToByte(float v) {
  // The negated comparison also sends NaN to 0, and values of 1 and above stop at 255. Fractions
  // are cut, so 0.5 becomes 127.
  v *= 255.0f;
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255u : uint32_t(v);
}

// Colour by atlas frame: start to end colour along the frame range, tinted.
void ColourByFrame(const EmitterInstance& e, Particle& p) {
  // With frames 0 to 8, frame 2 gives f = 0.25. An atlas range of one frame would divide by zero,
  // so it keeps the start colour. f is not clamped here; ToByte bounds the result.
  const float range = float(e.lastFrame) - float(e.firstFrame);
  const float f = range != 0.0f ? (p.frame - float(e.firstFrame)) / range : 0.0f;
  float c[4];
  for (int k = 0; k < 4; ++k) c[k] = p.colourStartF[k] + (p.colourEndF[k] - p.colourStartF[k]) * f;
  if (p.tintOn) {
    // Red, green, blue, alpha against the tint's bytes.
    const int shifts[4] = {16, 8, 0, 24};
    for (int k = 0; k < 4; ++k) c[k] *= float(Channel(p.tintA, shifts[k])) / 255.0f;
  }
  p.packedColour = ToByte(c[3]) << 24 | ToByte(c[0]) << 16 | ToByte(c[1]) << 8 | ToByte(c[2]);
}

// The tick fade of the 8.8 colour channels.
void TickFade(Particle& p) {
  // Looks at the high bytes only, because a fade rarely lands on exact zero. From 255 to 0 over 7
  // ticks the step is -65280 / 7 = -9325, which leaves 5 in the channel; the exact test below
  // misses that, and this one ends the particle on the next tick.
  const bool black = (p.colour[0] >> 8) == 0 && (p.colour[1] >> 8) == 0 && (p.colour[2] >> 8) == 0 &&
                     (p.colour[3] >> 8) == 0;
  if (black && p.fadeCounter == 0 && p.pingPong == 0) p.life = 0;
  if (p.fadeCounter != 0) {
    p.fadeCounter -= 1;
    // The sum wraps at 16 bits, which is how negative steps work: 0xFF00 plus a step of -256
    // (0xFF00 unsigned) gives 0xFE00.
    for (int k = 0; k < 4; ++k) p.colour[k] = uint16_t(p.colour[k] + uint16_t(p.colourStep[k]));
    // A fade that ping-pongs runs back from black instead of ending there.
    if (p.pingPong == 0 && p.colour[0] == 0 && p.colour[1] == 0 && p.colour[2] == 0 && p.colour[3] == 0) p.life = 0;
  } else if (p.pingPong != 0) {
    // The turning tick only reloads the counter and reverses the steps; the colour itself moves
    // again from the next tick.
    p.fadeCounter = p.fadeLength;
    for (int k = 0; k < 4; ++k) p.colourStep[k] = int16_t(-p.colourStep[k]);
  }
}

}  // namespace

void SpawnParticle(int32_t index) { SpawnParticleFrom(index, 0); }

uint32_t SpawnParticleFrom(int32_t index, uint32_t from) {
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  EmitterInstance* ep = GetEmitterInstance(index);
  if (!ep || !ep->hasParticles) return kSpawnFull;
  EmitterInstance& e = *ep;
  const uint32_t capacity = uint32_t(e.particles.size());
  // Both limits are applied before any indexing, since the loop below trusts liveCount as its
  // bound.
  if (e.liveCount > e.maxParticles) e.liveCount = e.maxParticles;
  if (e.liveCount > capacity) e.liveCount = capacity;
  uint32_t chosen = e.liveCount;
  for (uint32_t j = from; j < e.liveCount; ++j) {
    if (e.particles[j].life == 0) {
      chosen = j;
      break;
    }
  }
  // chosen still equal to liveCount means that no dead slot was found, so the particle needs a new
  // slot at the end.
  if (chosen == e.liveCount && e.liveCount >= capacity) return kSpawnFull;
  if (chosen >= e.liveCount) e.liveCount = chosen + 1;
  Particle& p = e.particles[chosen];
  const float ticks = ParticleFrameTicks();

  p.tintOn = e.tintOn;
  p.tintA = e.tintA;
  p.tintB = e.tintB;
  int32_t life = TruncateToInt32(float(e.lifeTicksBase) + SymmetricTerm(e.lifeTicksVariance));
  // At least 1, because a life of 0 would mark the new particle's slot as free.
  p.life = life <= 0 ? 1 : life;
  e.spawnedSinceDraw = 1;

  p.angle = cv::hal_emt ? e.spinBase + 3.1415927f : 0.0f;
  p.spin = 0.0f;
  if (e.randomSpin) p.angle = float(EngineRand()) * 0.000030518509f * 3.14f;
  if (e.spinSpeed != 0.0f) {
    p.spin = e.spinSpeed;
    // A nonzero spinSpeed gives a random starting angle with or without randomSpin, replacing the
    // angle set above; randomSpin then also varies the speed.
    p.angle = float(EngineRand()) * 0.000030518509f * 3.14f;
    if (e.randomSpin) p.spin = SymmetricTerm(e.spinSpeed);
  }

  if (e.atlasAnimation) {
    if (e.atlasColumns == 0) e.atlasColumns = 1;
    if (e.atlasRows == 0) e.atlasRows = 1;
    p.frame = float(e.firstFrame);
    p.frameRate = e.frameRateBase + SymmetricTerm(e.frameRateVariance);
    if (p.frameRate <= 0.0f) p.frameRate = 0.0f;
  } else {
    p.frame = 0.0f;
  }
  p.age = 0.0f;
  p.driftTime = 0.0f;
  p.kind = e.kind;
  p.size = e.sizeBase + OneSidedTerm(e.sizeVariance);
  p.growth = e.growthBase + OneSidedTerm(e.growthVariance);

  D3DXMATRIX rx, ry, rz, t, m;
  D3DXMatrixRotationX(&rx, e.spawnRotationX);
  D3DXMatrixRotationY(&ry, e.spawnRotationY);
  D3DXMatrixRotationZ(&rz, e.spawnRotationZ);
  D3DXMatrixTranslation(&t, e.position.x, e.position.y, e.position.z);
  // Vectors are rows here, so the offset is rotated about X, Y and Z first and moved last. The
  // spawn volume therefore turns about the emitter's position, not about the world origin.
  m = rx * ry * rz * t;
  D3DXVECTOR3 offset;
  for (int k = 0; k < 3; ++k) offset[k] = SymmetricTerm(e.spawnVolume[k]) + std::sin(e.sweepPhase[k]) * e.sweepAmplitude[k];
  D3DXVec3TransformCoord(&p.origin, &offset, &m);
  p.position = p.origin;
  // The phase advances once per spawn, not once per frame, so several particles spawned in one
  // frame start at different points of the sweep.
  e.sweepPhase += e.sweepSpeed * ticks;

  for (int k = 0; k < 3; ++k) p.acceleration[k] = e.accelerationBase[k] + SymmetricTerm(e.accelerationVariance[k]);
  for (int k = 0; k < 3; ++k) p.velocity[k] = e.direction[k] + SymmetricTerm(e.velocityVariance[k]);
  const float speed = D3DXVec3Length(&e.direction) + SymmetricTerm(e.speedVariance);
  // The direction's length enters twice, once in the velocity above and once in speed: without
  // variances, a direction of (0, 10, 0) gives a velocity of (0, 20, 0). A zero direction leaves
  // only the random velocity terms.
  p.velocity += Unit(e.direction) * speed;
  p.axis = Unit(e.particleAxis);

  p.windVelocity = D3DXVECTOR3(0, 0, 0);
  p.travel = 0.0f;
  p.speedFactor = 1.0f;
  p.drag = e.dragBase + SymmetricTerm(e.dragVariance);
  p.mode = e.particleMode;
  // Drawn in separate statements because the evaluation order of constructor arguments is
  // unspecified, and the random sequence would depend on it.
  const float driftX = SymmetricTerm(e.driftVariance);
  const float driftZ = SymmetricTerm(e.driftVariance);
  p.drift = D3DXVECTOR3(driftX, 0.0f, driftZ);

  const int shifts[4] = {16, 8, 0, 24};  // red, green, blue, alpha
  for (int k = 0; k < 4; ++k) {
    p.colourStartF[k] = float(Channel(e.colourStart, shifts[k])) / 255.0f;
    p.colourEndF[k] = float(Channel(e.colourEnd, shifts[k])) / 255.0f;
  }
  // A fade of more than 2^30 ticks (years) is cut, so that its counter never
  // runs out of range.
  int32_t n = int32_t(TruncateClamped(float(e.fadeTicksBase) + SymmetricTerm(e.fadeTicksVariance), -(1 << 30), 1 << 30));
  if (e.fadeOverLife) n = p.life;
  // Keeps the division below from dividing by zero.
  if (n == 0) n = 1;
  // The integer channels are stored blue first, unlike the float colours above, so the same index
  // means a different channel in the two sets.
  const int byteShift[4] = {0, 8, 16, 24};  // blue, green, red, alpha
  for (int k = 0; k < 4; ++k) {
    const int32_t start = Channel(e.colourStart, byteShift[k]);
    const int32_t end = Channel(e.colourEnd, byteShift[k]);
    p.colour[k] = uint16_t(start << 8);
    // Steps are in 1/256 of a colour level: 255 to 0 over 30 ticks gives -65280 / 30 = -2176. Over
    // 1 tick, -65280 does not fit 16 bits and becomes 256, but the wrapping sum in TickFade still
    // reaches 0.
    p.colourStep[k] = int16_t((end - start) * 256 / n);
  }
  p.fadeCounter = p.fadeLength = n;
  p.pingPong = int32_t(e.fadePingPong);
  return chosen + 1;
}

void UpdateParticles() {
  if (!cv::calcsmoke) return;
  std::lock_guard<std::recursive_mutex> lock(EmitterTableLock());
  const uint32_t b = cv::hal_emt ? 144u : 64u;
  const float ticks = ParticleFrameTicks();
  ParticleTickAccumulator += ticks;
  // Age, travel and drift time advance by half a tick per tick, while growth, spin, drag and wind
  // use the full value. Tuned emitter values depend on this difference.
  const float h = ticks * 0.5f;
  const bool tick = ParticleTickAccumulator >= 1.0f;
  const double now = SceneClock.load();
  const D3DXVECTOR3 wind = WindVector;
  for (uint32_t i = 0; i < EmitterCount && i < uint32_t(kEmitterTableSize); ++i) {
    EmitterInstance* ep = EmitterInstanceTable[i].get();
    if (!ep) continue;
    EmitterInstance& e = *ep;
    // Cleared before the skips below, so an emitter that is not simulated reports nothing to draw.
    e.vertexBytes = 0;
    e.drawCount = 0;
    if (!e.isOn || e.isReleased || e.textureSlot == -1 || !e.hasParticles) continue;
    if (e.isUnseen && now - double(e.unseenSince) > 5.0) continue;
    if (e.liveCount > e.particles.size()) e.liveCount = uint32_t(e.particles.size());
    // The emitter's settings do not change during the step: read them once.
    const bool atlas = e.atlasAnimation != 0, windAffected = e.windAffected != 0, aligned = e.alignMode == 1;
    const bool spins = e.spinSpeed != 0.0f, byFrame = atlas && e.colourByFrame, loops = e.loopFrames != 0;
    const float lastFrame = float(e.lastFrame), loopStart = float(e.loopStartFrame);
    Particle* particles = e.particles.data();
    uint32_t live = e.liveCount, bytes = 0;
    for (uint32_t j = 0; j < live; ++j) {
      Particle& p = particles[j];
      if (p.life != 0) {
        // Uses the life before this step's decrement, so a particle on its last tick is not
        // counted. When only such particles remain, the byte count is 0 and the array is emptied
        // below.
        if (p.life > 1) bytes += b;
        if (atlas) {
          p.frame += p.frameRate * ticks * 0.001f;
          if (p.frame > lastFrame) {
            if (loops)
              p.frame = loopStart;
            else
              p.life = 0;
          }
        }
        p.size += p.growth * ticks;
        if (p.size <= 0.0f) p.life = 0;
        const D3DXVECTOR3 previous = p.position;
        // Computed afresh from the origin instead of being accumulated. Drag therefore acts
        // through travel, which grows more slowly as speedFactor falls, and velocity itself stays
        // as spawned.
        p.position = p.origin + p.velocity * p.travel + p.acceleration * (p.age * p.age * 0.5f);
        if (windAffected) {
          p.windVelocity = p.windVelocity - p.windVelocity * (0.05f * ticks) + wind;
          // Wind moves the origin after the position was computed, so its shift shows from the
          // next step on.
          p.origin += p.windVelocity * ticks;
        }
        if (p.mode == 2) {
          p.position += p.drift * (p.driftTime * 0.5f);
          p.driftTime += h;
        }
        p.delta = p.position - previous;
        if (aligned) p.axis = Unit(p.delta);
        p.age += h;
        p.travel += h * p.speedFactor;
        p.speedFactor -= p.drag * ticks;
        if (p.speedFactor < 0.0f) {
          p.speedFactor = 0.0f;
          // A mode 1 particle begins to drift once drag has stopped it; driftTime is still 0 then,
          // so the drift starts without a jump.
          if (p.mode == 1) p.mode = 2;
        }
        if (spins) p.angle += p.spin * ticks;
        // This also skips the trimming below: a particle ended by its size or atlas on a frame
        // without a tick keeps its slot until a later step.
        if (!tick) continue;
        if (p.life > 0) p.life -= 1;
        if (byFrame) ColourByFrame(e, p);
        TickFade(p);
      }
      // Only the last slot can be given up, and at most one per step: with 5 slots and the last
      // two dead, the range shrinks to 4 now and to 3 on the next step.
      if (p.life == 0 && j + 1 == live) live -= 1;
    }
    e.liveCount = live;
    e.vertexBytes = bytes;
    if (e.vertexBytes == 0) {
      e.liveCount = 0;
      if (e.oneShot) e.isOn = 0;
    }
    e.drawCount = e.liveCount;
  }
  // What is left over carries into later frames. An accumulated 2.5 takes one life step in this
  // call and leaves 0.5.
  if (ParticleTickAccumulator > 1.0f)
    while (ParticleTickAccumulator > 1.0f) ParticleTickAccumulator -= 1.0f;
}
