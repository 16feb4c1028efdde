// A settings store keyed by a given serial that touches no file: the brin.ini line reader and
// the password scrambling on their own, for unit tests and fuzzing.
#pragma once

#include <cstdint>

#include "settings/SettingsStore.h"

class DetachedStore : public SettingsStore {
public:
    explicit DetachedStore(uint32_t volumeSerial) : SettingsStore(Detached{}, volumeSerial) {}
    using SettingsStore::Newest;  // the newest entry; each one leads to the older along next
};
