/*
 * Takes the object model up and down in a fixed order, each step resting on the ones before it:
 * classes are registered before they are initialized, and the services are in place before the
 * init callbacks run.
 */
#include "Classes/EngineObjects.h"

#include "Classes/EngineRegistration.h"
#include "Classes/RegisterAllClasses.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"

void StartEngineObjects(void (*registerHandlers)())
{
    RegisterAllClasses();
    Object::InitializeAllClasses();
    CreateMessageHandlerRegistry();
    ManagerContext::InitializeClassIDs();
    RegisterEngineServices();
    Object::CallClassInitFunctions();
    if (registerHandlers != nullptr)
        registerHandlers();
    Object::CallClassPostInitFunctions();
    InitializeMessageHandlers();
    StartEngineModules();
}

void StartEngineModules()
{
    // The physics module is made by the physics manager's class start-up (InitializePhysics).
    CreatePhysicsModule();
}

void StopEngineModules()
{
    DestroyPhysicsModule();
}

void StopEngineObjects()
{
    StopEngineModules();
    Object::CallClassCleanupFunctions();
    // The cleanup callbacks above still run with the services registered; the property names go
    // last.
    UnregisterEngineServices();
    FastPropertyName::CleanupNameMap();
}
