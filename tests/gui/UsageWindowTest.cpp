// «История баланса» and the low-balance notification: the tray item opens the window over
// usage.csv, its field is stored as LowBalance, each poll reply adds its line and a crossing of
// LowBalance notifies once.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "settings/VolumeSerial.h"
#include "tests/gui/WindowFixture.h"
#include "ui/DesktopNotice.h"

namespace {

struct Notice {
    QString title;
    QString text;
};
std::vector<Notice>& Notices() {
    static std::vector<Notice> notices;
    return notices;
}
void RecordNotice(TrayIcon*, const QString& title, const QString& text) {
    Notices().push_back({title, text});
}

// A reply carrying `balance` and the remaining traffic, 31 s after the last.
void Reply(WindowFixture& s, int32_t balance, int64_t remaining = 2147483648) {
    s.server.Subscriber().balance = balance;
    s.server.Subscriber().remainingBytes = remaining;
    s.clock.Advance(31);
    const int polls = s.server.PollReplies();
    for (int i = 0; i < 3 && s.server.PollReplies() == polls; ++i) {
        s.Tick();
        s.server.Pump(20);
    }
    s.Tick();  // takes the reply
}

// The window's parts as a user finds them: a field by the name a screen reader says, OK by its
// text, a label by what it shows, the chart by the summary it gives a screen reader.
QLineEdit* Field(QWidget* window, const char* name) {
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
        if (field->accessibleName() == QString::fromUtf8(name)) return field;
    return nullptr;
}
QLineEdit* Threshold(QWidget* window) {
    return Field(window, "Предупредить, когда на счету меньше");
}
QLineEdit* Days(QWidget* window) {
    return Field(window, "Предупредить, когда денег хватит на столько дней или меньше");
}
void ClickOk(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("OK")) return b->click();
    QFAIL("no OK button");
}
QStringList Labels(QWidget* window) {
    QStringList texts;
    for (QLabel* l : window->findChildren<QLabel*>()) texts << l->text();
    return texts;
}
QString ChartSummary(QWidget* window) {
    const UsageChart* chart = window->findChild<UsageChart*>();
    return chart != nullptr ? chart->accessibleDescription() : QString();
}

std::string Line(int64_t time, int32_t balance, int64_t remaining) {
    UsageRecord r;
    r.time = time;
    r.balance = balance;
    r.remainingBytes = remaining;
    return UsageLine(r) + "\n";
}

}  // namespace

class UsageWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        SetTrayAvailable(true);
        InstallBoxRecorder();
        SetNoticeHandler(RecordNotice);
        Notices().clear();
    }
    void cleanup() { SetNoticeHandler(nullptr); }

    void trayItemOpensTheHistoryAndTheFieldIsLowBalance() {
        TempDir dir;
        // Eight days of 150.000 falling 1.000 a day: the forecast says the day it runs out.
        const int32_t now = FakeClock().Now();  // where a fixture's clock starts
        std::string csv = "time,balance_milli,remaining_bytes\n";
        for (int d = 8; d >= 0; --d)
            csv += Line(now - d * 86400, 150000 - (8 - d) * 1000, 1073741824 - (8 - d) * 1048576);
        csv += "not a line\n";
        {
            QFile f(QStringLiteral("usage.csv"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(csv.data(), static_cast<qint64>(csv.size()));
        }
        WindowFixture fresh;  // reads usage.csv at its start
        QCOMPARE(fresh.clock.Now(), now);
        QCOMPARE(Captions(fresh.TrayMenu()).last(), QString::fromUtf8("История баланса"));
        fresh.TrayMenu()->actions().last()->trigger();
        UsageWindow* w = fresh.History();
        QVERIFY(w != nullptr && w->isVisible());
        QCOMPARE(w->windowTitle(), QString::fromUtf8("История баланса"));
        // Every line of the nine days is on the chart: the oldest is its highest balance.
        QCOMPARE(ChartSummary(w),
                 QString::fromUtf8("Баланс от 142.000 до 150.000, сейчас 142.000; остаток трафика "
                                   "от 1016.00 до 1024.00 МБ, сейчас 1016.00 МБ"));
        const LocalDate f = LocalDateOf(now + 142 * 86400);  // 142.000 left at 1.000 a day
        const QString until = QDate(f.year, f.month, f.day).toString(QStringLiteral("dd.MM.yyyy"));
        QVERIFY(Labels(w).contains(
            QString::fromUtf8("Денег хватит до %1 (расход 1.000 в день)").arg(until)));
        QVERIFY(Threshold(w)->text().isEmpty());  // no LowBalance yet

        // A bad sum says so and stores nothing; a good one is stored, and the other keys stay.
        Threshold(w)->setText(QStringLiteral("lots"));
        ClickOk(w);
        QVERIFY(w->isVisible());
        QVERIFY(Labels(w).contains(QString::fromUtf8("Введите сумму, например 100 или 99.50")));
        QCOMPARE(StoredValue("LowBalance"), std::string());
        Threshold(w)->setText(QStringLiteral("99,5"));
        ClickOk(w);
        QVERIFY(!w->isVisible());
        QCOMPARE(StoredValue("LowBalance"), std::string("99.500"));
        QCOMPARE(StoredValue("Login"), std::string("alice"));
        fresh.Login();  // the warning is in force at once
        Reply(fresh, 99000);
        QCOMPARE(Notices().size(), size_t{1});
        QCOMPARE(Notices()[0].title, QString::fromUtf8("Мало денег на счету"));

        // Opened again it shows the stored value; emptied and taken, no warning any more.
        fresh.dlg->OnCommand(kCmdHistoryDisconnectedMenu);
        QCOMPARE(Threshold(w)->text(), QStringLiteral("99.500"));
        Threshold(w)->clear();
        ClickOk(w);
        QCOMPARE(StoredValue("LowBalance"), std::string());
        Reply(fresh, 150000);
        Reply(fresh, 90000);
        QCOMPARE(Notices().size(), size_t{1});  // no warning any more
        QVERIFY(RecordedBoxes().empty());
    }

    void crossingLowBalanceNotifiesOnceWithTheForecast() {
        TempDir dir;
        {
            SettingsStore store(VolumeSerialNumber());
            store.StoreLowBalance("100");
            store.SaveFile();
        }
        WindowFixture fresh;  // LowBalance read at the start
        fresh.Login();
        fresh.dlg->OnCommand(kCmdHistoryConnectedMenu);  // open while the replies come
        Reply(fresh, 120000);
        Reply(fresh, 100000);  // at the threshold: not below it
        QVERIFY(Notices().empty());
        Reply(fresh, 99000);
        QCOMPARE(Notices().size(), size_t{1});
        QCOMPARE(Notices()[0].title, QString::fromUtf8("Мало денег на счету"));
        QVERIFY2(
            Notices()[0].text.startsWith(QString::fromUtf8("На счету 99.000, меньше 100.000. ")),
            qPrintable(Notices()[0].text));
        QVERIFY(Notices()[0].text.endsWith(
            QString::fromUtf8("Для прогноза нужна история хотя бы за сутки")));
        Reply(fresh, 98000);
        Reply(fresh, 98000);
        QCOMPARE(Notices().size(), size_t{1});  // still below: no second one
        Reply(fresh, 150000);                   // a top-up, then the next crossing
        Reply(fresh, 90000);
        QCOMPARE(Notices().size(), size_t{2});

        // Every reply that changed something has its line, and the open window follows them.
        const std::string csv = ReadFile("usage.csv");
        QCOMPARE(std::count(csv.begin(), csv.end(), '\n'), 7L);  // header and 6 changes
        QCOMPARE(ChartSummary(fresh.History()),
                 QString::fromUtf8("Баланс от 90.000 до 150.000, сейчас 90.000; остаток трафика "
                                   "от 2048.00 до 2048.00 МБ, сейчас 2048.00 МБ"));
    }

    // The money lasts two and a half more days: one notice at the first reply, its state kept
    // in brin.ini so the next start is quiet; the days field beside LowBalance sets LowDays.
    void runsOutSoonNoticeOnceAndTheDaysField() {
        TempDir dir;
        const int32_t now = FakeClock().Now();
        std::string csv = "time,balance_milli,remaining_bytes\n";
        for (int k = 32; k >= 0; --k) csv += Line(now - 60 - k * 6 * 3600, 2500 + k * 250, 0);
        {
            QFile f(QStringLiteral("usage.csv"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(csv.data(), static_cast<qint64>(csv.size()));
        }
        const LocalDate until = LocalDateOf(now + 5 * 86400 / 2);
        {
            WindowFixture first;
            first.server.Subscriber().balance = 2500;
            first.Login();
            first.Poll();
            first.Poll();
            QCOMPARE(Notices().size(), size_t{1});
            QCOMPARE(Notices()[0].title, QString::fromUtf8("Деньги скоро закончатся"));
            QCOMPARE(Notices()[0].text,
                     QString::fromUtf8("Денег хватит до %1 (расход 1.000 в день)")
                         .arg(QDate(until.year, until.month, until.day)
                                  .toString(QStringLiteral("dd.MM.yyyy"))));
            QCOMPARE(StoredValue("LowDaysWarned"), until.Iso());

            first.dlg->OnCommand(kCmdHistoryConnectedMenu);
            UsageWindow* w = first.History();
            QCOMPARE(Days(w)->text(), QStringLiteral("3"));  // the default
            Days(w)->setText(QStringLiteral("a week"));
            ClickOk(w);
            QVERIFY(w->isVisible());
            QVERIFY(Labels(w).contains(QString::fromUtf8("Введите число дней от 0 до 365")));
            Days(w)->setText(QStringLiteral("10"));
            ClickOk(w);
            QVERIFY(!w->isVisible());
            QCOMPARE(StoredValue("LowDays"), std::string("10"));
            first.dlg->OnCommand(kCmdHistoryConnectedMenu);  // opened again: the days in force
            QCOMPARE(Days(w)->text(), QStringLiteral("10"));
            w->reject();
        }
        {
            WindowFixture again;  // inside the window already, and told: nothing new
            again.server.Subscriber().balance = 2500;
            again.Login();
            again.Poll();
            QCOMPARE(Notices().size(), size_t{1});
            again.dlg->OnCommand(kCmdHistoryConnectedMenu);
            UsageWindow* w = again.History();
            QCOMPARE(Days(w)->text(), QStringLiteral("10"));
            Days(w)->clear();  // never
            ClickOk(w);
            QCOMPARE(StoredValue("LowDays"), std::string("0"));
        }
        WindowFixture never;
        never.dlg->OnCommand(kCmdHistoryDisconnectedMenu);
        QVERIFY(Days(never.History())->text().isEmpty());
        QVERIFY(RecordedBoxes().empty());
    }
};

QTEST_MAIN(UsageWindowTest)
#include "UsageWindowTest.moc"
#include "tests/support/FakeClock.h"
