// The aim angles of a person relative to its body (AimYaw, AimPitch), from
// its look point. Minimal home: the aim state of the persons is not built
// yet, so the angles are left as they are.
#pragma once

struct PersonRecord;

void UpdatePersonAim(PersonRecord& person);
