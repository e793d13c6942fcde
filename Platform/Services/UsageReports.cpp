/*
 * Turns usage tracking into outbox requests: making a tracker writes one with the current
 * switches, and each Send writes a hit. The shared UsageReports owns a single tracker at a time,
 * so switches have to be set before it is made to appear in its request.
 */
#include "Platform/Services/UsageReports.h"

#include <nlohmann/json.hpp>

#include "Platform/Services/Outbox.h"
#include "Runtime/Core/ErrorReporting.h"

UsageReportTracker::UsageReportTracker(std::string trackingId) : m_TrackingId(std::move(trackingId)) {}

void UsageReportTracker::Set(const std::string& field, const std::string& value) { m_Fields[field] = value; }

std::string UsageReportTracker::Get(const std::string& field) const
{
    const auto found = m_Fields.find(field);
    return found == m_Fields.end() ? std::string() : found->second;
}

// Later writes win: the tracker's fields go over the type and identifier, and the parameters over
// both. With "cd" set to "A" on the tracker and "Main" passed here, the hit says "Main", and the
// tracker keeps "A".
bool UsageReportTracker::Send(const std::string& hitType, const std::map<std::string, std::string>& parameters)
{
    nlohmann::json hit = {{"t", hitType}, {"tid", m_TrackingId}};
    for (const auto& [field, value] : m_Fields)
        hit[field] = value;
    for (const auto& [field, value] : parameters)
        hit[field] = value;
    const OutboxWriteResult written = WriteOutboxRequest("usage", "hit", hit);
    if (!written.ok)
        ORVEL_WARNING("A usage report could not be written to the outbox (%s)", written.error.c_str());
    return written.ok;
}

UsageReports& UsageReports::Get()
{
    static UsageReports instance;
    return instance;
}

// Replaces the default tracker, which destroys the previous one and leaves earlier pointers to it
// dangling. The new tracker is returned even when its request could not be written.
UsageReportTracker* UsageReports::TrackerWithTrackingId(const std::string& trackingId)
{
    m_Default = std::make_unique<UsageReportTracker>(trackingId);
    const OutboxWriteResult written = WriteOutboxRequest("usage", "tracker",
                                                         {{"tid", trackingId},
                                                          {"trackUncaughtExceptions", m_TrackUncaughtExceptions},
                                                          {"dispatchInterval", m_DispatchInterval},
                                                          {"logLevel", m_LogLevel}});
    if (!written.ok)
        ORVEL_WARNING("The usage-report tracker could not be written to the outbox (%s)", written.error.c_str());
    return m_Default.get();
}

void UsageReports::ResetForTests()
{
    m_TrackUncaughtExceptions = false;
    m_DispatchInterval = 120.0;
    m_LogLevel = 0;
    m_Default.reset();
}
