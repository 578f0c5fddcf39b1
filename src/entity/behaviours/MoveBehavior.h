// The Move behaviour (type 2): walks an entity to a point, or after another
// entity, over the level's waypoint web. It plans a path with the web
// analyzer, walks it point by point with the move animation of its weapon
// (the paused clip is advanced by the distance covered, so the legs move
// exactly as far as the body), turns towards the next point, gives up when
// stuck, follows a target entity straight while it is in clear view, and
// hands door passages to the door entities through a question. Most often
// it runs as the walking part of another behaviour.
#pragma once

#include <memory>
#include <string>

#include "core/AlarmTimer.h"
#include "entity/behaviours/Behavior.h"
#include "base/winapi/d3dx_math.h"

class CPathTraking;
class CStayBehavior;

// The argument of the door-passage question (kind 6): the walker writes the
// two nodes, the door that answers writes the rest.
struct DoorDesc {
  int32_t fromNode = -1;
  int32_t toNode = -1;
  CEntity* answering = nullptr;
  int32_t answeringID = -1;  // kept for a saved game
  D3DXVECTOR3 standPosition{0, 0, 0};
  float facing = 0.0f;  // radians
  bool locked = false;
  std::string animation;
};

// Question kinds the move behaviour asks or answers.
constexpr int32_t kQuestionDoorPass = 6;
constexpr int32_t kQuestionBusy = 8;

class CMoveBehavior : public CBehavior {
 public:
  enum State : uint32_t { NOTHING = 0, MOVE = 1, FOLLOW = 2, ROTATE = 3, TRANSITION = 4, WAIT = 5 };

  CMoveBehavior();
  CMoveBehavior(const D3DXVECTOR3& target, const std::string& style);
  // Walks a copy of the given path; its goal is the target point.
  explicit CMoveBehavior(const CPathTraking& path);
  ~CMoveBehavior() override;

  bool Update() override;
  void Absorb(CBehavior* newer) override;
  bool HandleEvent(CEvent& event) override;
  void DebugDisplay() override;
  void Reattach(CEntity* entity) override;
  void Serialize(EntityArchive& ar) override;

  void SetTargetEntity(CEntity* entity);
  // Whether the segments at three heights from the owner to the entity are
  // free (and the two stand at about the same height).
  bool HasClearLine(const CEntity* entity) const;

  int32_t moveVariant = -1;
  D3DXVECTOR3 targetPoint{0, 0, 0};
  float tolerance = 0.0f;  // the move ends when the remaining distance is below it
  float remaining = 0.0f;
  D3DXVECTOR3 nextPoint{0, 0, 0};
  float reservedFloat = 0.0f;
  uint8_t reservedByte1 = 0;
  uint8_t reservedByte2 = 0;
  CPathTraking* path = nullptr;
  CBehavior* rotate = nullptr;
  CBehavior* passage = nullptr;
  CStayBehavior* wait = nullptr;
  CAlarmTimer stuckTimer;
  CAlarmTimer secondTimer;
  CAlarmTimer thirdTimer;
  D3DXVECTOR3 stuckReference{0, 0, 0};
  DoorDesc door;
  CEntity* target = nullptr;
  int32_t targetID = -1;
  uint8_t targetIsPlayer = 0;
  uint8_t reservedByte3 = 0;
  D3DXVECTOR3 previousPosition{0, 0, 0};
  uint8_t specialStart = 0;
  std::string style;
  uint32_t state = NOTHING;

 private:
  void InitTimers();
  void RefreshTarget();
  bool Plan();
  void RearmStuckTimer();
  void StartMove();
  void StartFollow();
  void PlayRegularMove();
  bool UpdateMoveAnimation(bool start);
  // True when the owner covered less than 100 units since the last test.
  bool StuckTest();
  bool StepMove();
  bool StepFollow();
  bool StepWait();
  // Asks the active entities in order; the first that answers wins.
  bool AskDoors();
  void StartPassage();
  void StartWait();
  void AddRootDisplacement(const D3DXVECTOR3& d);
};

// Places the entity (and its character controller) at the point.
void SetEntityPosition(CEntity* entity, const D3DXVECTOR3& point);
