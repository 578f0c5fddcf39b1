// Drawing the persons of a frame from their model instances: the current
// model (a level-of-detail or composed multi-part model) gets the person's
// draw state (material, outline, fade, normal mapping by distance), is
// skinned with the instance's published skin matrices on the GPU or in
// software, drawn through the material passes together with its part
// models, and then the models hung on the person's bones are drawn.
// Drawing a person also refreshes its weapon muzzle point. Main thread only.
#pragma once

#include <cstdint>

struct PersonModelInstance;

// The frame's person pass; a non-zero skip draws no person.
void DrawPersons(int skip);
// Prepares the draw state of one person's model, draws it with its parts
// and updates the muzzle point.
void DrawPersonInstance(PersonModelInstance& instance);
// Skins and draws the prepared current model and the instance's part models.
void DrawPersonModelAndParts(PersonModelInstance& instance);

// The weapon muzzle point and direction of the person holding a firearm:
// the muzzle offset of the weapon's tool record, in the space of the held
// model's muzzle bone and placed as that model was last drawn (the
// placement already includes the person's position); the person's fallback
// point while the hand holds a model but no firearm.
struct ModelRecord;
void UpdateMuzzlePoint(PersonModelInstance& instance, const ModelRecord& m);

// The models attached to the bones of the instance's person (drawn after
// the person's model in the main view pass).
void DrawPersonAttachedModels(PersonModelInstance& instance);

// The fade overlay texture (a texture number, -1 none) a fading person
// wears as self-illumination.
extern int32_t PersonFadeTexture;
// Persons drawn by the last DrawPersons.
extern uint32_t PersonsDrawnCount;
