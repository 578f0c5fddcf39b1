// The ragdoll state bytes of each person slot: RagdollActive (0 animated,
// 1 switched to the ragdoll, 2 released into the simulation),
// RagdollAvailable (the ragdoll may be switched on), NoRagdoll (the person
// never switches to one) and Dying.
#pragma once

#include <cstdint>

int PersonRagdollActive(int person);
void SetPersonRagdollActive(int person, int state);
bool PersonRagdollAvailable(int person);
void SetPersonRagdollAvailable(int person, bool available);
bool PersonNoRagdoll(int person);
void SetPersonNoRagdoll(int person, bool never);
bool PersonDying(int person);
void SetPersonDying(int person, bool dying);
// Clears every byte of every slot (level start).
void ClearPersonRagdollStates();

inline void SetPersonRagdollActiveForTest(int person, int state) { SetPersonRagdollActive(person, state); }
