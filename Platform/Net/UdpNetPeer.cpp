/*
 * Runs a small connection protocol over one non-blocking UDP socket. A one-byte request, answered
 * by a one-byte acceptance, makes two peers connected; after that, datagrams between them are
 * handed on as packets. Progress depends on Receive being called regularly: it drains the socket,
 * advances the pending connects and then gives out one queued packet. Connection events travel
 * through the same queue as one-byte packets, so the caller sees them in order with the data.
 * Datagrams are neither acknowledged nor sent again, except for the connection request, which is
 * repeated until it is answered or its attempts run out.
 */
#include "Platform/Net/UdpNetPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace
{
// NetAddress holds ip and port in host byte order and the socket calls want network order, hence
// htonl and htons here and the reverse in ReadSocket.
sockaddr_in UdpSocketAddress(const NetAddress& address)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address.ip);
    result.sin_port = htons(address.port);
    return result;
}

// The largest datagram read; a larger one is cut (the kit's messages stay far below it).
constexpr size_t kUdpPeerMaxDatagram = 65536;
} // namespace

// The sockets and lists are still alive here, so connected peers get their goodbye even when the
// owner never called Shutdown.
UdpNetPeer::~UdpNetPeer() { Shutdown(0); }

bool UdpNetPeer::Startup(int maxConnections, int threadSleepMs, uint16_t localPort)
{
    (void)threadSleepMs;
    // A second Startup succeeds without looking at its arguments: the first port and connection
    // limit stay until Shutdown.
    if (IsActive())
        return true;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(localPort);
    socklen_t length = sizeof(local);
    // With localPort 0 the system picks a port at bind; getsockname reads it back so that
    // GetLocalPort reports the real one.
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
    {
        close(fd);
        return false;
    }
    // The members are set only after each socket call has succeeded, so a failed Startup leaves
    // the peer inactive.
    m_Socket = fd;
    m_LocalPort = ntohs(local.sin_port);
    m_MaxConnections = maxConnections;
    m_Buffer.resize(kUdpPeerMaxDatagram);
    return true;
}

void UdpNetPeer::Shutdown(int graceMs)
{
    (void)graceMs; // the goodbyes are single datagrams: nothing to wait for
    if (!IsActive())
        return;
    // The goodbyes need the open socket and the connection list, so they go out before either is
    // given up. Packets still queued are dropped.
    for (const NetAddress& address : m_Connections)
        SendControl(NetMessage::kDisconnected, address);
    close(m_Socket);
    m_Socket = -1;
    m_LocalPort = 0;
    m_Connections.clear();
    m_Pending.clear();
    m_Incoming.clear();
}

// Pending connects count against the limit as well, so an answer that arrives later finds its
// place still free. With a limit of 4, three connections and one pending connect already leave no
// room.
bool UdpNetPeer::HasRoom() const { return static_cast<int>(m_Connections.size() + m_Pending.size()) < m_MaxConnections; }

// Returns true when the attempt has begun, not when the peer has answered. The outcome comes
// through Receive as an accepted or a failed message.
bool UdpNetPeer::Connect(const NetAddress& address, int attempts, int intervalMs)
{
    if (!IsActive() || !address.IsSet() || attempts <= 0)
        return false;
    if (IsConnected(address))
    {
        Queue(NetMessage::kAlreadyConnected, address);
        return true;
    }
    if (!HasRoom())
        return false;
    PendingConnect pending;
    pending.address = address;
    pending.attemptsLeft = attempts;
    pending.interval = std::chrono::milliseconds(intervalMs);
    // Due at once, so the AdvanceConnects call below sends the first request without waiting for
    // the next Receive.
    pending.nextAttempt = Clock::now();
    m_Pending.push_back(pending);
    AdvanceConnects();
    return true;
}

bool UdpNetPeer::IsConnected(const NetAddress& address) const
{
    return std::find(m_Connections.begin(), m_Connections.end(), address) != m_Connections.end();
}

// The closing side gets no message in its own queue; only the other peer is told, and only when
// notify is set.
void UdpNetPeer::CloseConnection(const NetAddress& address, bool notify)
{
    auto found = std::find(m_Connections.begin(), m_Connections.end(), address);
    if (found == m_Connections.end())
        return;
    if (notify)
        SendControl(NetMessage::kDisconnected, address);
    m_Connections.erase(found);
}

bool UdpNetPeer::SendRaw(const uint8_t* data, size_t size, const NetAddress& to)
{
    const sockaddr_in target = UdpSocketAddress(to);
    // The socket does not block: a full send buffer gives -1 and so false, and nothing is kept for
    // another try.
    return sendto(m_Socket, data, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == static_cast<ssize_t>(size);
}

void UdpNetPeer::SendControl(uint8_t message, const NetAddress& to) { SendRaw(&message, 1, to); }

bool UdpNetPeer::Send(const uint8_t* data, size_t size, const NetAddress& to)
{
    // Messages go to connected peers only, as the kit's would; the connection's own control
    // identifiers are not the sender's to forge.
    if (!IsActive() || size == 0 || !IsConnected(to))
        return false;
    return SendRaw(data, size, to);
}

void UdpNetPeer::Queue(uint8_t message, const NetAddress& from)
{
    NetPacket packet;
    packet.sender = from;
    packet.data.push_back(message);
    m_Incoming.push_back(std::move(packet));
}

// Sends the requests that are due and gives up on peers that stayed silent. With 3 attempts 500 ms
// apart, requests leave at 0, 500 and 1000 ms and the failure is queued at 1500 ms, so the last
// request also gets its full interval for an answer.
void UdpNetPeer::AdvanceConnects()
{
    const Clock::time_point now = Clock::now();
    for (auto it = m_Pending.begin(); it != m_Pending.end();)
    {
        if (now < it->nextAttempt)
        {
            ++it;
            continue;
        }
        if (it->attemptsLeft == 0)
        {
            Queue(NetMessage::kConnectionAttemptFailed, it->address);
            it = m_Pending.erase(it);
            continue;
        }
        SendControl(NetMessage::kConnectionRequest, it->address);
        --it->attemptsLeft;
        it->nextAttempt = now + it->interval;
        ++it;
    }
}

void UdpNetPeer::ReadSocket()
{
    for (;;)
    {
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t got = recvfrom(m_Socket, m_Buffer.data(), m_Buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        // A negative result is how a non-blocking socket reports that nothing more is waiting.
        if (got <= 0)
            return;
        const NetAddress sender{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
        const uint8_t id = m_Buffer[0];
        if (id == NetMessage::kConnectionRequest)
        {
            // A repeated request means that the earlier acceptance may have been lost. It is
            // answered again, but without a second entry or a second event.
            if (IsConnected(sender))
                SendControl(NetMessage::kConnectionAccepted, sender);
            else if (HasRoom())
            {
                m_Connections.push_back(sender);
                SendControl(NetMessage::kConnectionAccepted, sender);
                Queue(NetMessage::kNewIncomingConnection, sender);
            }
            continue;
        }
        // The length is tested too, so a longer message from a connected peer that starts with the
        // same byte is passed on as data.
        if (id == NetMessage::kConnectionAccepted && got == 1)
        {
            auto pending = std::find_if(m_Pending.begin(), m_Pending.end(), [&](const PendingConnect& p) { return p.address == sender; });
            if (pending == m_Pending.end())
                continue; // a repeated answer to a request already accepted
            m_Pending.erase(pending);
            m_Connections.push_back(sender);
            Queue(NetMessage::kConnectionAccepted, sender);
            continue;
        }
        if (!IsConnected(sender))
            continue; // a stranger's datagram
        if (id == NetMessage::kDisconnected && got == 1)
        {
            m_Connections.erase(std::find(m_Connections.begin(), m_Connections.end(), sender));
            Queue(NetMessage::kDisconnected, sender);
            continue;
        }
        NetPacket packet;
        packet.sender = sender;
        packet.data.assign(m_Buffer.begin(), m_Buffer.begin() + got);
        m_Incoming.push_back(std::move(packet));
    }
}

bool UdpNetPeer::Receive(NetPacket& packet)
{
    if (!IsActive())
        return false;
    // The socket is read before the connects advance: an acceptance already waiting there removes
    // its pending entry before that entry could be counted as failed.
    ReadSocket();
    AdvanceConnects();
    if (m_Incoming.empty())
        return false;
    packet = std::move(m_Incoming.front());
    m_Incoming.pop_front();
    return true;
}
