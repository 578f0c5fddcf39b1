// Person control of the older person core: animation changes on the two
// layers, idle, timed animations, turning and walking towards points; the
// control functions by person index (waypoint moves, animation sets, AI
// switch, target acquisition, shot lines); group relations from
// "txt/group.txt", stance, probes and evasive moves; item slots; the hero
// persons of a level. Person indices are checked against the person count:
// an index out of range answers -1 (or false) and changes nothing.
#pragma once

#include <cstdint>

#include "persons/PersonSegmentHits.h"  // the persons on a segment, which the probes ask

struct PersonRecord;

// Animation offsets within a set of 128.
constexpr int kAnimWalk = 9, kAnimRun = 13, kAnimTurnUp = 33, kAnimTurnDown = 34;

// The person record of an index below the person count, or null.
PersonRecord* PersonAt(int32_t person);

// --- motion and animation control ---
bool SetPersonAnimation(int32_t person, int32_t animation, bool blend, float blendSpeed, int32_t copyMode,
                        int32_t ignored = 0, bool force = false);
bool SetPersonLayerAnimation(int32_t person, int32_t layer, int32_t animation, bool blend, float blendSpeed);
bool SetPersonAnimationIfPresent(int32_t person, int32_t animation, bool blend, float blendSpeed, int32_t copyMode);
void PlayPersonIdle(int32_t person);
bool PlayPersonTimedAnimation(int32_t person, int32_t animation, float blendSpeed);
void TurnPersonToPoint(int32_t person, const float to[3]);
void TurnPersonTowards(const float from[3], const float to[3], float outDirection[3], int32_t person);
void MovePersonToPoint(int32_t person, const float target[3], uint8_t mode, bool run, bool forceBoth);

// --- control by index ---
int32_t MovePersonToWaypoint(int32_t person, int32_t node, float value, uint8_t kind, float scale, float stall);
int32_t PersonMoveToWaypointDone(int32_t person, bool keepAnimation);
int32_t PersSetBase(int32_t person, int32_t set, uint8_t flag);
int32_t PersWaitAnyBase(int32_t person);
int32_t PersSetTraccer(int32_t person, bool on);
int32_t PersSetShootLight(int32_t person, bool on);
int32_t PersAiControl(int32_t person, bool on);
// The candidate is the person's TargetPerson (checked against the person
// count); -1, 0 or 1.
int32_t AcquireTarget(int32_t person);
// A clear line from the shooter point s to the target between its low and
// high points: the middle (2), upper (1) or lower (3) line, s receiving the
// chosen end point; 0 when all three are blocked. The counter keeps the side
// of the last clear line at the shooter's target.
int32_t FindClearShotLine(float s[3], const float low[3], const float high[3], int32_t target, int32_t shooter,
                          int32_t* flags, int32_t* counter);
void SwapPersonSlots(int32_t a, int32_t b);
// The free animation of behaviours on the person's model instance: true once
// started; false for an index out of range, a person without an instance or
// a duration that is negative or not finite (it would never end).
bool PlayPersonAnimationFree(int32_t person, int32_t animation, float duration);
// Whether the person's free animation still runs.
bool IsPersonAnimationFree(int32_t person);
// When the person's group is not 0, copies its AttitudeToPlayer to every
// other person of that group below the person count that is not the player.
void SharePersonGroupValue(int32_t person);

// --- relations, stance, probes, evasive moves ---
// Rows of "txt/group.txt" read into the 64 x 64 relation table (at most 64
// lines; a group outside 0..63 has no relation: 0).
extern int32_t GroupRelations[64][64];
void LoadGroupRelations(const char* name = "txt/group.txt");
int32_t GetGroupRelation(int32_t a, int32_t b);
void SetGroupRelation(int32_t a, int32_t b, int32_t value);
// True while the hero counts as neutral (a scripted camera, the neutral item).
extern bool HeroNeutral;
int32_t GetPersonStance(int32_t person);
float HeadingTowardsNearest(const float from[3], const float to[3], int32_t person);
// Blocked by the level (collision groups 151) or by a person other than the
// two excluded ones (SegmentHitsPersonBox, persons/PersonSegmentHits.h); a
// person sets bit 0 of *flags (when given).
bool SegmentBlockedForPerson(const float from[3], const float to[3], int32_t exclude1, int32_t exclude2,
                             int32_t* flags);
// A capsule at head height from half the person's radius out along d to
// dist: blocked by static or dynamic shapes (groups 155) or, unless the
// person's AI is off, by a person other than its target.
bool CapsuleBlockedForPerson(const float d[3], float dist, int32_t person, int32_t ignored, bool thin);
// Ground within the drop (400, or 1000 for a deep probe) 100 along d: the
// persons' floor probe from 50 above, on a body of the probe's own.
bool GroundBelowProbe(const float d[3], float ignored, int32_t person);
// Whether the person may move along d for dist: the way is free (capsule
// probe with "newtrace" on, segment probe at head height otherwise) and
// there is ground ahead. Never for an immobile person; always for group 30.
bool CanEvadeTowards(const float d[3], float dist, int32_t person);
bool TryPersonSideStep(int32_t person);
bool TryPersonSideStepOther(int32_t person);
bool TryPersonRollSide(int32_t person);
bool TryPersonRollOtherSide(int32_t person);
bool TryPersonStepBack(int32_t person);
bool TryPersonStepAside(int32_t person, bool bothLayers);
bool TryPersonLeapSide(int32_t person);
bool TryPersonLeapOtherSide(int32_t person);
bool TryPersonSideStepEitherWay(int32_t person);
// The game clock the evasive moves' cool-downs read (seconds).
float PersonClock();

// --- item slots ---
int32_t FindPersonItemSlot(int32_t person, int32_t tool);
// Held slots 0..22; other slot numbers change nothing.
void ClearPersonItemSlot(int32_t person, int32_t slot);
void DropPersonItem(int32_t person, int32_t slot);
// Takes the held model off the person's weapon bone.
void ClearPersonWeaponModel(int32_t person);

// --- hero persons ---
// Marks the level's hero persons (indices, -1 none): player flag, enabled,
// heading 1.46, not dying; the first becomes the main hero.
void MarkHeroPersons(const int32_t* persons, int count);

// --- sounds ---
// PlayPersonSound of the person's voice list numbered `list` (record order,
// persons/PersonSounds.h) with the two switches (skip when busy, mark as
// speech); nothing for a list number outside the person's lists.
void PlayPersonSound(int32_t list, int32_t person, int32_t skipWhenBusy, int32_t markSpeech);

// --- death impulse ---
// The person's death impulse: direction x strength as an impulse at the
// point (centimetres) on the body of its ragdoll nearest the point; nothing
// without a simulated ragdoll body or for values that are not finite.
void ApplyPersonImpulse(int32_t person, const float direction[3], float strength, const float point[3]);

// --- active tool list ---
// One slot of the hero's active tool list (timed items in use), 40 bytes as
// the saved game's slot header keeps it; the values are copied from the
// tool record and read by the per-frame update of the hero's active item.
struct ActiveToolSlot {
  uint8_t Used;
  uint8_t pad[3];
  int32_t ToolId;
  int32_t Spare;  // left as it is when a tool enters the slot
  float Value0;   // record offset 948 (unsigned) as float
  int32_t Value1;  // record offset 940
  int32_t Elapsed;
  float Meter;
  float Value2;  // record offset 960 (unsigned) as float
  float Value3;  // record offset 956 (unsigned) as float
  uint8_t Flags[4];  // record bytes 938, 944, 952 and 937
};
static_assert(sizeof(ActiveToolSlot) == 40, "an active tool slot is 40 bytes");
constexpr int kActiveToolSlots = 100;
extern ActiveToolSlot ActiveToolList[kActiveToolSlots];
// Enters the tool into the first free slot of the list, unless its record
// lacks the active-list flag, a used slot already holds it, or all 100 slots
// are used.
void AddToolToActiveList(int toolId);
// A new game: every slot's used flag cleared.
void ClearActiveToolList();
