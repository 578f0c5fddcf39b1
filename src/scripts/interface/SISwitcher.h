// A value selector (previous and next buttons, a background and value texts
// of which one shows) and the bar built on it: a roll button dragged along a
// track between the arrows, its place the bar's value from 0 to 1.
#pragma once

#include <string>
#include <vector>

#include "scripts/interface/SIInterfaceElement.h"

class SIStaticText;

class SISwitcher : public SIInterfaceElement {
 public:
  explicit SISwitcher(const std::string& name);
  SISwitcher() : SIInterfaceElement(kSISwitcher, std::string(), nullptr) {}
  void SetRect(float x1, float y1, float x2, float y2) override;
  void Draw(float) override {}
  void LoadFromXml(const std::string& path, bool suffixChildNames) override;
  virtual int Next();
  virtual int Prev();
  virtual void SetCurrent(int index);
  virtual void GetCurrent(int& index) const { index = current; }

  void AddValue(const std::u16string& text);
  std::string MakeValueName() const;
  void LayoutValues();
  static void OnArrowButtonEvent(SIInterfaceElement* element, int code);

  int32_t current = 0;
  float textArea[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // left, top, bottom, right
  std::vector<std::string> values;
  std::string defaultName;
  std::string backgroundName, prevButtonName, nextButtonName;

 protected:
  void Send(int code) {
    if (eventCallback) eventCallback(this, code);
  }
  void ShowValue(int index, bool show);
  void PlaceText(SIStaticText* text);
};

class SIBar : public SISwitcher {
 public:
  explicit SIBar(const std::string& name);
  SIBar() { type = kSIBar; }
  void Draw(float dt) override;
  void LoadFromXml(const std::string& path, bool suffixChildNames) override;
  int Next() override;
  int Prev() override;

  void SetGrabbed(bool g);
  float GetValue() const;
  void SetValue(float v);
  static void OnRollButtonEvent(SIInterfaceElement* element, int code);
  SIInterfaceElement* RollButton() const;

  int32_t textIndex = -1;
  float dragAnchorX = 0.0f;
  bool grabbed = false;
  std::string rollButtonName;
};
