/*
 * Registers the graphics settings class, reads and writes its shader list, and ties the render
 * manager's lifetime to the class. RegisterClassID hands the set-up and clean-up functions to the
 * class registry, so the render manager is made with the class and destroyed with it.
 * GetGraphicsSettings finds the live object through the manager context.
 */
#include "Runtime/Rendering/GraphicsSettings.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"
#include "Runtime/Shaders/Shader.h"

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
}

IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

void GraphicsSettings::RegisterClass()
{
    // Another derived class may have registered the base already; the test keeps it from being
    // registered twice.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(GraphicsSettings),
                              &ProduceObjectOfClass<GraphicsSettings>, false);
}

void GraphicsSettings::InitializeClass() { CreateRenderManager(); }

void GraphicsSettings::CleanupClass() { DestroyRenderManager(); }

void GraphicsSettings::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &GraphicsSettings::RegisterClass, &GraphicsSettings::InitializeClass, nullptr,
                           &GraphicsSettings::CleanupClass);
}

GraphicsSettings* GetGraphicsSettings()
{
    // The slot is typed as a plain GameManager, so the class id is checked before the downcast; an
    // empty slot or another class gives null.
    GameManager* manager = GetManagerFromContext(ManagerContext::kGraphicsSettings);
    return manager != nullptr && IsDerivedFrom(manager->GetClassID(), GraphicsSettings::kClassID)
               ? static_cast<GraphicsSettings*>(manager)
               : nullptr;
}
