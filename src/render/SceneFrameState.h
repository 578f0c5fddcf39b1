// Particle and projector services the scene file calls: the projectors'
// set-up after a record is read and the person emitter attachment.
// Stand-ins until the particles and projectors are built.
#pragma once

// Projector set-up steps after the record is read.
void SetupTextureProjector(int index);
void BuildTextureProjector(int index);
// Attaches the particle emitter named in a person's attachment slot.
void AttachPersonEmitter(int slotKind, const char* emitterName, int person);

