#include "game/hud/HudMessages.h"

#include <climits>
#include <cstdio>
#include <mutex>

#include "base/log/LogMgr.h"
#include "core/ActionKeys.h"
#include "core/Config.h"
#include "core/LoopState.h"
#include "core/LuaBind.h"
#include "core/TextTables.h"
#include "device/CameraState.h"
#include "device/Font.h"
#include "device/FrameClock.h"
#include "device/RenderDevice.h"
#include "persons/PersonTable.h"
#include "platform/d3d9/d3d9.h"
#include "scripts/ScriptInterface.h"
#include "sound/SoundSources.h"
#include "sound/SoundStreams.h"
#include "sound/VoiceTable.h"

HudMessageLineRecord HudMessageLine;
DialogLineRecord DialogLine;
int32_t DialogOwner = -1;
int32_t DialogOwnerTrigger = -1;

namespace {

constexpr const char* kDialogTable = "txt/dialogs.txt";
constexpr const char* kLevelHelpTable = "txt/levels_help.txt";
constexpr int kSkipActionSlot = 6;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint8_t kTextAlphaRef = 128;
// The music fades out while a dialog starts and back in as it runs (per tick of 1/30 s).
constexpr float kMusicFadeSpeed = 0.1f;

// Guards both records: texts are set on the game step and drawn on the main thread.
std::mutex g_lock;

float WorldTime() { return static_cast<float>(SceneClock.load()); }

// Copies up to the terminator, at most capacity - 1 characters; the count copied.
int32_t CopyText(char16_t* out, const char16_t* text) {
  size_t n = 0;
  if (text)
    while (n + 1 < kHudTextCapacity && text[n] != 0) {
      out[n] = text[n];
      ++n;
    }
  out[n] = 0;
  return static_cast<int32_t>(n);
}

int32_t TextLength(const char16_t* text) {
  int32_t n = 0;
  while (n < static_cast<int32_t>(kHudTextCapacity) && text[n] != 0) ++n;
  return n;
}

// A person speaks while it is active, enabled and drawn, and neither dead
// nor left out of the level's triggers.
bool CanSpeak(const PersonRecord& p) {
  return p.active && p.sceneByte128 && p.sceneByte164 && !p.dead && !p.excluded;
}

// Where a person's voice comes from: its position raised to the top of its
// box (the head).
void SpeechPoint(const PersonRecord& p, float out[3]) {
  out[0] = p.position[0];
  out[1] = p.position[1] + p.Box[4];
  out[2] = p.position[2];
}

void CameraPoint(float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = CameraState.eye[k];
}

// Stops the dialog voice and marks it finished, so that registering the same
// file again takes this voice back.
void StopDialogVoice(int32_t voice) {
  SoundVoice* v = GetSoundVoice(voice);
  if (!v) return;
  StopVoice(voice);
  v->Playing = 0;
  v->Released = 1;
}

void EndDialog() {
  DialogLine.active = 0;
  DialogOwner = -1;
  blockFireKey(true);
  MusicFade.StartFade(1, kMusicFadeSpeed);
}

void DrawDialogBand(IDirect3DDevice9* d, float width, float top, float bottom) {
  struct BandVertex {
    float x, y, z, rhw;
    DWORD colour;
  };
  const DWORD shade = 0x80000000u;
  const BandVertex band[4] = {{0.0f, top, 0.0f, 1.0f, shade},
                              {width, top, 0.0f, 1.0f, shade},
                              {width, bottom, 0.0f, 1.0f, shade},
                              {0.0f, bottom, 0.0f, 1.0f, shade}};
  d->SetTexture(0, nullptr);
  d->SetVertexShader(nullptr);
  d->SetPixelShader(nullptr);
  d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, band, sizeof(BandVertex));
  d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// The band at the bottom fifth and the subtitle laid out across the screen;
// the band follows the line count of the frame before.
void DrawSubtitle() {
  IDirect3DDevice9* d = RenderDevice.device;
  Font* font = MainFont;
  if (!d || !font) return;
  const int32_t W = static_cast<int32_t>(ScreenWidth), H = static_cast<int32_t>(ScreenHeight);
  const float top = static_cast<float>(H * 5 / 6);
  const float lineHeight = static_cast<float>(font->LineHeight());
  DrawDialogBand(d, static_cast<float>(W), top, top + static_cast<float>(DialogLine.lineCount) * lineHeight);
  float y = top;
  DialogLine.lineCount = font->DrawTextWideInRect(0.0f, &y, kWhite, DialogLine.text, static_cast<float>(W),
                                                  lineHeight, kTextAlphaRef, nullptr, kTextAlignLeft);
}

// The dialog's frame: the subtitle, then its end by voice, skip key or time.
// A voice without a text (never shown) ends the same way when it stops.
void UpdateDialog() {
  DialogLineRecord& line = DialogLine;
  if (line.active && DrawDialogText) DrawSubtitle();
  const bool skip = IsActionKeyPressed(kSkipActionSlot);
  if (SoundSystemOn() && GetSoundVoice(line.voice)) {
    const bool ended = skip || !IsVoicePlaying(line.voice);
    if (ended) {
      StopDialogVoice(line.voice);
      line.active = 0;
      DialogOwner = -1;
      blockFireKey(true);
    } else {
      const PersonRecord* p = line.person >= 0 ? GetPersonRecord(line.person) : nullptr;
      float at[3];
      if (p)
        SpeechPoint(*p, at);
      else
        CameraPoint(at);
      SetVoicePosition(line.voice, at);
    }
    MusicFade.StartFade(1, kMusicFadeSpeed);
    if (ended) line.voice = -1;
    return;
  }
  line.voice = -1;
  if (!line.active) return;
  if (skip || WorldTime() - line.start > line.duration) EndDialog();
}

// The message line with the first font of the table, centred at the top.
void DrawHudMessage() {
  HudMessageLineRecord& line = HudMessageLine;
  if (Font* font = FontCache[0]; font && RenderDevice.device) {
    const int32_t W = static_cast<int32_t>(ScreenWidth);
    const RECT r{static_cast<LONG>(412 * W / 1024), 60, static_cast<LONG>(653 * W / 1024),
                 60 + static_cast<LONG>(font->LineHeight())};
    font->DrawTextWideCentered(kWhite, line.text, kTextAlphaRef, &r);
  }
  if (line.duration < WorldTime() - line.start) line.active = 0;
}

}  // namespace

float HudTextDuration(int32_t length, float perCharacter) {
  const float seconds = static_cast<float>(length) * perCharacter;
  return seconds < 5.0f ? 4.0f : seconds;
}

void ShowHudMessage(const char16_t* text) {
  std::lock_guard<std::mutex> lock(g_lock);
  HudMessageLineRecord& line = HudMessageLine;
  line.active = 0;
  line.length = CopyText(line.text, text);
  if (line.length <= 0) return;
  line.start = WorldTime();
  line.duration = HudTextDuration(line.length, 0.1f);
  line.active = 1;
}

void ShowLevelHelp(int32_t entry) {
  std::lock_guard<std::mutex> lock(g_lock);
  HudMessageLineRecord& line = HudMessageLine;
  line.active = 0;
  line.helpEntry = entry;
  GetTextLine(kLevelHelpTable, entry, line.text, kHudTextCapacity);
  line.length = TextLength(line.text);
  if (line.length <= 0) return;
  line.start = WorldTime();
  line.duration = HudTextDuration(line.length, 0.05f);
  line.active = 1;
}

void StartDialogTrig(int32_t entry, int32_t person) {
  std::lock_guard<std::mutex> lock(g_lock);
  float at[3];
  const PersonRecord* speaker =
      DialogOwner == -1 && person >= 0 && person < GetPersonCount() ? GetPersonRecord(person) : nullptr;
  if (speaker) {
    if (!CanSpeak(*speaker)) return;
    SpeechPoint(*speaker, at);
  } else {
    CameraPoint(at);
    person = -1;
  }
  DialogLineRecord& line = DialogLine;
  line.person = person;
  line.active = 0;
  line.entry = entry;
  GetTextLine(kDialogTable, entry, line.text, kHudTextCapacity);
  line.length = TextLength(line.text);
  if (line.length > 0) {
    MusicFade.StartFade(0, kMusicFadeSpeed);
    line.start = WorldTime();
    line.duration = HudTextDuration(line.length, 0.05f);
    line.active = 1;
  }
  if (!SoundSystemOn()) {
    line.voice = -1;
    return;
  }
  StopDialogVoice(line.voice);
  char name[64];
  std::snprintf(name, sizeof name, "sounds/persons/dialogs/%4.4d.wav", entry);
  const D3DXVECTOR3 position(at[0], at[1], at[2]);
  line.voice = RegisterSound(name, 1000.0f, 5000.0f, 0, person != -1 ? 1 : 0, &position, 0, 0, 0, 0, 0);
  SoundVoice* v = GetSoundVoice(line.voice);
  if (!v) {
    line.voice = -1;
    return;
  }
  v->Playing = 1;
  const float still[3] = {0.0f, 0.0f, 0.0f};
  SetVoicePosition(line.voice, at);
  SetVoiceVelocity(line.voice, still);
  float distanceSquared = 0.0f;
  for (int k = 0; k < 3; ++k) distanceSquared += (at[k] - CameraState.eye[k]) * (at[k] - CameraState.eye[k]);
  PlayVoice(line.voice, 0, true, distanceSquared);
}

void EndDialogOfTrigger(int32_t trigger) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (DialogOwnerTrigger != trigger) return;
  MusicFade.StartFade(1, kMusicFadeSpeed);
  DialogLine.active = 0;
  StopDialogVoice(DialogLine.voice);
  DialogLine.voice = -1;
}

int32_t GetDialogTriggerMode() { return DialogLine.active.load(); }

void UpdateHudMessages() {
  if (MenuState.load() != 0) return;
  std::lock_guard<std::mutex> lock(g_lock);
  if (DialogLine.active || DialogLine.voice != -1) UpdateDialog();
  if (HudMessageLine.active) DrawHudMessage();
}

void ResetHudMessages() {
  std::lock_guard<std::mutex> lock(g_lock);
  HudMessageLine.active = 0;
  DialogLine.active = 0;
  // The voice table is emptied with the level: the old index means nothing.
  DialogLine.voice = -1;
  DialogLine.lineCount = 0;
}

namespace {

// Entries are numbered from 0; a script's number past the signed range is refused.
void StartDialogTrigEntry(uint32_t entry, uint32_t person) {
  if (entry > static_cast<uint32_t>(INT32_MAX)) {
    ENGINE_LOG(3, "StartDialogTrig: dialog entry %u is out of range", entry);
    return;
  }
  StartDialogTrig(static_cast<int32_t>(entry), static_cast<int32_t>(person));
}

}  // namespace

void RegisterHudMessageFunctions(lua_State* L) {
  lb::Def<&StartDialogTrigEntry>(L, "StartDialogTrig");
  lb::Def<&GetDialogTriggerMode>(L, "GetDialogTriggerMode");
}
