#pragma once
// LoopbackNetPeer: a NetPeer for tests that touches no socket. What is sent is recorded; what is
// received is what the test queued (Deliver) or what the peer made itself (a connect that the test
// accepts or fails). Connects succeed or fail as the test says.

#include <deque>
#include <vector>

#include "Platform/Net/NetPeer.h"

class LoopbackNetPeer final : public NetPeer
{
public:
    struct SentMessage
    {
        NetAddress to;
        std::vector<uint8_t> data;
    };

    bool Startup(int maxConnections, int threadSleepMs, uint16_t localPort) override;
    bool IsActive() const override { return m_Active; }
    void Shutdown(int graceMs) override;
    bool Connect(const NetAddress& address, int attempts, int intervalMs) override;
    bool IsConnected(const NetAddress& address) const override;
    void CloseConnection(const NetAddress& address, bool notify) override;
    int GetConnectionCount() const override { return static_cast<int>(m_Connected.size()); }
    int GetMaximumConnections() const override { return m_MaxConnections; }
    uint16_t GetLocalPort() const override { return m_LocalPort; }
    bool Send(const uint8_t* data, size_t size, const NetAddress& to) override;
    bool Receive(NetPacket& packet) override;

    // The test's side.
    void Deliver(const NetAddress& from, std::vector<uint8_t> data);
    // Completes the connect in progress to the address: accepted (14) or failed (15).
    void AcceptConnect(const NetAddress& address);
    void FailConnect(const NetAddress& address);
    // Marks a connection as standing (no packet), as a peer connected earlier would have.
    void SetConnected(const NetAddress& address);

    bool failStartup = false;
    bool failConnect = false;
    uint16_t listenPort = 25000;
    std::vector<SentMessage> sent;
    std::vector<NetAddress> connectRequests;
    std::vector<NetAddress> closed;
    int shutdowns = 0;

private:
    bool m_Active = false;
    int m_MaxConnections = 0;
    uint16_t m_LocalPort = 0;
    std::vector<NetAddress> m_Connected;
    std::vector<NetAddress> m_Connecting;
    std::deque<NetPacket> m_Incoming;
};
