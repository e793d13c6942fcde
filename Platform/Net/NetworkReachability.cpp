/*
 * Answers whether a host looks reachable by resolving its name; no connection is tried. Start
 * settles folders and numeric addresses on the calling thread and leaves other names to a worker.
 * Both paths publish through two atomics, the status first and the done flag second, so a reader
 * that sees done also sees the final status. Start and Stop share one thread object without a
 * lock.
 */
#include "Platform/Net/NetworkReachability.h"

#include <netdb.h>
#include <sys/socket.h>

#include <filesystem>
#include <system_error>

std::string NetworkReachability::HostOf(const std::string& urlOrHost)
{
    std::string rest = urlOrHost;
    const size_t scheme = rest.find("://");
    if (scheme != std::string::npos)
        rest.erase(0, scheme + 3);
    const size_t end = rest.find_first_of("/?#");
    if (end != std::string::npos)
        rest.erase(end);
    const size_t at = rest.rfind('@');
    if (at != std::string::npos)
        rest.erase(0, at + 1);
    if (!rest.empty() && rest.front() == '[')
    {
        const size_t close = rest.find(']');
        return close == std::string::npos ? std::string() : rest.substr(1, close - 1);
    }
    const size_t colon = rest.find(':');
    if (colon != std::string::npos)
        rest.erase(colon);
    return rest;
}

void NetworkReachability::Start(const std::string& host)
{
    // Waits for an earlier lookup: assigning to a std::thread that is still joinable ends the
    // process, and the old worker could overwrite the new answer.
    Stop();
    m_Status.store(kNotReachable, std::memory_order_release);
    m_Done.store(false, std::memory_order_release);
    // A file:// host is a local folder: reachable when it exists.
    if (host.rfind("file://", 0) == 0)
    {
        std::error_code failed;
        const bool folder = std::filesystem::is_directory(host.substr(7), failed);
        m_Status.store(folder ? kReachableViaWiFi : kNotReachable, std::memory_order_release);
        m_Done.store(true, std::memory_order_release);
        return;
    }
    const std::string name = HostOf(host);
    // A numeric address needs no lookup: its answer is there at once.
    addrinfo numeric {};
    numeric.ai_flags = AI_NUMERICHOST;
    addrinfo* address = nullptr;
    if (!name.empty() && getaddrinfo(name.c_str(), nullptr, &numeric, &address) == 0)
    {
        freeaddrinfo(address);
        m_Status.store(kReachableViaWiFi, std::memory_order_release);
        m_Done.store(true, std::memory_order_release);
        return;
    }
    m_Thread = std::thread([this, name] {
        int status = kNotReachable;
        if (!name.empty())
        {
            addrinfo hints {};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0 && found != nullptr)
                status = kReachableViaWiFi;
            if (found != nullptr)
                freeaddrinfo(found);
        }
        m_Status.store(status, std::memory_order_release);
        m_Done.store(true, std::memory_order_release);
    });
}

void NetworkReachability::Stop()
{
    if (m_Thread.joinable())
        m_Thread.join();
}
