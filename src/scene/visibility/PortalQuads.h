// The map portals as quads: every frame the deferred chain writes the
// enabled ordinary portals (not the light portals) into the portal-quad
// buffer, and with the console variable "portals" above 1 it shows the
// portals in view over the frame (2 through the geometry, 3 depth-tested).
#pragma once

#include <cstdint>

struct MapPortal;

// Vertices written into the portal-quad buffer this frame (six a portal).
extern uint32_t PortalQuadVertexCount;

// The six positions (two triangles: corners 0, 1, 2 and 0, 2, 3) of a portal.
void WritePortalQuad(const MapPortal& portal, float out[18]);
// True for a portal that takes a quad: neither disabled nor a light portal.
bool PortalTakesQuad(const MapPortal& portal);

// Rewrites the portal-quad buffer (MapPortalVertexBuffer) from the main
// map's portals; answers the vertex count. The buffer is locked only when a
// portal takes a quad, and never written past its size.
uint32_t FillPortalQuads();

// The portal display of the "portals" console variable: nothing at 1 or
// below; at 2 the enabled portals in view are drawn over everything, at 3
// depth-tested against the scene.
void DrawPortalDisplay();
