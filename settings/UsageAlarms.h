// The two warnings' settings in brin.ini, as the window and brin-cli take them.
#pragma once

#include "settings/SettingsStore.h"
#include "usage/UsageWatch.h"

// Which of LowBalance and LowDays could be read; a false one was left at its default.
struct AlarmSettingsRead {
    bool lowBalance = true;
    bool lowDays = true;
};

// LowBalance, LowDays and LowDaysWarned taken into `usage`'s alarms. A LowBalance that is no
// sum of money warns of nothing, a LowDays that is no number of days gives the default days.
AlarmSettingsRead LoadUsageAlarms(SettingsStore& store, UsageWatch& usage);

// The days warning's state for the next start, so that one still inside the days says nothing
// again: the forecast's date while the warning stands, else nothing. The caller writes the file.
void StoreDaysWarned(SettingsStore& store, UsageWatch& usage);
