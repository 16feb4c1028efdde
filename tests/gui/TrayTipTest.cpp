// The tray's tip: its texts for each state of the session in Russian and in English, the fitting
// into the 127 characters Windows holds, and a window that sets it only when a value changes.
#include <QFile>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QtTest>
#include <cstdlib>
#include <ctime>

#include "tests/gui/WindowFixture.h"
#include "ui/TrayTip.h"

namespace {

// 2026-12-01T13:46:00Z
constexpr int64_t kSeen = 1796083200 + 13 * 3600 + 46 * 60;

// Builds a tip state of the given kind with fixed values. The balance 1234567 shows as 1234.567,
// and 5368709120 bytes show as 5120.00 MB (5368709120 / 1048576). The value was seen at kSeen,
// 13:46 UTC, and the retry comes a minute later, which the Waiting texts show as 13:47. The flags
// only decide whether the balance and the forecast date count.
TrayTipState State(TrayTipState::Kind kind, bool balance = true, bool until = false) {
    TrayTipState s;
    s.kind = kind;
    s.haveBalance = balance;
    s.balance = 1234567;
    s.remainingBytes = 5368709120;
    s.seenMinute = kSeen;
    s.haveUntil = until;
    s.until = LocalDate{2026, 12, 28};
    s.retryMinute = kSeen + 60;
    return s;
}

// One usage.csv line with 1073741824 bytes (1024 MB) left, formatted by UsageLine and ended with a
// newline.
std::string Line(int64_t time, int32_t balance) {
    UsageRecord r;
    r.time = time;
    r.balance = balance;
    r.remainingBytes = 1073741824;
    return UsageLine(r) + "\n";
}

}  // namespace

class TrayTipTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // UTC, applied by tzset, so the times that ComposeTrayTip prints from kSeen read 13:46 and
        // 13:47 as the expected texts say.
        qputenv("TZ", "UTC");
        tzset();
        SetTrayAvailable(true);
        InstallBoxRecorder();
    }

    // Every case is checked twice against the same state: in Russian first, with no translator,
    // then in English through the resource .qm.
    void textsOfEachStateInBothLanguages() {
        const struct {
            TrayTipState state;
            const char* russian;
            const char* english;
        } cases[] = {
            {State(TrayTipState::Connected, true, true),
             "Internet access\nДенег на счету: 1234.567\nОсталось МБ: 5120.00\nХватит до 28.12\n"
             "Обновлено 13:46",
             "Internet access\nBalance: 1234.567\nMB left: 5120.00\nLasts until 28 Dec\n"
             "Updated 13:46"},
            {State(TrayTipState::Connected),  // no forecast date: no such line
             "Internet access\nДенег на счету: 1234.567\nОсталось МБ: 5120.00\nОбновлено 13:46",
             "Internet access\nBalance: 1234.567\nMB left: 5120.00\nUpdated 13:46"},
            {State(TrayTipState::Connecting, true, true),
             "Internet access\nПодключение...\nДенег на счету: 1234.567 (на 01.12 13:46)",
             "Internet access\nConnecting...\nBalance: 1234.567 (as of 1 Dec 13:46)"},
            {State(TrayTipState::Waiting),
             "Internet access\nНет связи, новая попытка в 13:47\nДенег на счету: 1234.567 (на "
             "01.12 13:46)",
             "Internet access\nNo connection, next try at 13:47\nBalance: 1234.567 (as of 1 Dec "
             "13:46)"},
            {State(TrayTipState::Waiting, false), "Internet access\nНет связи, новая попытка в 13:47",
             "Internet access\nNo connection, next try at 13:47"},
            {State(TrayTipState::Disconnected, true, true),
             "Internet access\nДенег на счету: 1234.567 (на 01.12 13:46)",
             "Internet access\nBalance: 1234.567 (as of 1 Dec 13:46)"},
            {State(TrayTipState::Disconnected, false), "Internet access", "Internet access"},
        };
        // No support line here, so each tip is the heading plus the state's lines.
        for (const auto& c : cases)
            QCOMPARE(ComposeTrayTip(TrayTipLines(c.state)), QString::fromUtf8(c.russian));

        QTranslator english;
        // If the load fails, the English comparisons would really be run against Russian text, so
        // it must succeed.
        QVERIFY(english.load(QStringLiteral(":/brin/i18n/brin2_en.qm")));
        QCoreApplication::installTranslator(&english);
        for (const auto& c : cases)
            QCOMPARE(ComposeTrayTip(TrayTipLines(c.state)), QString::fromUtf8(c.english));
        // Removed again so later tests compose their tips in Russian.
        QCoreApplication::removeTranslator(&english);
    }

    void fitsWithinTheLimitCutAtALineAndKeepsTheLastLine() {
        const QString support = QStringLiteral("Support: +1 555 0100, help@provider.example");
        TrayTipState widest = State(TrayTipState::Connected, true, true);
        // These extreme values give the longest numbers the lines can hold, so the four lines and
        // the support line cannot all fit within the limit.
        widest.balance = INT32_MIN;
        widest.remainingBytes = INT64_MAX;
        const QStringList lines = TrayTipLines(widest);
        // TrayTipLines gives balance, MB left, forecast date and update time; the "Internet
        // access" heading comes from ComposeTrayTip.
        QCOMPARE(lines.size(), 4);

        const QString tip = ComposeTrayTip(lines, support);
        QVERIFY2(tip.size() <= kTrayTipLimit, qPrintable(tip));
        QStringList shown = tip.split(QLatin1Char('\n'));
        QCOMPARE(shown.first(), QStringLiteral("Internet access"));
        QCOMPARE(shown.last(), support);
        // Drops the heading and the support line, leaving only the account lines that were kept.
        shown = shown.mid(1, shown.size() - 2);
        QVERIFY2(shown.size() < lines.size(), "something had to go");
        QCOMPARE(shown, lines.mid(0, shown.size()));  // whole lines, the first ones, in order

        // A line that does not fit ends the tip there, even when a shorter one follows.
        const QStringList uneven = {QString(60, QLatin1Char('a')), QString(60, QLatin1Char('b')),
                                    QStringLiteral("short")};
        // "Internet access\n" is 16 characters; adding 60 a's makes 76, and "\n" plus 60 b's would
        // reach 137, over 127. So the tip stops after the a's, and the short line is never tried.
        QCOMPARE(ComposeTrayTip(uneven),
                 QStringLiteral("Internet access\n") + uneven[0]);

        // A last line too long on its own is cut after a whole word.
        QString words;
        while (words.size() < 200) words += QStringLiteral("word%1 ").arg(words.size());
        // Everything after the first newline, which is the support line alone, since no account
        // lines are given.
        const QString cut = ComposeTrayTip({}, words.trimmed()).section(QLatin1Char('\n'), 1);
        // 16 is the length of the heading and its newline, which come before the support line.
        QVERIFY(cut.size() <= kTrayTipLimit - 16);
        QVERIFY2(cut.endsWith(QChar(0x2026)), qPrintable(cut));
        // Without the ellipsis, the text followed by a space must begin the original, so the cut
        // fell at the end of a whole word.
        const QString kept = cut.chopped(1);
        QVERIFY(words.startsWith(kept + QLatin1Char(' ')));
        // 200 x's with no space give no word to end at, so the support line is left out entirely.
        QCOMPARE(ComposeTrayTip({}, QString(200, QLatin1Char('x'))),
                 QStringLiteral("Internet access"));  // no word to end at: left out
    }

    // The tip follows the session, and a tick that changes nothing does not touch it.
    void windowSetsTheTipOnlyWhenAValueChanges() {
        TempDir dir;
        {
            // Eight days of 1.000 a day: the forecast gives a date.
            const int32_t now = FakeClock().Now();
            std::string csv = "time,balance_milli,remaining_bytes\n";
            // d from 8 down to 1 gives balances 150000 down to 143000 one day apart, so 143.000 is
            // the last value seen at 414.
            for (int d = 8; d >= 1; --d) csv += Line(now - d * 86400, 150000 - (8 - d) * 1000);
            QFile f(QStringLiteral("usage.csv"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(csv.data(), static_cast<qint64>(csv.size()));
        }
        IniValues values;
        // With keepConn the window starts out waiting to retry, which is why the first tip says
        // there is no connection.
        values.keepConn = true;
        const QString support = QString::fromUtf8("Поддержка: 8 800 000-00-00");
        // The provider's support number becomes the tip's last line, after the prefix "Поддержка:
        // ".
        WindowFixture s(values, "alice", "secret", [](int) {  // brin.ini names the server
            ProviderSettings provider;
            provider.support = "8 800 000-00-00";
            return provider;
        });

        QVERIFY2(s.Tray()->toolTip().contains(QString::fromUtf8("Нет связи, новая попытка в ")),
                 qPrintable(s.Tray()->toolTip()));
        QVERIFY2(s.Tray()->toolTip().contains(QString::fromUtf8("Денег на счету: 143.000 (на ")),
                 qPrintable(s.Tray()->toolTip()));

        // Set before connecting, so the first reply's balance is 142.000 and differs from the
        // stored 143.000.
        s.server.Subscriber().balance = 142000;
        s.Button(kIdConnect)->click();
        // The state changes to connecting before the server answers.
        s.Tick();  // HELLO out, no answer yet
        QVERIFY2(s.Tray()->toolTip().contains(QString::fromUtf8("Подключение...")), qPrintable(s.Tray()->toolTip()));
        // Pump lets the fake server answer HELLO, and the next Tick sees the connection.
        s.server.Pump();
        s.Tick();  // connected
        s.Poll();  // the first reply
        QVERIFY2(s.Tray()->toolTip().startsWith(QString::fromUtf8(
                     "Internet access\nДенег на счету: 142.000\nОсталось МБ: ")),
                 qPrintable(s.Tray()->toolTip()));
        QVERIFY2(s.Tray()->toolTip().contains(QString::fromUtf8("\nХватит до ")), qPrintable(s.Tray()->toolTip()));
        QVERIFY(s.Tray()->toolTip().contains(QString::fromUtf8("\nОбновлено ")));

        // The provider's support line stays the last line under the account's.
        QVERIFY2(s.Tray()->toolTip().endsWith(QString::fromUtf8("\nОбновлено %1\n%2")
                                         .arg(QDateTime::fromSecsSinceEpoch(s.clock.Now())
                                                  .toString(QStringLiteral("HH:mm")),
                                              support)),
                 qPrintable(s.Tray()->toolTip()));
        QVERIFY(s.Tray()->toolTip().size() <= kTrayTipLimit);

        // TipSets counts how often the tip was set; idle ticks that change no shown value must
        // leave it as it is.
        const unsigned sets = s.TipSets();
        for (int i = 0; i < 20; ++i) {  // idle seconds within the poll period
            s.clock.Advance(1);
            s.Tick();
        }
        QCOMPARE(s.TipSets(), sets);

        // A value that changes is shown: the balance of the next reply.
        s.server.Subscriber().balance = 141000;
        const int polls = s.server.PollReplies();
        // Up to 15 one-second steps until the server has answered one more poll.
        for (int i = 0; i < 15 && s.server.PollReplies() == polls; ++i) {
            s.clock.Advance(1);
            s.Tick();
            s.server.Pump(20);
        }
        s.Tick();  // takes the reply
        // Exactly one more set: only the balance changed.
        QCOMPARE(s.TipSets(), sets + 1);
        QVERIFY2(s.Tray()->toolTip().contains(QString::fromUtf8("Денег на счету: 141.000\n")),
                 qPrintable(s.Tray()->toolTip()));

        // With KeepConn on, disconnecting goes back to waiting, showing the last balance with its
        // "as of" time.
        s.Button(kIdDisconnect)->click();  // KeepConn waits again, with what was last seen
        s.Tick();
        QVERIFY2(s.Tray()->toolTip().contains(QString::fromUtf8("Нет связи, новая попытка в ")),
                 qPrintable(s.Tray()->toolTip()));
        QVERIFY2(s.Tray()->toolTip().contains(QString::fromUtf8("Денег на счету: 141.000 (на ")),
                 qPrintable(s.Tray()->toolTip()));
        const unsigned waiting = s.TipSets();
        // Five seconds of waiting change no shown value, so the tip is not set again.
        s.clock.Advance(5);
        s.Tick(5);
        QCOMPARE(s.TipSets(), waiting);
    }
};

// A full application rather than a guiless one, since the fixture builds widgets and a tray icon.
QTEST_MAIN(TrayTipTest)
#include "TrayTipTest.moc"
