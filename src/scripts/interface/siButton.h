// Buttons and check boxes. A button draws nothing itself: its look is a
// child image set of five sprites (idle, hovered, disabled, checked,
// clicked) whose current sprite it switches every frame; it plays sounds
// on entering, leaving and clicking, runs an optional script chunk when
// clicked and reports its events through the event callback. A check box
// adds a check mark (unchecked and checked sprites) and a caption.
#pragma once

#include <string>

#include "scripts/interface/SIInterfaceElement.h"

class SIImageSet;

class SIButton : public SIInterfaceElement {
 public:
  explicit SIButton(const std::string& name);
  SIButton() : SIInterfaceElement(kSIButton, std::string(), nullptr) {}
  // Deletes its five sprites and its image set.
  ~SIButton() override;
  void Draw(float dt) override;
  void LoadFromXml(const std::string& path, bool suffixChildNames) override;

  void SetEnabled(bool on) { enabled = on; }
  void SetChecked(bool on) { checked = on; }
  void SetInputDelay(float seconds) { inputDelay = seconds; }
  void SetClickTime(float seconds) { clickTime = clickTimer = seconds; }
  void PlaySound(const std::string& file);
  void ResetClick();
  SIImageSet* ImageSet() const;

  int32_t textIndex = -1;
  std::string unusedText;  // kept for the save file
  std::string script;
  std::string soundActivate, soundDeactivate, soundClick;
  bool enabled = true;
  bool checked = false;
  bool hovering = false;
  bool escapeKey = false;
  bool clicked = false;
  float clickTimer = 0.15f;
  float clickTime = 0.15f;
  float shownTime = 0.0f;
  float inputDelay = 0.5f;

 protected:
  void Send(int code) {
    if (eventCallback) eventCallback(this, code);
  }
};

class SICheck : public SIButton {
 public:
  explicit SICheck(const std::string& name);
  SICheck();
  void Draw(float dt) override;
  void LoadFromXml(const std::string& path, bool suffixChildNames) override;
  virtual bool IsChecked() const { return checkedState; }
  void SetChecked(bool on);
  void Toggle();

  std::string checkImageSetName;
  std::string captionName;
  bool checkedState = false;
  float hoverInsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
