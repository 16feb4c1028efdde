// The tray tip's lines and their fitting into the notification area's limit.
#include "ui/TrayTip.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

#include "core/DisplayFormat.h"

namespace {

// Without a translation for the text, Qt gives back the Russian source as written.
QString Tr(const char* text) {
    return QCoreApplication::translate("TrayTip", text);
}

// Local hours and minutes only: the date is left out.
QString Time(int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("HH:mm"));
}

QString BalanceLine(const TrayTipState& s) {
    return Tr(QT_TRANSLATE_NOOP("TrayTip", "Денег на счету: %1"))
        .arg(QString::fromStdString(FormatMoney(s.balance)));
}

}  // namespace

// Connected returns from inside the switch, so it never reaches the tail that adds the balance
// with its date; Connecting and Waiting fall to that tail after their status line.
QStringList TrayTipLines(const TrayTipState& s) {
    QStringList lines;
    switch (s.kind) {
        case TrayTipState::Connected:
            // No balance yet: the tail's haveBalance test fails too, so the tip has only its first
            // line and the support line.
            if (!s.haveBalance) break;
            lines << BalanceLine(s)
                  << Tr(QT_TRANSLATE_NOOP("TrayTip", "Осталось МБ: %1"))
                         .arg(QString::fromStdString(FormatMegabytes(s.remainingBytes)));
            if (s.haveUntil)
                lines << Tr(QT_TRANSLATE_NOOP("TrayTip", "Хватит до %1"))
                             .arg(QDate(s.until.year, s.until.month, s.until.day)
                                      .toString(Tr(QT_TRANSLATE_NOOP("TrayTip", "dd.MM"))));
            lines << Tr(QT_TRANSLATE_NOOP("TrayTip", "Обновлено %1")).arg(Time(s.seenMinute));
            return lines;
        case TrayTipState::Connecting:
            lines << Tr(QT_TRANSLATE_NOOP("TrayTip", "Подключение..."));
            break;
        case TrayTipState::Waiting:
            lines << Tr(QT_TRANSLATE_NOOP("TrayTip", "Нет связи, новая попытка в %1"))
                         .arg(Time(s.retryMinute));
            break;
        case TrayTipState::Disconnected:
            break;
    }
    // Not connected: what was last known, and when; the day too, as it may be days old.
    if (s.haveBalance)
        lines << Tr(QT_TRANSLATE_NOOP("TrayTip", "Денег на счету: %1 (на %2)"))
                     .arg(QString::fromStdString(FormatMoney(s.balance)),
                          QDateTime::fromSecsSinceEpoch(s.seenMinute)
                              .toString(Tr(QT_TRANSLATE_NOOP("TrayTip", "dd.MM HH:mm"))));
    return lines;
}

QString ComposeTrayTip(const QStringList& lines, const QString& lastLine) {
    QString tip = QStringLiteral("Internet access");
    QString last = lastLine;
    const int roomForLast = kTrayTipLimit - static_cast<int>(tip.size()) - 1;
    // Room for the last line is 127 − 15 ("Internet access") − 1 (its newline) = 111; a longer
    // line keeps the text before the last space at index 110 or earlier, then the ellipsis, and a
    // line with no space past its first character is dropped.
    if (last.size() > roomForLast) {
        // Cut after the last whole word that leaves room for the ellipsis.
        const int space = static_cast<int>(last.lastIndexOf(QLatin1Char(' '), roomForLast - 1));
        last = space > 0 ? last.left(space) + QChar(0x2026) : QString();
    }
    // The last line and its newline are reserved first; the loop stops at the first line that does
    // not fit, so the lines keep their order.
    const int reserved = last.isEmpty() ? 0 : 1 + static_cast<int>(last.size());
    for (const QString& line : lines) {
        if (tip.size() + 1 + line.size() + reserved > kTrayTipLimit) break;
        tip += QLatin1Char('\n') + line;
    }
    if (!last.isEmpty()) tip += QLatin1Char('\n') + last;
    return tip;
}
