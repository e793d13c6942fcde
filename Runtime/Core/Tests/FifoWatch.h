#pragma once
// A FIFO for tests of code that must never wait on one. Opening a FIFO without O_NONBLOCK waits
// for the other end for ever: a reader for a writer, a writer for a reader. After a grace period
// the watch plays the other end now and then, so such an open returns and the test ends, failing on
// Stop() instead of hanging: it opens the writing end (which succeeds only while someone holds the
// FIFO open for reading, or waits to) and closes it again, so a reader sees an empty file; and it
// opens the reading end, which lets a waiting writer in, and keeps it open (drained) while a writer
// holds the FIFO, so that the writer is not killed by SIGPIPE. Code that never waits is done with
// the FIFO long before the grace period ends, so the watch never meets it.

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

class FifoWatch
{
public:
    // Makes the FIFO at path (Made() says whether it could be) and starts watching it.
    explicit FifoWatch(std::string path, std::chrono::milliseconds grace = std::chrono::milliseconds(1000))
        : m_Path(std::move(path))
    {
        m_Made = mkfifo(m_Path.c_str(), 0600) == 0;
        if (m_Made)
            m_Thread = std::thread([this, grace] { Watch(grace); });
    }
    ~FifoWatch() { Stop(); }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool Made() const { return m_Made; }
    const std::string& Path() const { return m_Path; }

    // Ends the watch (at once, also during the grace period). True when someone was found waiting
    // on the FIFO, or holding it open, and had to be let go.
    bool Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopping = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_ReadEnd >= 0)
        {
            close(m_ReadEnd);
            m_ReadEnd = -1;
        }
        return m_Released;
    }

private:
    void Watch(std::chrono::milliseconds grace)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        if (m_Wake.wait_for(lock, grace, [this] { return m_Stopping; }))
            return;
        while (!m_Stopping)
        {
            if (m_ReadEnd < 0)
            {
                // A reader there, or waiting in its open.
                const int writeEnd = open(m_Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writeEnd >= 0)
                {
                    m_Released = true;
                    close(writeEnd);
                }
                m_ReadEnd = open(m_Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            }
            m_Wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_Stopping; });
            if (m_ReadEnd >= 0)
            {
                // Without a writer a read gives the end of the file at once; with one it gives
                // bytes or EAGAIN. The reading end stays open while a writer is there.
                char buffer[4096];
                ssize_t count;
                while ((count = read(m_ReadEnd, buffer, sizeof(buffer))) > 0)
                    m_Released = true;
                if (count < 0 && errno == EAGAIN)
                    m_Released = true;
                else
                {
                    close(m_ReadEnd);
                    m_ReadEnd = -1;
                }
            }
        }
    }

    std::string m_Path;
    bool m_Made = false;
    bool m_Released = false;
    bool m_Stopping = false;
    int m_ReadEnd = -1;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::thread m_Thread;
};
