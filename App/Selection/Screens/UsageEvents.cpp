/*
 * Packs a screen name or an event's texts into key and value pairs for the default tracker, which
 * is looked up afresh on every call, never cached.
 */
#include "App/Selection/Screens/UsageEvents.h"

#include "Platform/Services/UsageReports.h"

void ReportScreenView(const std::string& screen)
{
    if (UsageReportTracker* tracker = UsageReports::Get().GetDefaultTracker())
        tracker->Send("screenview", {{"cd", screen}});
}

void ReportUsageEvent(const std::string& category, const std::string& action, const std::string& label)
{
    if (UsageReportTracker* tracker = UsageReports::Get().GetDefaultTracker())
        tracker->Send("event", {{"ec", category}, {"ea", action}, {"el", label}, {"ev", "1"}});
}
