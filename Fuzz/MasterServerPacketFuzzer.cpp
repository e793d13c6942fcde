// Fuzzes the master-server client's packet handling: the first byte picks the message (host list,
// identifier, redirect, server message, connection messages), the rest is its body. The client is
// registered and has a query waiting, so the handlers that resend reach their sends too. The
// sanitizers catch any read past the packet; the checks below the invariants the client promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "Platform/Net/LoopbackNetPeer.h"
#include "Platform/Net/MasterServerClient.h"

namespace
{
class FuzzNetworkManager final : public MasterServerNetworkManager
{
public:
    NetPeer& GetPeer() override { return peer; }
    bool IsServer() const override { return server; }
    int GetConnectedPlayerCount() const override { return 1; }
    int GetMaxConnections() const override { return 4; }
    bool GetUseNat() const override { return false; }
    bool HasIncomingPassword() const override { return false; }
    int GetDebugLevel() const override { return 2; }
    NetAddress GetFacilitatorAddress() const override { return facilitator; }
    void SetFacilitatorAddress(const NetAddress& current, const NetAddress&) override { facilitator = current; }
    void SetPreviousMasterServerAddress(const NetAddress&) override {}

    LoopbackNetPeer peer;
    bool server = false;
    NetAddress facilitator;
};

void FuzzCheck(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const NetAddress registry{0x0A000001u, MasterServerClient::kDefaultPort};
    FuzzNetworkManager manager;
    manager.server = (data[0] & 1) != 0;
    manager.peer.Startup(4, 0, 25000);
    manager.peer.SetConnected(registry);
    double now = 100.0;
    MasterServerHooks hooks;
    hooks.clock = [&now] { return now; };
    hooks.localAddresses = [] { return std::vector<std::string>{"10.1.2.3"}; };
    hooks.resolve = [](const std::string&) { return 0x0A000001u; };
    auto own = std::make_unique<LoopbackNetPeer>();
    MasterServerClient client(std::move(own), hooks);
    client.SetNetworkManager(&manager);
    client.SetMasterServerAddress(registry);
    client.RegisterHost("Fuzz", "Fuzzed game", "comment");
    client.QueryHostList("Fuzz");

    NetPacket packet;
    packet.sender = registry;
    packet.data.assign(data + 1, data + size);
    client.HandlePacket(packet);
    client.NetworkUpdate();
    for (const HostData& host : client.GetHostList())
    {
        FuzzCheck(!host.gameName.empty() && host.port != 0);
        for (const std::string& ip : host.ip)
            FuzzCheck(!ip.empty() && ip.size() <= 16);
    }
    return 0;
}
