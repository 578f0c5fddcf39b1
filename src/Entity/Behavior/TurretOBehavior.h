// A gun turret mounted on a bone of a level object's model: it keeps its
// gun turned toward the player within its limits at its turn rate and fires
// tracers at its rate of fire while the player is in its sights and in its
// line of sight. It ends when its level object breaks. Scripts mount one
// ("CreateTurretForNak") with a description file.
#pragma once

#include <string>

#include "Entity/AlarmTimer.h"
#include "Entity/Behavior/ObjectBehaviorList.h"
#include "Entity/Behavior/TurretAim.h"

class CTurretOBehavior : public CObjectBehavior {
 public:
  using TTurretDesc = TurretDesc;

  // The saved-game reader's: no object.
  CTurretOBehavior() : CTurretOBehavior(-1, std::string()) {}
  CTurretOBehavior(int object, const std::string& bone);

  // Reads the description from the root of an XML file (a name inside the
  // game folder) and loads its models; a file that is missing or does not
  // parse keeps the defaults and gets a log row naming it.
  void LoadDescFile(const std::string& fileName);
  // Reads the description from an element (tests, the file reader).
  void ReadDesc(const XmlNode* root);

  void OnObjectDrawn(int object) override;
  bool Update() override;
  void SetOwner(ObjectBehaviorList* list) override;
  void Serialize(EntityArchive& ar) override;

  D3DXMATRIX mount;  // the mount bone's world frame, written by the draw pass
  std::string bone;
  bool lineOfSight = false;
  CAlarmTimer fireTimer;
  TTurretDesc desc;
  D3DXVECTOR3 gunDirection{1, 0, 0};
  int32_t object = -1;
  // The gun's world matrix of the last update and whether its first shot
  // was logged (not saved).
  D3DXMATRIX gunWorld;
  bool announced = false;
};
