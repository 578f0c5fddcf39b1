// The SDK object, its parameters, cooked meshes and CCD skeletons.
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <LinearMath/btConvexHullComputer.h>

#include <cstring>

#include "platform/physx/bullet/bullet_world.h"
#include "platform/physx/physx_testing.h"

namespace physx_bullet {

namespace {

// Cooks triangle meshes and point clouds into checksummed streams, and runs the single
// reference-counted SDK object that turns such streams back into meshes for shapes to share. The
// cook functions write through ChecksumWriter and the create functions read the same values in the
// same order through ChecksumReader, so a change to one side needs the matching change on the
// other. NxInitCooking has to come before cooking, which needs no SDK. gSdkLock covers creating
// and releasing the SDK and opening and closing cooking, while Sdk::lock covers the parameters and
// the lists of scenes, meshes and skeletons.
std::mutex gSdkLock;
Sdk* gSdk = nullptr;
// NxInitCooking calls not yet matched by NxCloseCooking; both cook functions refuse to work while
// it is 0.
int gCookingOpen = 0;
NxUserOutputStream* gCookingOutput = nullptr;
// Triangle and convex meshes together; CCD skeletons are not counted.
int gLiveMeshes = 0;

// Cooked stream layout: magic, version, counts, data, then a checksum of
// everything before it.
constexpr NxU32 kTriangleMagic = 0x4D545842;  // "BXTM"
constexpr NxU32 kConvexMagic = 0x56435842;    // "BXCV"
// The create functions demand an exact match, so a changed layout needs a new number or old
// streams would be read with the wrong layout.
constexpr NxU32 kVersion = 1;
// 16,777,216. At this limit a mesh has 50,331,648 floats or indices, which still fits the int
// counts handed to Bullet.
constexpr NxU32 kMaxCount = 1u << 24;

// Mixes each value into a running sum as it is stored. The sum depends on the order of the values
// as well as on their content.
class ChecksumWriter {
 public:
  explicit ChecksumWriter(NxStream& s) : s_(s) {}
  void dword(NxU32 v) { mix(v); s_.storeDword(v); }
  // The bits are copied, not converted, so the reader gets back exactly the same float.
  void flt(float f) { NxU32 v; std::memcpy(&v, &f, 4); dword(v); }
  void word(NxU16 w) { mix(w); s_.storeWord(w); }
  // Stored without being mixed in, because the reader compares it with its own sum of the
  // preceding values.
  void finish() { s_.storeDword(sum_); }

 private:
  // Must stay identical to the reader's mix. The multiplier is odd and the arithmetic wraps at 32
  // bits, so two different values never lead from one sum to the same next sum, and a single
  // altered value always shows at the end.
  void mix(NxU32 v) { sum_ = (sum_ ^ v) * 16777619u + 0x9E3779B9u; }
  NxStream& s_;
  NxU32 sum_ = 2166136261u;
};

// Rebuilds the writer's sum while reading. Values must be taken with the same calls and in the
// same order as they were written.
class ChecksumReader {
 public:
  explicit ChecksumReader(const NxStream& s) : s_(s) {}
  NxU32 dword() { NxU32 v = s_.readDword(); mix(v); return v; }
  float flt() { NxU32 v = dword(); float f; std::memcpy(&f, &v, 4); return f; }
  NxU16 word() { NxU16 w = s_.readWord(); mix(w); return w; }
  // Call once, after the last value: it consumes the stored sum, and reading too few or too many
  // values before it compares the wrong dword.
  bool finish() { return s_.readDword() == sum_; }

 private:
  void mix(NxU32 v) { sum_ = (sum_ ^ v) * 16777619u + 0x9E3779B9u; }
  const NxStream& s_;
  NxU32 sum_ = 2166136261u;
};

// Goes to the stream given to NxInitCooking rather than the SDK's, and the message is dropped when
// that stream is null.
void CookError(const char* message) {
  if (gCookingOutput) gCookingOutput->reportError(NXE_INVALID_PARAMETER, message, __FILE__, __LINE__);
}

// The stride is in bytes, so points may sit inside larger records. Widening to size_t keeps the
// offset from wrapping: 2^24 points at 256 bytes would be 0 in 32 bits.
const float* PointAt(const void* base, NxU32 stride, NxU32 i) {
  return reinterpret_cast<const float*>(static_cast<const unsigned char*>(base) + size_t(i) * stride);
}

// The stride leads from triangle to triangle, while the three corners are packed. With 16-bit
// indices and a stride of 6, corner 1 of triangle 2 is at byte 12 + 2 = 14.
NxU32 IndexAt(const void* base, NxU32 stride, NxU32 tri, NxU32 corner, bool sixteen) {
  const unsigned char* p = static_cast<const unsigned char*>(base) + size_t(tri) * stride;
  return sixteen ? reinterpret_cast<const NxU16*>(p)[corner] : reinterpret_cast<const NxU32*>(p)[corner];
}

// Triangles of a described mesh as 32-bit indices (every three points a
// triangle when no index list is given).
std::vector<NxU32> Indices(const NxSimpleTriangleMesh& d, bool flip) {
  std::vector<NxU32> out;
  // Without an index list a nonzero numTriangles wins, else the points decide: 10 points give 3
  // triangles and the last point is left over.
  NxU32 n = d.triangles ? d.numTriangles : (d.numTriangles ? d.numTriangles : d.numVertices / 3);
  out.reserve(size_t(n) * 3);
  bool sixteen = (d.flags & NX_MF_16_BIT_INDICES) != 0;
  for (NxU32 t = 0; t < n; ++t) {
    NxU32 i[3];
    // Without a list, triangle 2 takes points 6, 7 and 8.
    for (NxU32 c = 0; c < 3; ++c) i[c] = d.triangles ? IndexAt(d.triangles, d.triangleStrideBytes, t, c, sixteen) : t * 3 + c;
    // Swapping two corners reverses the winding, (0, 1, 2) to (0, 2, 1), and so turns the face
    // normal round.
    if (flip) std::swap(i[1], i[2]);
    out.insert(out.end(), i, i + 3);
  }
  return out;
}

}  // namespace

btTransform ToBt(const NxMat34& m) { return btTransform(ToBt(m.M), ToBt(m.t)); }
NxMat34 ToNx(const btTransform& t) { return NxMat34(ToNx(t.getBasis()), ToNx(t.getOrigin())); }
// Both matrix types are addressed as row, then column, so nothing is transposed in either
// direction.
btMatrix3x3 ToBt(const NxMat33& m) {
  return btMatrix3x3(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                     m.m[2][2]);
}
NxMat33 ToNx(const btMatrix3x3& b) {
  NxMat33 m;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[r][c] = b[r][c];
  return m;
}

// Takes neither gSdkLock nor Sdk::lock, as ReleaseUnused calls it while its caller holds the
// latter.
void ReportError(NxErrorCode code, const char* message) {
  Sdk* sdk = gSdk;
  if (sdk && sdk->output) sdk->output->reportError(code, message, __FILE__, __LINE__);
}

Sdk* CurrentSdk() { return gSdk; }

// Answers 0 without an SDK or for an index out of range, which a caller cannot tell from a
// parameter set to 0.
NxReal SdkParameter(NxParameter p) {
  Sdk* sdk = gSdk;
  if (!sdk || p < 0 || p >= NX_PARAMS_NUM_VALUES) return 0;
  std::lock_guard<std::mutex> g(sdk->lock);
  return sdk->params[p];
}

// ------------------------------------------------------------------ meshes

void TriangleMesh::build() {
  // Bullet keeps pointers into the two vectors instead of copies, so they must be filled before
  // build and not resized afterwards.
  array = std::make_unique<btTriangleIndexVertexArray>(
      int(indices.size() / 3), reinterpret_cast<int*>(indices.data()), int(3 * sizeof(NxU32)),
      int(vertices.size() / 3), vertices.data(), int(3 * sizeof(float)));
  // The flags ask for quantized tree bounds and for the tree to be built at once. The shape does
  // not own the array, which must outlive it; the member order in the class destroys the shape
  // first.
  shape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
  edgeInfo = std::make_unique<btTriangleInfoMap>();
  // Searches the finished shape for neighbouring triangles and attaches the map to it, so the tree
  // must exist by now and the map must live as long as the shape is used.
  btGenerateInternalEdgeInfo(shape.get(), edgeInfo.get());
}

// A mesh has the single submesh 0. This and the next three queries must accept the same arrays, or
// a caller would pair a pointer with a wrong count or stride.
NxU32 TriangleMesh::getCount(NxU32 submesh, NxInternalArray a) const {
  if (submesh != 0) return 0;
  if (a == NX_ARRAY_TRIANGLES) return NxU32(indices.size() / 3);
  if (a == NX_ARRAY_VERTICES) return NxU32(vertices.size() / 3);
  return 0;
}
NxInternalFormat TriangleMesh::getFormat(NxU32 submesh, NxInternalArray a) const {
  if (submesh != 0) return NX_FORMAT_NODATA;
  if (a == NX_ARRAY_TRIANGLES) return NX_FORMAT_INT;
  if (a == NX_ARRAY_VERTICES) return NX_FORMAT_FLOAT;
  return NX_FORMAT_NODATA;
}
const void* TriangleMesh::getBase(NxU32 submesh, NxInternalArray a) const {
  if (submesh != 0) return nullptr;
  if (a == NX_ARRAY_TRIANGLES) return indices.data();
  if (a == NX_ARRAY_VERTICES) return vertices.data();
  return nullptr;
}
NxU32 TriangleMesh::getStride(NxU32 submesh, NxInternalArray a) const {
  // 12 bytes for both arrays: three 32-bit indices or three floats.
  return submesh == 0 && (a == NX_ARRAY_TRIANGLES || a == NX_ARRAY_VERTICES) ? 12 : 0;
}
NxMaterialIndex TriangleMesh::getTriangleMaterial(NxU32 t) const {
  // 0xFFFF covers an index past the end as well as a mesh without materials, whose vector is
  // empty.
  return t < materials.size() ? materials[t] : NxMaterialIndex(0xFFFF);
}
// The descriptor points into the mesh's own vectors and is valid only while the mesh lives.
// Flipped normals are already part of the stored indices, so no flag is set for them.
bool TriangleMesh::saveToDesc(NxTriangleMeshDesc& d) const {
  d.setToDefault();
  d.numVertices = NxU32(vertices.size() / 3);
  d.numTriangles = NxU32(indices.size() / 3);
  d.pointStrideBytes = 12;
  d.triangleStrideBytes = 12;
  d.points = vertices.data();
  d.triangles = indices.data();
  if (!materials.empty()) {
    d.materialIndexStride = 2;
    d.materialIndices = materials.data();
  }
  return true;
}

// Both vertex arrays answer with the same points, since only hull points are kept. The next three
// queries test this count, so a new array kind is admitted here.
NxU32 ConvexMesh::getCount(NxU32 submesh, NxInternalArray a) const {
  return submesh == 0 && (a == NX_ARRAY_VERTICES || a == NX_ARRAY_HULL_VERTICES) ? NxU32(points.size() / 3) : 0;
}
NxInternalFormat ConvexMesh::getFormat(NxU32 submesh, NxInternalArray a) const {
  return getCount(submesh, a) ? NX_FORMAT_FLOAT : NX_FORMAT_NODATA;
}
const void* ConvexMesh::getBase(NxU32 submesh, NxInternalArray a) const {
  return getCount(submesh, a) ? points.data() : nullptr;
}
NxU32 ConvexMesh::getStride(NxU32 submesh, NxInternalArray a) const { return getCount(submesh, a) ? 12 : 0; }
bool ConvexMesh::saveToDesc(NxConvexMeshDesc& d) const {
  d.setToDefault();
  d.numVertices = NxU32(points.size() / 3);
  d.pointStrideBytes = 12;
  d.points = points.data();
  // No faces are stored, so whoever uses the descriptor has to compute the hull from the points.
  d.flags = NX_CF_COMPUTE_CONVEX;
  return true;
}

// An 8-byte header, then points, then indices. With 4 points and 4 triangles: 8 + 48 + 48 = 104
// bytes.
NxU32 CCDSkeleton::getDataSize() { return NxU32(8 + points.size() * 4 + indices.size() * 4); }
NxU32 CCDSkeleton::save(void* dest, NxU32 bufferSize) {
  NxU32 size = getDataSize();
  // Writes nothing and returns 0 when the buffer is null or too small; otherwise the result is the
  // number of bytes written.
  if (!dest || bufferSize < size) return 0;
  unsigned char* p = static_cast<unsigned char*>(dest);
  // Counts of points and triangles, not of floats and indices, so a reader must multiply each by
  // 3.
  NxU32 counts[2] = {NxU32(points.size() / 3), NxU32(indices.size() / 3)};
  std::memcpy(p, counts, 8);
  std::memcpy(p + 8, points.data(), points.size() * 4);
  std::memcpy(p + 8 + points.size() * 4, indices.data(), indices.size() * 4);
  return size;
}
// As with the meshes, the pointers lead into the skeleton's own vectors and end with it.
bool CCDSkeleton::saveToDesc(NxSimpleTriangleMesh& d) {
  d.setToDefault();
  d.numVertices = NxU32(points.size() / 3);
  d.numTriangles = NxU32(indices.size() / 3);
  d.pointStrideBytes = 12;
  d.triangleStrideBytes = 12;
  d.points = points.data();
  d.triangles = indices.data();
  return true;
}

// ----------------------------------------------------------------- cooking

}  // namespace physx_bullet

using namespace physx_bullet;

bool NxInitCooking(NxUserAllocator*, NxUserOutputStream* outputStream) {
  std::lock_guard<std::mutex> g(gSdkLock);
  ++gCookingOpen;
  // The latest call decides the stream for all users of cooking, even when it passes null.
  gCookingOutput = outputStream;
  return true;
}

void NxCloseCooking() {
  std::lock_guard<std::mutex> g(gSdkLock);
  // Surplus calls are ignored. After two opens the first close leaves the stream in place (2 to 1)
  // and the second drops it (1 to 0).
  if (gCookingOpen > 0 && --gCookingOpen == 0) gCookingOutput = nullptr;
}

// All checks come before the first write, so a refused descriptor leaves the stream untouched.
// Whether the indices fit the vertex count is checked by createTriangleMesh.
bool NxCookTriangleMesh(const NxTriangleMeshDesc& desc, NxStream& stream) {
  if (gCookingOpen <= 0) return false;
  if (!desc.isValid() || desc.numVertices > kMaxCount || desc.numTriangles > kMaxCount) {
    CookError("NxCookTriangleMesh: invalid mesh descriptor");
    return false;
  }
  std::vector<NxU32> idx = Indices(desc, (desc.flags & NX_MF_FLIPNORMALS) != 0);
  // Taken from the expanded list, because numTriangles may be 0 for a mesh without indices: 9
  // points then give 3.
  NxU32 triCount = NxU32(idx.size() / 3);
  ChecksumWriter w(stream);
  w.dword(kTriangleMagic);
  w.dword(kVersion);
  w.dword(desc.numVertices);
  w.dword(triCount);
  // Tells the reader whether one 16-bit material per triangle follows the indices.
  w.dword(desc.materialIndices ? 1 : 0);
  for (NxU32 i = 0; i < desc.numVertices; ++i) {
    const float* p = PointAt(desc.points, desc.pointStrideBytes, i);
    w.flt(p[0]); w.flt(p[1]); w.flt(p[2]);
  }
  for (NxU32 i : idx) w.dword(i);
  if (desc.materialIndices) {
    const unsigned char* m = static_cast<const unsigned char*>(desc.materialIndices);
    for (NxU32 t = 0; t < triCount; ++t) {
      NxU16 v;
      // Copied bytewise because the caller's stride may leave the value unaligned.
      std::memcpy(&v, m + size_t(t) * desc.materialIndexStride, 2);
      w.word(v);
    }
  }
  w.finish();
  return true;
}

// Stores just the corner points of the hull Bullet computes; points inside it are lost. Nothing is
// written until the hull has passed every check.
bool NxCookConvexMesh(const NxConvexMeshDesc& desc, NxStream& stream) {
  if (gCookingOpen <= 0) return false;
  if (!desc.isValid() || desc.numVertices > kMaxCount) {
    CookError("NxCookConvexMesh: invalid mesh descriptor");
    return false;
  }
  std::vector<float> pts;
  pts.reserve(size_t(desc.numVertices) * 3);
  for (NxU32 i = 0; i < desc.numVertices; ++i) {
    const float* p = PointAt(desc.points, desc.pointStrideBytes, i);
    pts.insert(pts.end(), p, p + 3);
  }
  btConvexHullComputer hull;
  // The stride is 12 because pts is packed. The two zeros leave the hull unshrunk.
  hull.compute(pts.data(), 12, int(desc.numVertices), 0, 0);
  // Fewer than 4 points cannot enclose a volume, and createConvexMesh accepts the same range of 4
  // to 256.
  if (hull.vertices.size() < 4 || hull.vertices.size() > 256) {
    CookError("NxCookConvexMesh: points do not span a volume or the hull is too large");
    return false;
  }
  // A flat set of points gives a hull without volume.
  btVector3 a = hull.vertices[0], b = hull.vertices[1];
  btVector3 n(0, 0, 0);
  // Looks for a point off the line through a and b. With a = (0,0,0) and b = (1,0,0), the point
  // (2,0,0) gives a zero product and the search goes on; (0,1,0) gives (0,0,1) and ends it.
  for (int i = 2; i < hull.vertices.size() && n.length2() < 1e-12f; ++i) n = (b - a).cross(hull.vertices[i] - a);
  bool flat = true;
  // If every product stayed tiny, the points lie on a line and flat remains true. Skipping
  // normalize then avoids dividing by a length near 0.
  if (n.length2() >= 1e-12f) {
    n.normalize();
    // With n of unit length the dot product is the distance from the plane, and one point beyond
    // 1e-5 is enough for a volume. The tolerances are absolute: a cube with edges of 0.0005 is
    // refused by the 1e-12 test above.
    for (int i = 0; i < hull.vertices.size(); ++i)
      if (std::fabs(n.dot(hull.vertices[i] - a)) > 1e-5f) flat = false;
  }
  if (flat) {
    CookError("NxCookConvexMesh: points do not span a volume");
    return false;
  }
  ChecksumWriter w(stream);
  w.dword(kConvexMagic);
  w.dword(kVersion);
  w.dword(NxU32(hull.vertices.size()));
  for (int i = 0; i < hull.vertices.size(); ++i) {
    w.flt(hull.vertices[i].x()); w.flt(hull.vertices[i].y()); w.flt(hull.vertices[i].z());
  }
  w.finish();
  return true;
}

// --------------------------------------------------------------------- SDK

NxPhysicsSDK* NxCreatePhysicsSDK(NxU32 sdkVersion, NxUserAllocator* allocator, NxUserOutputStream* outputStream,
                                 const NxPhysicsSDKDesc& desc, NxSDKCreateError* errorCode) {
  // Held from the look at gSdk to its assignment, so two callers cannot each create an SDK.
  std::lock_guard<std::mutex> g(gSdkLock);
  if (sdkVersion != NX_PHYSICS_SDK_VERSION) {
    if (errorCode) *errorCode = NXCE_WRONG_VERSION;
    return nullptr;
  }
  if (!desc.isValid()) {
    if (errorCode) *errorCode = NXCE_DESCRIPTOR_INVALID;
    return nullptr;
  }
  if (errorCode) *errorCode = NXCE_NO_ERROR;
  // A later caller shares the SDK: its own allocator and output stream are ignored, and it owes
  // one release() like the first.
  if (gSdk) {
    ++gSdk->references;
    return gSdk;
  }
  Sdk* sdk = new Sdk();
  sdk->output = outputStream;
  sdk->allocator = allocator;
  // Parameters not set below read as 0.
  for (NxReal& p : sdk->params) p = 0;
  sdk->params[NX_PENALTY_FORCE] = 0.6f;
  sdk->params[NX_SKIN_WIDTH] = 0.025f;
  // Both sleep limits are stored squared: 0.15 becomes 0.0225 and 0.14 becomes 0.0196.
  sdk->params[NX_DEFAULT_SLEEP_LIN_VEL_SQUARED] = 0.15f * 0.15f;
  sdk->params[NX_DEFAULT_SLEEP_ANG_VEL_SQUARED] = 0.14f * 0.14f;
  sdk->params[NX_BOUNCE_THRESHOLD] = -2.0f;
  sdk->params[NX_DYN_FRICT_SCALING] = 1.0f;
  sdk->params[NX_STA_FRICT_SCALING] = 1.0f;
  sdk->params[NX_MAX_ANGULAR_VELOCITY] = 7.0f;
  sdk->params[NX_VISUALIZATION_SCALE] = 0;
  sdk->params[NX_ADAPTIVE_FORCE] = 1.0f;
  sdk->params[NX_COLL_VETO_JOINTED] = 1.0f;
  sdk->params[NX_CCD_EPSILON] = 0.01f;
  gSdk = sdk;
  return sdk;
}

namespace physx_bullet {

Sdk::~Sdk() = default;

// Removes item from list unless shapes still use it; true when removed.
template <class T, class Item>
bool ReleaseUnused(std::vector<std::unique_ptr<T>>& list, Item* item, const char* inUse) {
  // Call with Sdk::lock held. Items are matched by address, and an unknown one gives false without
  // a report.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == item) {
      if ((*it)->references > 0) {
        ReportError(NXE_INVALID_OPERATION, inUse);
        return false;
      }
      list.erase(it);
      return true;
    }
  return false;
}

void Sdk::release() {
  {
    std::lock_guard<std::mutex> g(gSdkLock);
    // Only the release that brings the count to 0 goes on to tear down.
    if (--references > 0) return;
    // Cleared before the teardown, so from here CurrentSdk answers null and ReportError drops its
    // messages.
    gSdk = nullptr;
  }
  // Scenes go first because their shapes hold plain pointers to the meshes and skeletons freed
  // below.
  scenes.clear();
  // Must precede the clears, after which both sizes would be 0.
  gLiveMeshes -= int(triangleMeshes.size() + convexMeshes.size());
  triangleMeshes.clear();
  convexMeshes.clear();
  skeletons.clear();
  delete this;
}

bool Sdk::setParameter(NxParameter p, NxReal value) {
  // A NaN, an infinity or a bad index is refused and the old value stays.
  if (p < 0 || p >= NX_PARAMS_NUM_VALUES || !std::isfinite(value)) return false;
  std::lock_guard<std::mutex> g(lock);
  params[p] = value;
  return true;
}

NxReal Sdk::getParameter(NxParameter p) const {
  if (p < 0 || p >= NX_PARAMS_NUM_VALUES) return 0;
  std::lock_guard<std::mutex> g(lock);
  return params[p];
}

NxScene* Sdk::createScene(const NxSceneDesc& desc) {
  if (!desc.isValid()) {
    ReportError(NXE_INVALID_PARAMETER, "createScene: invalid scene descriptor");
    return nullptr;
  }
  // Built before the lock is taken. The mutex is not recursive, so a call such as SdkParameter on
  // this thread would hang while it is held.
  auto scene = std::make_unique<Scene>(*this);
  if (!scene->create(desc)) return nullptr;
  std::lock_guard<std::mutex> g(lock);
  scenes.push_back(std::move(scene));
  return scenes.back().get();
}

void Sdk::releaseScene(NxScene& scene) {
  // Takes the scene out of the list under the lock but destroys it at the end of the function,
  // when the lock is free again. An unknown scene is ignored.
  std::unique_ptr<Scene> keep;
  {
    std::lock_guard<std::mutex> g(lock);
    for (auto it = scenes.begin(); it != scenes.end(); ++it)
      if (it->get() == &scene) {
        keep = std::move(*it);
        scenes.erase(it);
        break;
      }
  }
}

NxU32 Sdk::getNbScenes() const {
  std::lock_guard<std::mutex> g(lock);
  return NxU32(scenes.size());
}

NxScene* Sdk::getScene(NxU32 i) {
  std::lock_guard<std::mutex> g(lock);
  // Positions are not stable: releasing a scene moves the later ones down by one.
  return i < scenes.size() ? scenes[i].get() : nullptr;
}

NxTriangleMesh* Sdk::createTriangleMesh(const NxStream& stream) {
  ChecksumReader r(stream);
  if (r.dword() != kTriangleMagic || r.dword() != kVersion) {
    ReportError(NXE_INVALID_PARAMETER, "createTriangleMesh: not a cooked triangle mesh");
    return nullptr;
  }
  // Declarators are initialized from left to right, so the three reads follow the order of
  // writing.
  NxU32 nv = r.dword(), nt = r.dword(), hasMaterials = r.dword();
  // Checked before the resizes, since the checksum is known only at the end and a damaged count
  // could ask for a huge allocation.
  if (nv == 0 || nt == 0 || nv > kMaxCount || nt > kMaxCount || hasMaterials > 1) {
    ReportError(NXE_INVALID_PARAMETER, "createTriangleMesh: corrupt mesh counts");
    return nullptr;
  }
  auto mesh = std::make_unique<TriangleMesh>();
  mesh->vertices.resize(size_t(nv) * 3);
  for (float& f : mesh->vertices) f = r.flt();
  mesh->indices.resize(size_t(nt) * 3);
  for (NxU32& i : mesh->indices) {
    i = r.dword();
    // Bullet would read outside the vertices with such an index.
    if (i >= nv) {
      ReportError(NXE_INVALID_PARAMETER, "createTriangleMesh: index out of range");
      return nullptr;
    }
  }
  if (hasMaterials) {
    mesh->materials.resize(nt);
    for (NxMaterialIndex& m : mesh->materials) m = r.word();
  }
  if (!r.finish()) {
    ReportError(NXE_INVALID_PARAMETER, "createTriangleMesh: damaged mesh data");
    return nullptr;
  }
  // The checksum cannot catch this, as cooking stores whatever floats it is given. The refusal is
  // not reported.
  for (float f : mesh->vertices)
    if (!std::isfinite(f)) return nullptr;
  // Comes after the vectors are final and before the lock, so others do not wait for the tree.
  // Moving the unique_ptr into the list leaves the mesh, and Bullet's pointers into it, in place.
  mesh->build();
  std::lock_guard<std::mutex> g(lock);
  triangleMeshes.push_back(std::move(mesh));
  ++gLiveMeshes;
  return triangleMeshes.back().get();
}

void Sdk::releaseTriangleMesh(NxTriangleMesh& mesh) {
  std::lock_guard<std::mutex> g(lock);
  // A mesh still in use stays in the list and in the count.
  if (ReleaseUnused(triangleMeshes, &mesh, "releaseTriangleMesh: mesh still used by shapes")) --gLiveMeshes;
}

NxU32 Sdk::getNbTriangleMeshes() const {
  std::lock_guard<std::mutex> g(lock);
  return NxU32(triangleMeshes.size());
}

NxConvexMesh* Sdk::createConvexMesh(const NxStream& stream) {
  ChecksumReader r(stream);
  if (r.dword() != kConvexMagic || r.dword() != kVersion) {
    ReportError(NXE_INVALID_PARAMETER, "createConvexMesh: not a cooked convex mesh");
    return nullptr;
  }
  NxU32 n = r.dword();
  // The range NxCookConvexMesh writes; it also limits the allocation before the checksum is
  // verified.
  if (n < 4 || n > 256) {
    ReportError(NXE_INVALID_PARAMETER, "createConvexMesh: corrupt point count");
    return nullptr;
  }
  auto mesh = std::make_unique<ConvexMesh>();
  mesh->points.resize(size_t(n) * 3);
  for (float& f : mesh->points) f = r.flt();
  if (!r.finish()) {
    ReportError(NXE_INVALID_PARAMETER, "createConvexMesh: damaged mesh data");
    return nullptr;
  }
  for (float f : mesh->points)
    if (!std::isfinite(f)) return nullptr;
  std::lock_guard<std::mutex> g(lock);
  convexMeshes.push_back(std::move(mesh));
  ++gLiveMeshes;
  return convexMeshes.back().get();
}

void Sdk::releaseConvexMesh(NxConvexMesh& mesh) {
  std::lock_guard<std::mutex> g(lock);
  if (ReleaseUnused(convexMeshes, &mesh, "releaseConvexMesh: mesh still used by shapes")) --gLiveMeshes;
}

NxU32 Sdk::getNbConvexMeshes() const {
  std::lock_guard<std::mutex> g(lock);
  return NxU32(convexMeshes.size());
}

// Needs no cooking: points and indices are copied straight from the descriptor, whose memory is
// not needed afterwards.
NxCCDSkeleton* Sdk::createCCDSkeleton(const NxSimpleTriangleMesh& desc) {
  if (!desc.isValid() || desc.numVertices > kMaxCount) {
    ReportError(NXE_INVALID_PARAMETER, "createCCDSkeleton: invalid mesh");
    return nullptr;
  }
  auto skel = std::make_unique<CCDSkeleton>();
  for (NxU32 i = 0; i < desc.numVertices; ++i) {
    const float* p = PointAt(desc.points, desc.pointStrideBytes, i);
    skel->points.insert(skel->points.end(), p, p + 3);
    // Measured from the origin, not from the centre of the points: (3,4,0) and (0,0,2) give 5.
    skel->radius = std::max(skel->radius, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
  }
  skel->indices = Indices(desc, (desc.flags & NX_MF_FLIPNORMALS) != 0);
  std::lock_guard<std::mutex> g(lock);
  skeletons.push_back(std::move(skel));
  return skeletons.back().get();
}

void Sdk::releaseCCDSkeleton(NxCCDSkeleton& skeleton) {
  std::lock_guard<std::mutex> g(lock);
  // The result is dropped because skeletons have no live count to lower.
  ReleaseUnused(skeletons, &skeleton, "releaseCCDSkeleton: skeleton still used by shapes");
}

NxU32 Sdk::getNbCCDSkeletons() const {
  std::lock_guard<std::mutex> g(lock);
  return NxU32(skeletons.size());
}

NxU32 Sdk::getInternalVersion(NxU32& apiRev, NxU32& descRev, NxU32& branchId) const {
  apiRev = 0;
  descRev = 0;
  branchId = 0;
  return NX_PHYSICS_SDK_VERSION;
}

}  // namespace physx_bullet

namespace physx_testing {
// Tells whether an SDK exists, not how many references it has.
int LiveSdkCount() { return gSdk ? 1 : 0; }
int LiveSceneCount() {
  Sdk* sdk = gSdk;
  return sdk ? int(sdk->getNbScenes()) : 0;
}
int LiveMeshCount() { return gLiveMeshes; }
btCollisionWorld* BulletWorldOf(NxScene& scene) {
  // Null for a scene of another implementation. The returned world still belongs to the scene.
  auto* own = dynamic_cast<Scene*>(&scene);
  return own ? own->world.get() : nullptr;
}
}  // namespace physx_testing
