// The aim angles of a person relative to its body (AimYaw, AimPitch), from
// its look point, once a frame for a person that aims with its upper body.
#pragma once

struct PersonRecord;

void UpdatePersonAim(PersonRecord& person);
