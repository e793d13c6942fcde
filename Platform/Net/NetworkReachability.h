#pragma once
// NetworkReachability: whether a host can be reached, for a screen that asks before it fetches.
// Start resolves the host name on a thread of its own (a name lookup can take seconds); the owner
// asks Status whenever it likes: 0 not reachable (or not known yet), 1 reachable (the name
// resolves to an address). A numeric address is reachable at once, and a file:// host (a local
// folder, as the demo's static file host is) at once when the folder exists. Stop (or the destructor) waits
// for the lookup. Status may be asked from any thread.

#include <atomic>
#include <string>
#include <thread>

class NetworkReachability
{
public:
    enum Status
    {
        kNotReachable = 0,
        kReachableViaWiFi = 1,
        kReachableViaWWAN = 2,
    };

    NetworkReachability() = default;
    ~NetworkReachability() { Stop(); }
    NetworkReachability(const NetworkReachability&) = delete;
    NetworkReachability& operator=(const NetworkReachability&) = delete;

    // host: a host name or address, or a URL whose host is taken ("http://127.0.0.1:8080/x").
    void Start(const std::string& host);
    void Stop();
    int GetStatus() const { return m_Status.load(std::memory_order_acquire); }
    // Whether the lookup has ended (its answer is final).
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }

    // The host part of a URL ("" when it has none); a bare host is returned as it is.
    static std::string HostOf(const std::string& urlOrHost);

private:
    std::thread m_Thread;
    std::atomic<int> m_Status {kNotReachable};
    std::atomic<bool> m_Done {false};
};
