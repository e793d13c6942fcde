#pragma once
// Interface of the local usage-report client (Platform/Services): a shared instance with the
// uncaught-exception reports switch, the dispatch interval and the client log level, and trackers
// made with a tracking identifier whose fields are set by name ("&av": app version). A tracker's
// hits go to the outbox.

#include <map>
#include <memory>
#include <string>

class UsageReportTracker
{
public:
    explicit UsageReportTracker(std::string trackingId);
    const std::string& GetTrackingId() const { return m_TrackingId; }
    void Set(const std::string& field, const std::string& value);
    std::string Get(const std::string& field) const;
    // One hit of the type ("screenview", "event", ...) with the tracker's fields and these.
    bool Send(const std::string& hitType, const std::map<std::string, std::string>& parameters = {});

private:
    std::string m_TrackingId;
    std::map<std::string, std::string> m_Fields;
};

class UsageReports
{
public:
    static UsageReports& Get();
    void SetTrackUncaughtExceptions(bool on) { m_TrackUncaughtExceptions = on; }
    bool GetTrackUncaughtExceptions() const { return m_TrackUncaughtExceptions; }
    void SetDispatchInterval(double seconds) { m_DispatchInterval = seconds; }
    double GetDispatchInterval() const { return m_DispatchInterval; }
    void SetLogLevel(int level) { m_LogLevel = level; }
    int GetLogLevel() const { return m_LogLevel; }
    // Makes (and keeps as the default) a tracker; writes a "tracker" request to the outbox.
    UsageReportTracker* TrackerWithTrackingId(const std::string& trackingId);
    UsageReportTracker* GetDefaultTracker() const { return m_Default.get(); }
    void ResetForTests();

private:
    bool m_TrackUncaughtExceptions = false;
    double m_DispatchInterval = 120.0;
    int m_LogLevel = 0;
    std::unique_ptr<UsageReportTracker> m_Default;
};
