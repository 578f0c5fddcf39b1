// Walking a contact stream: shape pairs, patches, points.
#include "platform/physx/physx_contact_stream.h"

namespace {
// Walks a contact stream as three nested cursors: pair, patch within pair, point within patch.
// Each goNext call steps one level and resets the levels below to -1, so callers loop pairs, then
// patches, then points. Getters read at the cursors and return null, false, zero or kZero while a
// cursor they need is negative or the stream is null.
const NxVec3 kZero;
}

NxContactStreamIterator::NxContactStreamIterator(NxConstContactStream stream) : stream_(stream) {}

bool NxContactStreamIterator::goNextPair() {
  // At the last pair this returns false before touching any cursor, so the getters keep reading
  // that pair.
  if (!stream_ || pair_ + 1 >= int(stream_->pairs.size())) return false;
  ++pair_;
  patch_ = point_ = -1;
  return true;
}

NxU32 NxContactStreamIterator::getNumPairs() { return stream_ ? NxU32(stream_->pairs.size()) : 0; }

NxShape* NxContactStreamIterator::getShape(NxU32 i) {
  if (!stream_ || pair_ < 0 || i > 1) return nullptr;
  return stream_->pairs[pair_].shapes[i];
}

bool NxContactStreamIterator::isDeletedShape(NxU32 i) {
  if (!stream_ || pair_ < 0 || i > 1) return false;
  return stream_->pairs[pair_].deleted[i];
}

NxU32 NxContactStreamIterator::getShapeFlags() {
  if (!stream_ || pair_ < 0) return 0;
  return stream_->pairs[pair_].flags;
}

bool NxContactStreamIterator::goNextPatch() {
  if (!stream_ || pair_ < 0 || patch_ + 1 >= int(stream_->pairs[pair_].patches.size())) return false;
  ++patch_;
  // Without this reset, an index left from a longer patch could run past the end of a shorter one,
  // as Point() checks no upper bound.
  point_ = -1;
  return true;
}

NxU32 NxContactStreamIterator::getNumPatches() {
  if (!stream_ || pair_ < 0) return 0;
  return NxU32(stream_->pairs[pair_].patches.size());
}

NxU32 NxContactStreamIterator::getNumPatchesRemaining() {
  NxU32 n = getNumPatches();
  // patch_ + 1 patches are already visited: of 3, patch_ -1 leaves 3, patch_ 0 leaves 2 and patch_
  // 2 leaves 0.
  return n > NxU32(patch_ + 1) ? n - NxU32(patch_ + 1) : 0;
}

const NxVec3& NxContactStreamIterator::getPatchNormal() {
  if (!stream_ || pair_ < 0 || patch_ < 0) return kZero;
  return stream_->pairs[pair_].patches[patch_].normal;
}

bool NxContactStreamIterator::goNextPoint() {
  if (!stream_ || pair_ < 0 || patch_ < 0) return false;
  if (point_ + 1 >= int(stream_->pairs[pair_].patches[patch_].points.size())) return false;
  ++point_;
  return true;
}

NxU32 NxContactStreamIterator::getNumPoints() {
  if (!stream_ || pair_ < 0 || patch_ < 0) return 0;
  return NxU32(stream_->pairs[pair_].patches[patch_].points.size());
}

NxU32 NxContactStreamIterator::getNumPointsRemaining() {
  NxU32 n = getNumPoints();
  return n > NxU32(point_ + 1) ? n - NxU32(point_ + 1) : 0;
}

namespace {
const NxContactStreamPoint* Point(NxConstContactStream s, int pair, int patch, int point) {
  // Rejects only unset cursors; upper bounds rest on the goNext methods, which never step past the
  // last element.
  if (!s || pair < 0 || patch < 0 || point < 0) return nullptr;
  return &s->pairs[pair].patches[patch].points[point];
}
}  // namespace

// The reference points into the stream or to kZero, so copy the value if it must outlive the
// stream.
const NxVec3& NxContactStreamIterator::getPoint() {
  const NxContactStreamPoint* p = Point(stream_, pair_, patch_, point_);
  return p ? p->point : kZero;
}

NxReal NxContactStreamIterator::getSeparation() {
  const NxContactStreamPoint* p = Point(stream_, pair_, patch_, point_);
  return p ? p->separation : 0;
}

NxU32 NxContactStreamIterator::getFeatureIndex0() {
  const NxContactStreamPoint* p = Point(stream_, pair_, patch_, point_);
  return p ? p->feature0 : 0;
}

NxU32 NxContactStreamIterator::getFeatureIndex1() {
  const NxContactStreamPoint* p = Point(stream_, pair_, patch_, point_);
  return p ? p->feature1 : 0;
}

NxReal NxContactStreamIterator::getPointNormalForce() {
  const NxContactStreamPoint* p = Point(stream_, pair_, patch_, point_);
  return p ? p->normalForce : 0;
}
