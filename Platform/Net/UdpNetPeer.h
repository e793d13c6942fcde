/*
 * Declares a peer that does its work on the calling thread: without a Receive call nothing is read
 * and no request is repeated. An address moves from the pending list to the connection list when
 * its answer arrives, and both lists share one limit.
 */
#pragma once
// UdpNetPeer: the networking kit's peer over one plain UDP socket (see NetPeer.h).
//
// Main thread only (the owner's): Receive reads the socket and advances pending connects.

#include <chrono>
#include <deque>
#include <vector>

#include "Platform/Net/NetPeer.h"

class UdpNetPeer final : public NetPeer
{
public:
    UdpNetPeer() = default;
    ~UdpNetPeer() override;
    // The object owns its socket descriptor; a copy would close the same one a second time.
    UdpNetPeer(const UdpNetPeer&) = delete;
    UdpNetPeer& operator=(const UdpNetPeer&) = delete;

    bool Startup(int maxConnections, int threadSleepMs, uint16_t localPort) override;
    bool IsActive() const override { return m_Socket >= 0; }
    void Shutdown(int graceMs) override;
    bool Connect(const NetAddress& address, int attempts, int intervalMs) override;
    bool IsConnected(const NetAddress& address) const override;
    void CloseConnection(const NetAddress& address, bool notify) override;
    int GetConnectionCount() const override { return static_cast<int>(m_Connections.size()); }
    int GetMaximumConnections() const override { return m_MaxConnections; }
    uint16_t GetLocalPort() const override { return m_LocalPort; }
    bool Send(const uint8_t* data, size_t size, const NetAddress& to) override;
    bool Receive(NetPacket& packet) override;

private:
    using Clock = std::chrono::steady_clock;
    // One outgoing connect. It is dropped when the peer accepts, or when attemptsLeft is 0 and
    // nextAttempt has passed.
    struct PendingConnect
    {
        NetAddress address;
        int attemptsLeft = 0;
        std::chrono::milliseconds interval{0};
        Clock::time_point nextAttempt;
    };

    bool SendRaw(const uint8_t* data, size_t size, const NetAddress& to);
    void SendControl(uint8_t message, const NetAddress& to);
    void AdvanceConnects();
    void ReadSocket();
    void Queue(uint8_t message, const NetAddress& from);
    bool HasRoom() const;

    // Negative while inactive; IsActive tests nothing else.
    int m_Socket = -1;
    uint16_t m_LocalPort = 0;
    int m_MaxConnections = 0;
    std::vector<NetAddress> m_Connections;
    std::vector<PendingConnect> m_Pending;
    // Received data and connection events in order of arrival; Receive takes from the front.
    std::deque<NetPacket> m_Incoming;
    // Sized once in Startup and reused for each datagram, whose bytes are then copied into a
    // packet of their own.
    std::vector<uint8_t> m_Buffer;
};
