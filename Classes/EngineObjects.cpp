#include "Classes/EngineObjects.h"

#include "Classes/RegisterAllClasses.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Classes/Primitives/Primitives.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Shaders/PropertyNames/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

void StartEngineObjects(void (*registerHandlers)())
{
    RegisterAllClasses();
    Object::InitializeAllClasses();
    CreateMessageHandlerRegistry();
    ManagerContext::InitializeClassIDs();
    Object::CallClassInitFunctions();
    if (registerHandlers != nullptr)
        registerHandlers();
    Object::CallClassPostInitFunctions();
    InitializeMessageHandlers();
    StartEngineModules();
}

void StartEngineModules()
{
    PrimitiveServices primitiveServices;
    FillShaderPrimitiveServices(primitiveServices);
    FillMeshPrimitiveServices(primitiveServices);
    SetPrimitiveServices(&primitiveServices);
    CreatePhysicsModule();
}

void StopEngineModules()
{
    DestroyPhysicsModule();
    SetPrimitiveServices(nullptr);
}

void StopEngineObjects()
{
    StopEngineModules();
    Object::CallClassCleanupFunctions();
    FastPropertyName::CleanupNameMap();
}
