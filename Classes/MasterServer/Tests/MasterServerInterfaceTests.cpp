// The master-server client as the global manager of slot 14: made by the class registry, found in
// its slot, passing the client's outcomes to the game objects, and reset by the quit sequence.
#include "Classes/MasterServer/MasterServerInterface.h"

#include <gtest/gtest.h>

#include "Platform/Net/MasterServerClient.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Scene/ManagerContext.h"
#include "Runtime/Objects/Tests/ClassTestSupport.h"

namespace
{
TEST(MasterServerInterfaceTest, TheRegistryMakesItForSlotFourteenAndQuitResetsTheClient)
{
    RegisterMissingClassIDs({{MasterServerInterface::kClassID, &MasterServerInterface::RegisterClassID}});
    ASSERT_STREQ(ManagerContext::GetSlotClassName(ManagerContext::kMasterServerInterface), "MasterServerInterface");
    auto* manager = static_cast<MasterServerInterface*>(
        Object::Produce(MasterServerInterface::kClassID, 0, kMemBaseObject, kCreationModeMainThread));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetClassID(), 155);
    SetManagerInContext(ManagerContext::kMasterServerInterface, manager);
    ASSERT_EQ(GetMasterServerInterfacePtr(), manager);

    MasterServerClient& client = manager->GetClient();
    EXPECT_EQ(client.GetMasterServerAddress().port, 23466);
    client.SetMasterServerAddress(NetAddress{0x7F000001u, 4000});
    client.SetUpdateRate(2);
    client.HandlePacket({NetAddress{0x7F000001u, 4000}, {200, 0, 0, 0, 9}});
    EXPECT_EQ(client.GetRowID(), 9);
    // Idle: nothing to update, the own peer not started.
    manager->NetworkUpdate();
    EXPECT_FALSE(client.GetOwnPeer().IsActive());
    manager->NetworkOnQuit();
    EXPECT_EQ(client.GetMasterServerAddress(), NetAddress(0, 23466));
    EXPECT_EQ(client.GetRowID(), -1);
    EXPECT_EQ(client.GetUpdateRate(), 10);

    SetManagerInContext(ManagerContext::kMasterServerInterface, nullptr);
    Object::DestroySingleObject(manager);
}
} // namespace
