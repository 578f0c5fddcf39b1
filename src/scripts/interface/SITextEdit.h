// A one-line text input on the static text: a click starts keyboard input,
// typed characters are appended, Backspace removes the last one, Enter ends
// input; a blinking caret shows while input is active. The text can be
// limited to a length and the edit can have a background image.
#pragma once

#include <string>

#include "scripts/interface/SIStaticText.h"

class SITextEdit : public SIStaticText {
 public:
  explicit SITextEdit(const std::string& name);
  SITextEdit();
  void SetVisible(bool on) override;
  void SetRect(float x1, float y1, float x2, float y2) override;
  void Draw(float dt) override;
  void LoadFromXml(const std::string& path, bool suffixChildNames) override;

  void BeginInput();
  std::string TakeTypedText();
  void SetDisplayText(const std::u16string& t, bool full);
  void AppendText(const std::u16string& t);
  void AppendTextNarrow(const std::string& t);
  void DeleteLastChar();
  void SetMaxLength(int n);

  bool editing = false;
  int32_t maxLength = -1;
  int32_t unusedSaveField = 0;  // kept for the save file
  std::string backgroundName;
  float caretTimer = 0.0f;
  bool caretOn = false;

 private:
  void Send(int code) {
    if (eventCallback) eventCallback(this, code);
  }
};
