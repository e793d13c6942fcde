#pragma once
// The selection screens' usage reports, through the usage-report client's default tracker (its
// outbox): a screen view by name and an event (category, action, label, value 1). Nothing is sent
// while no tracker is set.

#include <string>

void ReportScreenView(const std::string& screen);
void ReportUsageEvent(const std::string& category, const std::string& action, const std::string& label);
