/*
 * Wraps the master-server client in an engine object and connects the two sides. The constructor
 * builds the client with its own UDP peer and two hooks; network and quit calls go down to the
 * client, and its log lines and outcomes come back through the hooks. The rest registers the class
 * and finds the instance in its manager slot.
 */
#include "Classes/MasterServer/MasterServerInterface.h"

#include "Platform/Net/MasterServerClient.h"
#include "Platform/Net/UdpNetPeer.h"
#include "Runtime/Core/ErrorReporting.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtrTransfer.h"
#include "Runtime/Objects/Scene/GameObjectQueries.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Serialization/Transfer/SerializeUtility.h"

namespace
{
// The text is passed as an argument and not as the format, so a percent sign in it is printed as
// it stands.
void MasterServerLogLine(MasterServerLogKind kind, const std::string& text)
{
    if (kind == MasterServerLogKind::kError)
        ORVEL_ERROR("%s", text.c_str());
    else
        ORVEL_LOG("%s", text.c_str());
}

void MasterServerSendToGameObjects(MasterServerMessage message, int value)
{
    MessageData data;
    data.SetInt(value);
    switch (message)
    {
    case MasterServerMessage::kFailedToConnect: SendMessageToAllActiveGameObjects(kFailedToConnectToMasterServer, data); break;
    case MasterServerMessage::kDisconnected: SendMessageToAllActiveGameObjects(kDisconnectedFromMasterServer, data); break;
    case MasterServerMessage::kEvent: SendMessageToAllActiveGameObjects(kMasterServerEvent, data); break;
    }
}
} // namespace

MasterServerInterface::MasterServerInterface(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Both hooks are free functions that hold no pointer to this manager. The client takes
    // ownership of the peer.
    MasterServerHooks hooks;
    hooks.log = &MasterServerLogLine;
    hooks.sendMessage = &MasterServerSendToGameObjects;
    m_Client = std::make_unique<MasterServerClient>(std::make_unique<UdpNetPeer>(), std::move(hooks));
}

// Defined here because the header only declares MasterServerClient, and the unique_ptr needs the
// complete type to delete it.
MasterServerInterface::~MasterServerInterface() = default;

// The client's address, update rate and row id are not stored. The body is visible only in this
// file, so a further transfer type needs its own instantiation line below.
template <class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)

template void MasterServerInterface::Transfer(BinaryWriteTransfer&);
template void MasterServerInterface::Transfer(BinaryReadTransfer&);
template void MasterServerInterface::Transfer(PPtrRemapTransfer&);
template void MasterServerInterface::Transfer(TypeTreeBuildTransfer&);

void MasterServerInterface::NetworkUpdate() { m_Client->NetworkUpdate(); }
void MasterServerInterface::NetworkOnQuit() { m_Client->NetworkOnApplicationQuit(); }

// The slot holds a plain GameManager pointer, so the class id is compared before the cast; a
// manager of another class gives null.
MasterServerInterface* GetMasterServerInterfacePtr()
{
    GameManager* manager = GetManagerFromContext(ManagerContext::kMasterServerInterface);
    return manager != nullptr && manager->GetClassID() == MasterServerInterface::kClassID ? static_cast<MasterServerInterface*>(manager)
                                                                                          : nullptr;
}

void MasterServerInterface::RegisterClass()
{
    // The base record must exist before this class names it as its parent; the check avoids
    // registering it twice.
    if (Object::ClassIDToClassRecord(GlobalGameManager::kClassID) == nullptr)
        GlobalGameManager::RegisterClass();
    Object::RegisterClassInfo(kClassID, GlobalGameManager::kClassID, kClassName, sizeof(MasterServerInterface),
                              &ProduceObjectOfClass<MasterServerInterface>, false);
}

// Hands RegisterClass to the registry as a callback without calling it here.
void MasterServerInterface::RegisterClassID()
{
    RegisterClassCallbacks(kClassID, &MasterServerInterface::RegisterClass, nullptr, nullptr, nullptr);
}
