// The two warnings' settings in brin.ini, as the window and brin-cli take them.
#include "settings/UsageAlarms.h"

// The locals start at the values that stand when a setting cannot be read. LowDaysWarned counts as
// set whenever it is non-empty; the date it holds is not checked.
AlarmSettingsRead LoadUsageAlarms(SettingsStore& store, UsageWatch& usage) {
    AlarmSettingsRead read;
    bool enabled = false;
    int32_t threshold = 0;
    read.lowBalance =
        ReadLowBalance(store.GetValue(SettingsStore::kLowBalance), &enabled, &threshold);
    usage.Alarm().SetThreshold(enabled, threshold);
    int days = DaysAheadAlarm::kDefaultDays;
    read.lowDays = ReadLowDays(store.GetValue(SettingsStore::kLowDays), &days);
    usage.DaysAlarm().SetDays(days);
    usage.DaysAlarm().SetWarned(!store.OptionalText(SettingsStore::kLowDaysWarned).empty());
    return read;
}

// StoreOptional adds no entry for an empty text, so an absent LowDaysWarned stays absent.
void StoreDaysWarned(SettingsStore& store, UsageWatch& usage) {
    store.StoreOptional(SettingsStore::kLowDaysWarned,
                        usage.DaysAlarm().Warned() ? usage.LastForecast().until.Iso() : "");
}
