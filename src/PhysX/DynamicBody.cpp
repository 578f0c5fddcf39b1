/*
 * Ties a body to its owner record and its actor: the record points back to the body, and the
 * actor's userData points to the record.
 */
#include "PhysX/DynamicBody.h"

#include "Entity/WorkerGameMgr.h"
#include "PhysX/Physics.h"

GameDynamicBody::GameDynamicBody() : m_gameObject(new GameObject) { m_gameObject->body = this; }

GameDynamicBody::~GameDynamicBody() {
  Physics* world = game()->physics;
  // Released before the record is deleted, because the actor's userData still points at that
  // record.
  if (m_actor && world && world->scene()) world->scene()->releaseActor(*m_actor);
  m_actor = nullptr;
  delete m_gameObject;
  m_gameObject = nullptr;
  if (world) {
    // Both lists hold plain body pointers, which would dangle after this destructor.
    world->RemoveFromBodyList(this);
    world->RemoveFromCrackPieceList(this);
  }
}

bool GameDynamicBody::CreateForLevelObject(int32_t, int32_t, bool) { return false; }

void GameDynamicBody::bindActor(NxActor* actor) {
  m_actor = actor;
  if (actor) actor->userData = m_gameObject;
  m_gameObject->body = this;
}

void GameDynamicBody::onContact(NxActor*, NxContactPair&, NxU32) { ++m_contactCount; }

void DynamicBodyTriggerHandler(NxShape&, NxShape&, NxTriggerFlag) {}
