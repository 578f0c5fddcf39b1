// The scene's objects: static meshes, dynamic objects, portals, mirrors and
// level geometry, whose triangles go into the scene triangle list in engine
// coordinates with their material slots and PolygonFlags.
#include "editor/import/AseScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "editor/import/AseReader.h"
#include "editor/lightmaps/LightmapGeometry.h"

namespace mapc {

namespace ase {

// Wraps the node matrix M in fixed turns and axis flips, two factors before it and two after. The
// order of the products matters, as matrix products don't commute. Placed models go through this;
// level geometry and portals use M directly.
Mat4 AseReader::WorldMatrix(const Mat4& M) {
  const float pi = 3.14159265358979f;
  Mat4 rz = Mat4::Identity();
  // At pi this is a half turn: apart from rounding, the first two diagonal entries are -1 and the
  // sines are 0.
  rz.m[0][0] = std::cos(pi);
  rz.m[0][1] = std::sin(pi);
  rz.m[1][0] = -std::sin(pi);
  rz.m[1][1] = std::cos(pi);
  Mat4 F{};
  F.m[0][0] = -1;
  F.m[1][2] = 1;
  F.m[2][1] = -1;
  F.m[3][3] = 1;
  Mat4 rx = Mat4::Identity();
  // A quarter turn backwards: m[1][2] becomes -1 and m[2][1] becomes 1.
  const float a = -pi / 2;
  rx.m[1][1] = std::cos(a);
  rx.m[1][2] = std::sin(a);
  rx.m[2][1] = -std::sin(a);
  rx.m[2][2] = std::cos(a);
  Mat4 Q = Mat4::Identity();
  Q.m[0][0] = -1;
  return Mul(Mul(Mul(Mul(rz, F), M), rx), Q);
}

std::string AseReader::ModelPath(const char* name) {
  std::string n = name;
  size_t dot = n.find('.');
  // Keeps the dot and three characters: static_box.mdl" gives models\static_box.mdl.
  if (dot != std::string::npos && n.size() > dot + 4) n.resize(dot + 4);
  // A quote that was kept (a name without extension) goes too.
  while (!n.empty() && n.back() == '"') n.pop_back();
  return "models\\" + n;
}

// Adds one instance to the given list, or nothing when the object has no position track or its
// name is too long. The callers ignore the result and go on to the next object.
bool AseReader::ReadPlacedModel(const char* name, std::vector<MapModelInstance>& into, const char* missing) {
  char c;
  if (!UntilInObject([&] { return Match(r.line, " *CONTROL_POS_TRACK %c", 1, &c); }, missing, name))
    return false;
  MapModelInstance model;
  model.path = ModelPath(name);
  // 292 counts the terminating zero: 7 characters for "models\" and 284 for the name make 291.
  if (model.path.size() >= 292) {
    log.Warning("model name %s is too long (at most 284 characters): object skipped", name);
    return false;
  }
  Mat4 W = WorldMatrix(ReadTransform());
  // Copies the matrix row by row: element 7 is m[1][3].
  for (int i = 0; i < 16; ++i) model.world[i] = W.m[i / 4][i % 4];
  into.push_back(model);
  return true;
}

// A first pass counts the objects, a second reads them. Each goes through name, counts, vertices,
// faces, texture coordinates, normals and transform, in the order of the file, and ends as a
// placed model, a portal or mirror, or triangles from AddTriangles. A faulty object is skipped
// with a warning and the loop goes on. Materials must have been read before, because the faces
// look up their slots here.
bool AseReader::ReadObjects(const StatusText& status) {
  r.Rewind();
  uint32_t geomCount = 0;
  char c;
  while (r.Next())
    if (Match(r.line, "*GEOMOBJECT %c", 1, &c)) geomCount++;
  r.Rewind();
  uint32_t read = 0;
  std::vector<std::array<float, 3>> vertices;
  std::vector<uint8_t> vertexOk;
  std::vector<std::array<int, 3>> faces, tfaces;
  std::vector<uint8_t> faceOk;
  std::vector<std::array<float, 2>> tverts;
  for (uint32_t k = 0; k < geomCount; ++k) {
    if (!Until([&] { return Match(r.line, "*GEOMOBJECT %c", 1, &c); })) break;
    read++;
    char token[kAseLineLength] = {};
    r.Next();
    if (!Match(r.line, " *NODE_NAME %1023s", 1, token)) {
      log.Warning("object at line %u has no name line: skipped", r.LineNumber());
      // Hands the line back, since it may already be the header of the next object, which the
      // search would otherwise miss.
      r.PushBack();
      continue;
    }
    const char* name = AfterQuote(token);
    if (status) {
      char text[300];
      std::snprintf(text, sizeof text, "Find Objects\n%.200s", name);
      status(text);
    }
    uint32_t flags = ObjectNameFlags(name);
    if (settings.BuildAmbientOcclusion && settings.QuickCalc) flags |= PolygonFlags::SmallestLightmap;
    const bool lightPortal = Prefix(name, "light_portal");
    // "light_portal" does not begin with "portal", so it needs its own test to count as a portal
    // too.
    const bool portal = Prefix(name, "portal") || lightPortal;
    const bool mirror = Prefix(name, "mirror");
    if (Prefix(name, "static")) {
      ReadPlacedModel(name, scene.staticMeshes, "Error, anim matrix:");
      continue;
    }
    if (Prefix(name, "dynamic")) {
      ReadPlacedModel(name, scene.dynamicObjects, "Error, no anim matrix:");
      continue;
    }
    if (!UntilInObject([&] { return Match(r.line, " *MESH %c", 1, &c); }, "Error, no mesh info:", name)) continue;
    // One line between the mesh header and the vertex count is passed over.
    r.Next();
    int nv = -1, nf = -1;
    r.Next();
    bool countsOk = Match(r.line, " *MESH_NUMVERTEX %d", 1, &nv);
    r.Next();
    countsOk = countsOk && Match(r.line, " *MESH_NUMFACES %d", 1, &nf);
    // Checked before the arrays are sized from these counts. Both start at -1, so a count that was
    // never read is refused as well.
    if (!countsOk || nv < 0 || nf < 0 || uint32_t(nv) > kMaxObjectVertices || uint32_t(nf) > kMaxObjectFaces) {
      log.Warning("object %s: vertex and face counts missing or out of range (%d, %d; at most %u and %u): "
                  "object skipped", name, nv, nf, kMaxObjectVertices, kMaxObjectFaces);
      continue;
    }
    r.Next();
    log.Printf("object %u %s\n numverts %d \n numfaces %d \n", k, token, nv, nf);
    vertices.assign(size_t(nv), {0, 0, 0});
    vertexOk.assign(size_t(nv), 0);
    uint32_t badRows = 0;
    // A vertex is numbered by its row, not by the index written in it. An unreadable row keeps its
    // place and is marked, so the later numbers don't shift and just the faces that use it are
    // dropped.
    for (int i = 0; i < nv; ++i) {
      r.Next();
      int index;
      float v[3];
      if (Match(r.line, "%d%f%f%f", 4, &index, &v[0], &v[1], &v[2]) && Finite3(v)) {
        vertices[i] = {v[0], v[1], v[2]};
        vertexOk[i] = 1;
      } else {
        badRows++;
      }
    }
    if (badRows)
      log.Warning("object %s: %u vertex rows unreadable or out of range (before line %u)", name, badRows,
                  r.LineNumber());
    r.Skip(2);
    faces.assign(size_t(nf), {0, 0, 0});
    faceOk.assign(size_t(nf), 0);
    std::vector<uint16_t> faceMaterial(size_t(nf), 0);
    std::vector<uint32_t> faceFlags(size_t(nf), flags);
    uint32_t badFaces = 0, noMaterial = 0, bigNumbers = 0;
    for (int i = 0; i < nf; ++i) {
      r.Next();
      int index, a, b, cc, mat, sub;
      if (!Match(r.line, "%d%d%d%d%d%d", 6, &index, &a, &b, &cc, &mat, &sub)) {
        badFaces++;
        continue;
      }
      // The range tests come first, because vertexOk is indexed with the same numbers.
      if (a < 0 || b < 0 || cc < 0 || a >= nv || b >= nv || cc >= nv || !vertexOk[a] || !vertexOk[b] ||
          !vertexOk[cc]) {
        badFaces++;
        continue;
      }
      faces[i] = {a, b, cc};
      faceOk[i] = 1;
      // A face without a submaterial number uses entry 0, where ReadMaterials stores a material
      // that has no submaterials.
      if (sub == -1) sub = 0;
      int slot = -1;
      // Keeps numbers outside the table away from MapEntry. Material -1 is allowed and simply
      // means that the face has none.
      if (mat > 255 || sub > 255 || mat < -1 || sub < 0) {
        bigNumbers++;
      } else if (mat >= 0) {
        slot = scene.MapEntry(mat, sub);
      }
      if (slot < 0) {
        // A face without a slot is still kept, with material number 0 and the flags of the object
        // alone.
        faceMaterial[i] = 0;
        faceFlags[i] = flags;
        noMaterial++;
      } else {
        MaterialSlot& s = scene.slots[size_t(slot)];
        s.used = 1;
        faceMaterial[i] = uint16_t(slot);
        // Combines the flags of the material with those of the object name.
        faceFlags[i] = s.flags | flags;
      }
    }
    if (badFaces)
      log.Warning("object %s: %u face rows unreadable or with vertex indices outside 0..%d: faces skipped", name,
                  badFaces, nv - 1);
    if (bigNumbers) log.Warning("Material number > 255: object %s, %u faces", name, bigNumbers);
    if (noMaterial && !portal && !mirror) log.Warning("No Material %s", token);

    // Texture coordinates.
    r.Next();
    int ntv = 0;
    r.Next();
    if (!Match(r.line, " *MESH_NUMTVERTEX %d", 1, &ntv)) ntv = 0;
    r.Next();
    log.Printf("nutverts %d \n", ntv);
    tfaces.assign(size_t(nf), {0, 0, 0});
    if (ntv < 0 || uint32_t(ntv) > kMaxObjectVertices) {
      log.Warning("object %s: texture vertex count %d out of range: no texture coordinates", name, ntv);
      ntv = 0;
    }
    if (ntv > 0) {
      // The vector is shared by all objects, so it is refilled here; rows that can't be read stay
      // at (0, 0).
      tverts.assign(size_t(ntv), {0, 0});
      for (int i = 0; i < ntv; ++i) {
        r.Next();
        int index;
        float u, v;
        // Flips the vertical coordinate: 0.25 becomes 0.75.
        if (Match(r.line, "%d%f%f", 3, &index, &u, &v) && std::isfinite(u) && std::isfinite(v))
          tverts[i] = {u, 1.0f - v};
      }
      r.Next();
      int ntf = 0;
      r.Next();
      if (!Match(r.line, " *MESH_NUMTVFACES %d", 1, &ntf)) ntf = 0;
      r.Next();
      log.Printf("numtfaces %d \n", ntf);
      if (ntf < 0 || uint32_t(ntf) > kMaxObjectFaces) {
        log.Warning("object %s: texture face count %d out of range", name, ntf);
        ntf = 0;
      }
      uint32_t badT = 0;
      for (int i = 0; i < ntf; ++i) {
        r.Next();
        int index, a, b, cc;
        if (!Match(r.line, "%d%d%d%d", 4, &index, &a, &b, &cc) || a < 0 || b < 0 || cc < 0 || a >= ntv ||
            b >= ntv || cc >= ntv) {
          badT++;
          continue;
        }
        // Rows beyond the face count are read but not stored. A face without a usable row keeps
        // texture vertex 0 for its three corners.
        if (i < nf) tfaces[i] = {a, b, cc};
      }
      if (badT) log.Warning("object %s: %u texture faces unreadable or out of range", name, badT);
      r.Skip(2);
    } else {
      // One dummy coordinate, so that index 0, which the faces hold by default, stays valid in
      // AddTriangles.
      tverts.assign(1, {0, 0});
      if (!portal && !mirror) log.Warning("No Texture coords %s", token);
    }

    // Normals.
    float n[4];
    int f = 0;
    // A face whose normal is missing or unreadable points straight up; missing vertex normals stay
    // zero.
    std::vector<std::array<float, 3>> faceNormals(size_t(nf), {0, 1, 0});
    std::vector<std::array<std::array<float, 3>, 3>> vertexNormals(static_cast<size_t>(nf));
    if (!UntilInObject([&] { return Match(r.line, " *MESH_FACENORMAL %d%f%f%f", 4, &f, &n[0], &n[1], &n[2]); },
                       "Error, No normals:", name))
      continue;
    for (int i = 0; i < nf; ++i) {
      // The search above has already stopped on the first face normal, so the first round must not
      // read on.
      if (i > 0) r.Next();
      int fn = -1;
      if (!Match(r.line, " *MESH_FACENORMAL %d%f%f%f", 4, &fn, &n[0], &n[1], &n[2])) continue;
      r.Next();
      // The face number in the file decides where the normals go. When it is out of range the
      // three corner rows are still read, to keep the reader in step.
      const bool inRange = fn >= 0 && fn < nf;
      for (int j = 0; j < 3; ++j) {
        int index;
        float vn[3];
        if (Match(r.line, "%d%f%f%f", 4, &index, &vn[0], &vn[1], &vn[2]) && inRange && Finite3(vn))
          vertexNormals[fn][j] = {vn[0], vn[1], vn[2]};
        // After the third corner the reader stays put, as the next round of the outer loop moves
        // it on.
        if (j < 2) r.Next();
      }
      if (inRange && Finite3(n)) faceNormals[fn] = {n[0], n[1], n[2]};
    }
    if (!UntilInObject([&] { return Match(r.line, " *CONTROL_POS_TRACK %c", 1, &c); }, "Error, No anim matrix:",
                       name))
      continue;
    const Mat4 M = ReadTransform();

    // Portals and mirrors go into their own tables and add no triangles to the level.
    if (portal || mirror) {
      ReadPortal(name, M, faces, faceOk, vertices, portal ? &scene.portals : &scene.mirrors, lightPortal,
                 mirror && !portal);
      continue;
    }
    // Each vertex is transformed once here and then shared by the faces that use it.
    std::vector<std::array<float, 3>> world(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) TransformPoint(M, vertices[i].data(), world[i].data());
    AddTriangles(token, world, faces, faceOk, tfaces, tverts, faceNormals, vertexNormals, faceMaterial,
                 faceFlags, M);
  }
  // Counts each object that was reached, including the ones skipped afterwards.
  scene.objectCount = read;
  // Level box.
  float mn[3] = {1e7f, 1e7f, 1e7f}, mx[3] = {-1e7f, -1e7f, -1e7f};
  for (const SceneTriangle& t : scene.triangles)
    for (int c3 = 0; c3 < 3; ++c3)
      for (int i = 0; i < 3; ++i) {
        mn[i] = std::min(mn[i], t.p[c3][i]);
        mx[i] = std::max(mx[i], t.p[c3][i]);
      }
  log.Printf("MinX:%f \n", mn[0]);
  log.Printf("MinY:%f \n", mn[1]);
  log.Printf("MinZ:%f \n", mn[2]);
  log.Printf("MaxX:%f \n", mx[0]);
  log.Printf("MaxY:%f \n", mx[1]);
  log.Printf("MaxZ:%f \n", mx[2]);
  // Leaves a margin of 100 units on each side: 0..500 becomes -100..600. With no triangles the
  // start values remain and the minimum lies above the maximum.
  for (int i = 0; i < 3; ++i) {
    scene.boxMin[i] = mn[i] - 100.0f;
    scene.boxMax[i] = mx[i] + 100.0f;
  }
  return true;
}

void AseReader::ReadPortal(const char* name, const Mat4& M, const std::vector<std::array<int, 3>>& faces,
                          const std::vector<uint8_t>& faceOk, const std::vector<std::array<float, 3>>& vertices,
                          std::vector<MapPortal>* table, bool lightPortal, bool isMirror) {
  // Both faces must be usable, since the four corners are built from them; further faces are
  // ignored.
  if (faces.size() < 2 || !faceOk[0] || !faceOk[1]) {
    log.Warning("portal or mirror %s needs two readable faces: skipped", name);
    return;
  }
  const auto& A = faces[0];
  const auto& B = faces[1];
  auto inB = [&](int v) { return v == B[0] || v == B[1] || v == B[2]; };
  int order[4] = {-1, -1, -1, -1};
  int s = -1;
  // Finds the corner of the second face that the first one lacks. If the faces have the same
  // corners, s stays -1 and the object is skipped.
  for (int v : B)
    if (v != A[0] && v != A[1] && v != A[2]) s = v;
  // The extra corner goes between the two ends of the shared edge, which makes the four corners
  // run round the outline. Faces (0, 1, 2) and (2, 3, 0) share the edge 2-0, so the order becomes
  // 3, 0, 1, 2.
  if (s >= 0 && inB(A[0]) && inB(A[1])) {
    order[0] = A[0]; order[1] = s; order[2] = A[1]; order[3] = A[2];
  } else if (s >= 0 && inB(A[1]) && inB(A[2])) {
    order[0] = A[0]; order[1] = A[1]; order[2] = s; order[3] = A[2];
  } else if (s >= 0 && inB(A[2]) && inB(A[0])) {
    order[0] = s; order[1] = A[0]; order[2] = A[1]; order[3] = A[2];
  } else {
    log.Warning("portal or mirror %s: its first two faces share no edge: skipped", name);
    return;
  }
  MapPortal e;
  for (int i = 0; i < 4; ++i) TransformPoint(M, vertices[size_t(order[i])].data(), e.corners[i]);
  // Only a light portal gets kind 1. Mirrors and plain portals both have 0 and are told apart by
  // their table.
  e.kind = isMirror ? 0 : (lightPortal ? 1 : 0);
  table->push_back(e);
}

void AseReader::AddTriangles(const char* token, const std::vector<std::array<float, 3>>& world,
                            const std::vector<std::array<int, 3>>& faces, const std::vector<uint8_t>& faceOk,
                            const std::vector<std::array<int, 3>>& tfaces,
                            const std::vector<std::array<float, 2>>& tverts,
                            const std::vector<std::array<float, 3>>& faceNormals,
                            const std::vector<std::array<std::array<float, 3>, 3>>& vertexNormals,
                            const std::vector<uint16_t>& faceMaterial, const std::vector<uint32_t>& faceFlags,
                            const Mat4& M) {
  const size_t nf = faces.size();
  // Marks where this object's triangles begin, so the search for doubles below leaves earlier
  // objects alone.
  const size_t first = scene.triangles.size();
  std::vector<uint8_t> degenerate(nf, 0);
  for (size_t i = 0; i < nf; ++i) {
    if (!faceOk[i]) continue;
    if (scene.triangles.size() >= kMaxSceneTriangles) {
      log.Warning("the scene has more than %u triangles: the rest of %s and later objects are left out",
                  kMaxSceneTriangles, token);
      // Leaves the loop but not the method, so that the triangles already added are still checked
      // for doubles.
      break;
    }
    SceneTriangle t;
    for (int c3 = 0; c3 < 3; ++c3) {
      std::memcpy(t.p[c3], world[size_t(faces[i][c3])].data(), 12);
      const auto& tv = tverts[size_t(tfaces[i][c3])];
      t.uv[c3][0] = tv[0];
      t.uv[c3][1] = tv[1];
      TransformDirection(M, vertexNormals[i][c3].data(), t.vertexNormals[c3]);
    }
    TransformDirection(M, faceNormals[i].data(), t.normal);
    t.material = faceMaterial[i];
    t.flags = faceFlags[i];
    float e1[3], e2[3], nn[3];
    for (int j = 0; j < 3; ++j) {
      e1[j] = t.p[1][j] - t.p[2][j];
      e2[j] = t.p[0][j] - t.p[2][j];
    }
    // The cross product of two edges is zero when the corners lie on one line or coincide. The
    // test is exact, so a very thin triangle passes. A triangle that fails stays in the list,
    // marked as not valid.
    Cross3(e1, e2, nn);
    if (nn[0] == 0 && nn[1] == 0 && nn[2] == 0) {
      t.valid = 0;
      log.Warning("Полигон линия %s", token);
    }
    scene.triangles.push_back(t);
  }
  // Doubled triangles: a triangle whose corners a later triangle of the
  // object repeats (in any order) is dropped, once per repeat.
  std::map<std::array<float, 9>, std::vector<size_t>> byCorners;
  for (size_t i = first; i < scene.triangles.size(); ++i) {
    const SceneTriangle& t = scene.triangles[i];
    if (!t.valid) continue;
    std::array<std::array<float, 3>, 3> cs;
    for (int c3 = 0; c3 < 3; ++c3) cs[c3] = {t.p[c3][0], t.p[c3][1], t.p[c3][2]};
    // Sorting the corners makes the key independent of their order, so two triangles facing
    // opposite ways also count as doubles. The coordinates must be exactly equal.
    std::sort(cs.begin(), cs.end());
    std::array<float, 9> key;
    for (int c3 = 0; c3 < 3; ++c3)
      for (int j = 0; j < 3; ++j) key[size_t(c3 * 3 + j)] = cs[size_t(c3)][size_t(j)];
    byCorners[key].push_back(i);
  }
  for (auto& entry : byCorners) {
    const auto& list = entry.second;
    // The indices were added in rising order, so the last copy is the one that stays valid. A
    // warning is written per pair: three copies give 2 + 1 = 3.
    for (size_t a = 0; a + 1 < list.size(); ++a) {
      scene.triangles[list[a]].valid = 0;
      for (size_t b = a + 1; b < list.size(); ++b)
        log.Warning("Сдвоенный полигон %s", token);
    }
  }
}

}  // namespace ase

using namespace ase;

// Goes through the whole table and keeps the value of the last matching row, so a longer prefix
// must stand below the shorter one it begins with. "low_phong_no_shadow_wall" matches three rows
// and takes the third. A name without a known prefix gives 0.
uint32_t ObjectNameFlags(const char* name) {
  using namespace PolygonFlags;
  static const struct {
    const char* prefix;
    uint32_t value;
  } kPrefixes[] = {
      {"nolight_", SelfIllumOnly},
      {"low_", HalfLightmap},
      {"low_phong_", SmoothNormals | HalfLightmap},
      {"low_phong_no_shadow_", SmoothNormals | CastsNoShadow | HalfLightmap},
      {"low_no_shadow_", CastsNoShadow | HalfLightmap},
      {"hi_", SmoothNormals | QuadrupleLightmap},
      {"2x2_", SmallestLightmap},
      {"verylow_", EighthLightmap},
      {"verylow_phong_", EighthLightmap | SmoothNormals},
      {"terrain", SmoothNormals | Terrain},
      {"terrain_low_", SmoothNormals | Terrain | HalfLightmap},
      {"phong_", SmoothNormals},
      {"no_shadow", CastsNoShadow},
      {"no_cast_shadow", ReceivesNoShadows},
      {"no_cast_no_shadow", CastsNoShadow | ReceivesNoShadows},
      {"nocollide_", NoCollide},
      {"no_collide_", NoCollideGeometry},
      {"2x2_no_collide_", NoCollideGeometry | QuadrupleLightmap},
      {"phong_no_collide_", NoCollideGeometry | SmoothNormals},
      {"hi_no_collide_", NoCollideGeometry | SmoothNormals | QuadrupleLightmap},
      {"verylow_no_collide_", NoCollideGeometry | EighthLightmap},
  };
  uint32_t flags = 0;
  for (const auto& p : kPrefixes)
    if (Prefix(name, p.prefix)) flags = p.value;
  return flags;
}

}  // namespace mapc
