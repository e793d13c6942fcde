#include "Classes/EngineObjects.h"

#include "Classes/RegisterAllClasses.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"

void StartEngineObjects(void (*registerHandlers)())
{
    RegisterAllClasses();
    Object::InitializeAllClasses();
    ManagerContext::InitializeClassIDs();
    CreateMessageHandlerRegistry();
    Object::CallClassInitFunctions();
    if (registerHandlers != nullptr)
        registerHandlers();
    InitializeMessageHandlers();
    Object::CallClassPostInitFunctions();
}

void StopEngineObjects() { Object::CallClassCleanupFunctions(); }
