// The tray icon's tip: the account and the connection at a glance, in the window's language,
// within what the Windows notification area holds.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "usage/UsageForecast.h"

// A tip longer than this is cut by Windows wherever the limit falls.
constexpr int kTrayTipLimit = 127;

// What the tip tells; the window compares it at each tick and makes the text anew only when
// it differs, so an idle tick costs one comparison.
struct TrayTipState {
    enum Kind { Disconnected, Connecting, Waiting, Connected };
    Kind kind = Disconnected;
    bool haveBalance = false;  // a reply of this run, or usage.csv's last line, gave one
    int32_t balance = 0;       // thousandths
    int64_t remainingBytes = 0;
    int64_t seenMinute = 0;  // when the balance was last seen, to the minute (seconds since 1970)
    bool haveUntil = false;  // the forecast gives a date
    LocalDate until;
    int64_t retryMinute = 0;  // Waiting: the minute of KeepConn's next attempt

    bool operator==(const TrayTipState& o) const {
        return kind == o.kind && haveBalance == o.haveBalance && balance == o.balance &&
               remainingBytes == o.remainingBytes && seenMinute == o.seenMinute &&
               haveUntil == o.haveUntil && (!haveUntil || until == o.until) &&
               retryMinute == o.retryMinute;
    }
    bool operator!=(const TrayTipState& o) const { return !(*this == o); }
};

// The lines under the first one, in the window's language (the installed translation).
QStringList TrayTipLines(const TrayTipState& state);

// The whole tip: "Internet access" first, then `lines` in their order and `lastLine` (when
// given) last, within kTrayTipLimit characters. What does not fit is cut at a line: the lines
// from the first one that no longer fits are left out, the last line keeps its place; a last
// line too long on its own is cut after a whole word.
QString ComposeTrayTip(const QStringList& lines, const QString& lastLine = QString());
