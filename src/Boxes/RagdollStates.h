// The ragdoll state of each person: 0 none, 2 while the ragdoll drives the
// pose. The ragdoll control is not built yet: every person is 0 unless a
// test sets it.
#pragma once

int PersonRagdollActive(int person);
void SetPersonRagdollActiveForTest(int person, int state);
