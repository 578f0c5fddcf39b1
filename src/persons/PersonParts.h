// Persons drawn from several part models (bodies, heads, limbs, gore pieces)
// on the skeleton of the person's model: composition gives every model of
// the group one shared bone palette (only the bones some part really uses)
// and refills each part's shader-skinning vertex buffer with indices into
// that palette, so the vertex shader skins all parts with one bone array.
//
// A part whose bone count differs from the composite's, or which names a
// bone the composite lacks, is reported (message box and log row) and left
// out of the group: its bone indices would not fit the composite's palette.
// Composition runs only when the candidate set names a part not composed
// yet. Main thread (it rewrites vertex buffers the frame draws).
#pragma once

struct PersonModelInstance;

// Composes the instance's PartCandidates into its current model's group;
// nothing when the instance has no parts or every candidate is composed.
void ComposePersonMultiMesh(PersonModelInstance& instance);
