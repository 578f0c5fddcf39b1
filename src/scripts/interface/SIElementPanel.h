// A panel builds a screen of widgets from one XML file (buttons, static
// texts, images, camera views and a cursor image that follows the mouse) and
// shows, hides and deletes them together; the camera view shows the
// captured scene picture in a rectangle of the interface.
#pragma once

#include <string>
#include <vector>

#include "scripts/interface/SIInterfaceElement.h"

// Set by a visible panel every frame (and by scripts): clicks on the
// interface do not fire the hero's weapon.
extern bool FireKeyBlocked;

class SIElementPanel : public SIInterfaceElement {
 public:
  SIElementPanel(const std::string& name, const std::string& xmlPath);
  SIElementPanel() : SIInterfaceElement(kSIElementPanel, std::string(), nullptr) {}
  ~SIElementPanel() override;
  void SetVisible(bool on) override;
  void Draw(float dt) override;

  std::string panelName;
  std::string xmlPath;
  std::vector<std::string> elementNames;
  std::vector<std::string> textNames;
  std::string mouseName;
};

class SICameraRender : public SIInterfaceElement {
 public:
  SICameraRender(const std::string& name, const std::string& xmlPath);
  SICameraRender() : SIInterfaceElement(kSICameraRender, std::string(), nullptr) {}
  void Draw(float dt) override;

  std::string xmlPath;
  std::string cameraName;
};
