// The level map's share of the device-object release and restore: the
// occlusion queries of the main map's lights and, per loaded map slot (main,
// then environment), the dynamic-light index buffer and the per-material
// index buffers. The level map slots fill these in.
#pragma once

// For every light of the main map with an occlusion query: drains an issued
// query, releases it and clears its pointer.
void ReleaseMapLightQueries();
// For each loaded map slot with a dynamic-light index buffer: releases it and
// every per-material index buffer.
void ReleaseMapSlotIndexBuffers();
// For each loaded map slot with nodes: makes the dynamic-light index buffer
// (CreateDynamicLightIndexBuffer) and every per-material index buffer of the
// recorded size (default usage, default pool, 32-bit indices where marked).
void CreateMapSlotIndexBuffers();
