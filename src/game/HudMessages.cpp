/*
 * Times, draws and ends the on-screen text lines, and ties a dialog line to its voice and to the
 * music fade. ShowHudMessage, ShowLevelHelpText and StartDialogTrig fill the global line records
 * and stamp them with g_clock. UpdateHudMessages then draws whichever lines are live and clears
 * HudMessageLine.active or DialogPlaying once they are over. A dialog with a voice lasts as long
 * as that voice; without one it lasts SubtitleDisplayTime.
 */
#include "game/HudMessages.h"

#include <cstdio>

#include "LUA/LogMgr.h"
#include "LUA/SIElementPanel.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "game/ActionKeys.h"
#include "game/HeroBreathing.h"
#include "game/Interface.h"
#include "game/TextTables.h"
#include "persons/PersonTable.h"
#include "render/CameraState.h"
#include "render/Font.h"
#include "core/StepTime.h"
#include "render/ScreenDraw.h"
#include "sound/SoundDevice.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"

HudMessageLineRecord HudMessageLine;
DialogLineRecord DialogLine;
std::atomic<uint8_t> DialogPlaying{0};
int32_t DialogVoice = -1;
int32_t DialogOwnerTrigger = -1;
int32_t DialogSpeakerOverride = -1;
float SubtitleDisplayTime = 0.0f;

namespace {

constexpr float kSpeakingHeight = 170.0f;  // engine units above a person's feet
constexpr int kSkipKeySlot = 6;

// Game time: it restarts with each level and stands still while the game
// is held (the frame clock also counts the loading screen's wait, which
// would time a level's first lines out at once).
float GameSeconds() {
  const StepTime* t = GetStepTime();
  return t ? t->now : 0.0f;
}
// Start stamps and ages both come from this pointer, so changing it while a line is live would
// compare two different clocks.
float (*g_clock)() = GameSeconds;

// Copies at most capacity - 1 characters and a terminator; the count copied.
int32_t CopyLine(char16_t* to, const char16_t* from) {
  size_t n = 0;
  // A null source gives an empty line. The bound leaves room for the terminator: at most 1023
  // characters, then a zero at index 1023.
  if (from)
    for (; n + 1 < kHudLineCapacity && from[n]; ++n) to[n] = from[n];
  to[n] = 0;
  return int32_t(n);
}

// Indexes PersonTable unchecked, so the caller must have tested the range first, as
// StartDialogTrig does.
bool PersonCanSpeak(int32_t person) {
  const PersonRecord* p = PersonTable[person];
  return p && p->inUse && p->active && !p->dead;
}

// Leaves the voice alone: a caller with a live voice must stop and release it first. The fade here
// is the counterpart of the one StartDialogTrig begins for a line with text.
void EndDialog(const char* why) {
  ENGINE_LOG(2, "dialog line %d ended (%s) after %.1f s", int(DialogLine.entry), why, g_clock() - DialogLine.start);
  DialogPlaying = 0;
  DialogOwnerTrigger = -1;
  FireKeyBlocked = true;
  MusicFade.StartFade(1, 0.1f);
}

void PersonHead(int32_t person, float out[3]) {
  if (person >= 0 && person < kPersonTableSize && PersonTable[person]) {
    const PersonRecord* p = PersonTable[person];
    out[0] = p->position[0], out[1] = p->position[1] + kSpeakingHeight, out[2] = p->position[2];
  } else {
    // With no person to speak, the sound sits at the camera, at distance zero.
    out[0] = CameraState.eye[0], out[1] = CameraState.eye[1], out[2] = CameraState.eye[2];
  }
}

void UpdateDialog() {
  const float w = ScreenWidth, h = ScreenHeight;
  if (DrawDialogText && MainFont && DialogLine.length > 0) {
    const float top = h * 5.0f / 6.0f;
    // The shade has to lie under the text, but the line count is known only after drawing, so its
    // height uses the count stored by the previous draw.
    DrawScreenShade(0.0f, top, w, top + float(DialogLine.lineCount * MainFont->LineHeight()), 0x80000000u);
    float y = top;
    const int lines = MainFont->DrawTextWideInRect(0.0f, &y, 0xFFFFFFFFu, DialogLine.text, w,
                                                   float(MainFont->LineHeight()), 128, nullptr, kTextAlignLeft);
    DialogLine.lineCount = lines > 0 ? lines : 1;
  }
  const bool skip = IsActionKeyPressed(kSkipKeySlot);
  // While a voice exists it alone decides the end, and SubtitleDisplayTime is ignored.
  if (SoundEnabled && GetSoundVoice(DialogVoice)) {
    SoundVoice* voice = GetSoundVoice(DialogVoice);
    const bool playing = voice->Playing && (GetVoiceStatus(DialogVoice) & 1u);
    if (skip || !playing) {
      StopVoice(DialogVoice);
      voice->Released = 1;
      // Forgotten here so that the next StartDialogTrig does not stop a released voice again.
      DialogVoice = -1;
      EndDialog(skip ? "skipped" : "its voice ended");
      return;
    }
    // Recomputed each frame so the voice follows a walking speaker.
    float at[3];
    PersonHead(DialogLine.person, at);
    SetVoicePosition(DialogVoice, at);
    return;
  }
  if (skip)
    EndDialog("skipped");
  else if (g_clock() - DialogLine.start > SubtitleDisplayTime)
    EndDialog("its time ran out");
}

void DrawHudMessage() {
  if (Font* font = FontCache[0] ? FontCache[0] : MainFont) {
    const float w = ScreenWidth;
    // Left and right edges scale from a 1024-wide layout, while the top stays at 60 pixels: a
    // width of 2048 gives 824 to 1306.
    RECT rect{LONG(412.0f * w / 1024.0f), 60, LONG(653.0f * w / 1024.0f), 60 + font->LineHeight()};
    font->DrawTextWideCentered(0xFFFFFFFFu, HudMessageLine.text, 128, &rect);
  }
  // Tested after drawing and outside the font check, so a message also expires when no font is
  // loaded.
  if (HudMessageLine.duration < g_clock() - HudMessageLine.start) HudMessageLine.active = 0;
}

}  // namespace

float HudLineDuration(int32_t length, float perCharacter) {
  const float d = float(length) * perCharacter;
  // Results between 4 and 5 never occur: at 0.1 per character, 49 characters give 4.9 and become
  // 4, while 60 give 6.
  return d < 5.0f ? 4.0f : d;
}

float HudClock() { return g_clock(); }
void SetHudClockForTests(float (*clock)()) { g_clock = clock ? clock : GameSeconds; }

void ShowHudMessage(const char16_t* text) {
  // Cleared first, so a null or empty text takes down the message now showing.
  HudMessageLine.active = 0;
  HudMessageLine.length = CopyLine(HudMessageLine.text, text);
  if (HudMessageLine.length > 0) {
    HudMessageLine.active = 1;
    HudMessageLine.start = g_clock();
    HudMessageLine.duration = HudLineDuration(HudMessageLine.length, 0.1f);
  }
}

void ShowLevelHelpText(int32_t entry) {
  HudMessageLine.active = 0;
  HudMessageLine.helpEntry = entry;
  GetTextLine("txt/levels_help.txt", entry, HudMessageLine.text, kHudLineCapacity);
  // Counted from the buffer, which relies on GetTextLine leaving a terminated string there.
  HudMessageLine.length = 0;
  while (HudMessageLine.text[HudMessageLine.length]) ++HudMessageLine.length;
  if (HudMessageLine.length > 0) {
    HudMessageLine.active = 1;
    HudMessageLine.start = g_clock();
    HudMessageLine.duration = HudLineDuration(HudMessageLine.length, 0.05f);
  }
}

void StartDialogTrig(int32_t entry, int32_t person) {
  float at[3] = {CameraState.eye[0], CameraState.eye[1], CameraState.eye[2]};
  // The person counts only while no trigger owns the dialog; otherwise the line has no speaker and
  // is heard from the camera.
  if (DialogOwnerTrigger == -1 && person >= 0 && person < kPersonTableSize && PersonTable[person]) {
    // Leaves before any state changes, so a dialog already running goes on undisturbed.
    if (!PersonCanSpeak(person)) return;
    PersonHead(person, at);
  } else {
    person = -1;
  }
  DialogLine.person = person;
  DialogPlaying = 0;
  DialogLine.entry = entry;
  GetTextLine("txt/dialogs.txt", entry, DialogLine.text, kHudLineCapacity);
  DialogLine.length = 0;
  while (DialogLine.text[DialogLine.length]) ++DialogLine.length;
  DialogLine.start = g_clock();
  SubtitleDisplayTime = HudLineDuration(DialogLine.length, 0.05f);
  if (DialogLine.length > 0) {
    MusicFade.StartFade(0, 0.1f);
    DialogPlaying = 1;
  }
  ENGINE_LOG(2, "dialog line %d: %d characters, %.1f s without a voice", int(entry), int(DialogLine.length),
             SubtitleDisplayTime);
  if (!SoundEnabled) {
    DialogVoice = -1;
    return;
  }
  // Must come before DialogVoice is overwritten, or the old voice would play on with nothing left
  // to stop it.
  if (SoundVoice* previous = GetSoundVoice(DialogVoice)) {
    StopVoice(DialogVoice);
    previous->Released = 1;
  }
  char file[64];
  // Pads the entry to four digits: 37 gives "sounds/persons/dialogs/0037.wav".
  std::snprintf(file, sizeof file, "sounds/persons/dialogs/%4.4d.wav", int(entry));
  const D3DXVECTOR3 position(at[0], at[1], at[2]);
  DialogVoice = RegisterSound(file, 1000.0f, 5000.0f, 0, person >= 0 ? 1 : 0, &position, 0, 0, 0, 0, 0);
  SoundVoice* voice = GetSoundVoice(DialogVoice);
  // Without a voice file the dialog still runs on its text alone, timed by SubtitleDisplayTime.
  if (!voice) {
    DialogVoice = -1;
    return;
  }
  // A voice without a text still runs the dialog: the line ends with the
  // voice, so the dialog's owner is freed again.
  DialogPlaying = 1;
  voice->Playing = 1;
  SetVoicePosition(DialogVoice, at);
  const float zero[3] = {0, 0, 0};
  SetVoiceVelocity(DialogVoice, zero);
  // PlayVoice is given the squared distance to the camera: an offset of (3, 4, 0) passes 25.
  const float dx = at[0] - CameraState.eye[0], dy = at[1] - CameraState.eye[1], dz = at[2] - CameraState.eye[2];
  PlayVoice(DialogVoice, 0, true, dx * dx + dy * dy + dz * dz);
  ENGINE_LOG(2, "dialog line %d: its voice %s plays", int(entry), file);
}

int32_t GetDialogTriggerMode() { return DialogPlaying.load(); }

// Bypasses EndDialog, so no music fade starts and FireKeyBlocked stays as it was.
void ResetDialogTriggerMode() {
  DialogPlaying = 0;
  HudMessageLine.active = 0;
  HudMessageLine.length = 0;
  HudMessageLine.text[0] = 0;
  DialogLine.length = 0;
  DialogLine.text[0] = 0;
}

void UpdateHudMessages() {
  // With a menu open nothing is drawn and no line can expire.
  if (MenuState.load() != 0) return;
  HeroBreathing::Update();
  if (DialogPlaying) UpdateDialog();
  if (HudMessageLine.active) DrawHudMessage();
}
