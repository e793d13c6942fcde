#include "Runtime/Player/IPhysics.h"

namespace
{
IPhysics* s_PhysicsModule = nullptr;
} // namespace

IPhysics* GetPhysicsModule() { return s_PhysicsModule; }

void SetPhysicsModule(IPhysics* physics) { s_PhysicsModule = physics; }
