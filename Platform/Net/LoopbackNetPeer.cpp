/*
 * Plays the network for a test: calls from the code under test change lists in memory, and the
 * test answers through Deliver, AcceptConnect and FailConnect. A connect stays in progress until
 * the test settles it, and the outcome waits in the same queue as delivered data until Receive
 * takes it, oldest first.
 */
#include "Platform/Net/LoopbackNetPeer.h"

#include <algorithm>

bool LoopbackNetPeer::Startup(int maxConnections, int threadSleepMs, uint16_t localPort)
{
    (void)threadSleepMs;
    if (failStartup)
        return false;
    m_Active = true;
    m_MaxConnections = maxConnections;
    // A caller that asks for port 0 sees listenPort as its local port, 25000 unless the test
    // changed it.
    m_LocalPort = localPort != 0 ? localPort : listenPort;
    return true;
}

void LoopbackNetPeer::Shutdown(int graceMs)
{
    (void)graceMs;
    ++shutdowns;
    m_Active = false;
    // Connections and unread packets go, while the records of sent messages, connects and closes
    // stay for the test to inspect.
    m_Connected.clear();
    m_Connecting.clear();
    m_Incoming.clear();
}

bool LoopbackNetPeer::Connect(const NetAddress& address, int attempts, int intervalMs)
{
    (void)attempts;
    (void)intervalMs;
    if (failConnect)
        return false;
    connectRequests.push_back(address);
    m_Connecting.push_back(address);
    return true;
}

bool LoopbackNetPeer::IsConnected(const NetAddress& address) const
{
    return std::find(m_Connected.begin(), m_Connected.end(), address) != m_Connected.end();
}

void LoopbackNetPeer::CloseConnection(const NetAddress& address, bool notify)
{
    (void)notify;
    // Recorded even when the address was not connected.
    closed.push_back(address);
    m_Connected.erase(std::remove(m_Connected.begin(), m_Connected.end(), address), m_Connected.end());
}

bool LoopbackNetPeer::Send(const uint8_t* data, size_t size, const NetAddress& to)
{
    sent.push_back({to, std::vector<uint8_t>(data, data + size)});
    return true;
}

bool LoopbackNetPeer::Receive(NetPacket& packet)
{
    if (m_Incoming.empty())
        return false;
    packet = std::move(m_Incoming.front());
    m_Incoming.pop_front();
    return true;
}

void LoopbackNetPeer::Deliver(const NetAddress& from, std::vector<uint8_t> data) { m_Incoming.push_back({from, std::move(data)}); }

void LoopbackNetPeer::AcceptConnect(const NetAddress& address)
{
    m_Connecting.erase(std::remove(m_Connecting.begin(), m_Connecting.end(), address), m_Connecting.end());
    // The connection stands before the packet is queued, so code that handles the acceptance
    // already finds IsConnected true.
    SetConnected(address);
    Deliver(address, {NetMessage::kConnectionAccepted});
}

void LoopbackNetPeer::FailConnect(const NetAddress& address)
{
    m_Connecting.erase(std::remove(m_Connecting.begin(), m_Connecting.end(), address), m_Connecting.end());
    Deliver(address, {NetMessage::kConnectionAttemptFailed});
}

void LoopbackNetPeer::SetConnected(const NetAddress& address)
{
    // Keeps an address from being listed twice, which would raise the connection count.
    if (!IsConnected(address))
        m_Connected.push_back(address);
}
