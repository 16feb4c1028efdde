// The main window from start-up through the refresh tick: fields, account values, counters, status,
// connected state, messages.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "tests/gui/WindowFixture.h"

namespace {

const QString kNoAnswer = QString::fromUtf8("Сервер не отвечает, проверьте настройки сети");
const QString kRejected = QString::fromUtf8("Неверный логин или пароль...");
const QStringList kDisconnectedMenu = {QString::fromUtf8("Выход"), QString::fromUtf8("Окно программы"),
                                       QString::fromUtf8("Подключить"),
                                       QString::fromUtf8("История баланса")};
const QStringList kConnectedMenu = {QString::fromUtf8("Выход"), QString::fromUtf8("Окно программы"),
                                    QString::fromUtf8("Отключить"),
                                    QString::fromUtf8("История баланса")};

// The whole text is readable in its field.
bool Fits(const QLabel* label) {
    return label->fontMetrics().horizontalAdvance(label->text()) <= label->width();
}

// Whether the settings dialog, opened now, keeps the server's address from being edited.
bool SettingsLockServer(WindowFixture& s) {
    bool locked = false;
    QTimer::singleShot(0, [&] {
        locked = IpEdit(s.Settings())->isReadOnly();
        s.Settings().reject();
    });
    s.Button(kIdSettings)->click();
    return locked;
}

}  // namespace

class MainWindowTest : public WindowTestCase {
    Q_OBJECT
private slots:
    void firstStartWithoutIni() {
        IniValues none;
        none.written = false;
        WindowFixture s(none);
        QCOMPARE(s.dlg->windowTitle(), QString::fromUtf8("Сорвель-А ver 1.2"));
        QLineEdit* login = s.Field(kIdLogin);
        QLineEdit* password = s.Field(kIdPassword);
        QVERIFY(login->text().isEmpty());
        QVERIFY(password->text().isEmpty());
        QCOMPARE(login->maxLength(), 16);
        QCOMPARE(password->maxLength(), 8);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(s.Label(kIdBalance)->text(), QStringLiteral("0.0"));
        QCOMPARE(s.Label(kIdRemaining)->text(), QStringLiteral("0.0"));
        QVERIFY(s.Label(kIdStatus)->text().isEmpty());
        QCOMPARE(s.LampColour(), QColor(255, 0, 0));
        QCOMPARE(s.TrayColour(), QStringLiteral("red"));
        QVERIFY(s.Tray()->isVisible());
        // Not even connecting: AutoConnect is off by default.
        QCOMPARE(s.Tray()->toolTip(), QStringLiteral("Internet access"));
        QCOMPARE(Captions(s.TrayMenu()), kDisconnectedMenu);
        QTreeWidget* list = s.Counters();
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Traffic"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Total (M)"));
        // Both columns are in view side by side, each under a heading that reads whole.
        QVERIFY(list->columnWidth(0) + list->columnWidth(1) <= list->viewport()->width());
        for (int column : {0, 1})
            QVERIFY(list->header()->fontMetrics().horizontalAdvance(
                        list->headerItem()->text(column)) < list->columnWidth(column));
        // A window of one size, everything in it whole and nothing over anything else.
        QCOMPARE(s.dlg->minimumSize(), s.dlg->maximumSize());
        QVERIFY2(LayoutFaults(s.dlg.get()).isEmpty(),
                 qPrintable(LayoutFaults(s.dlg.get()).join(u'\n')));
        QVERIFY(login->isEnabled() && password->isEnabled());
        QStringList tabOrder;
        QWidget* w = login;
        do {
            tabOrder << w->objectName();
            w = w->nextInFocusChain();
        } while (w != login && tabOrder.size() < 40);
        tabOrder.removeAll(QString());  // the labels and frames take no focus
        QStringList focusable;
        for (const QString& name : tabOrder)
            if (s.dlg->findChild<QWidget*>(name)->focusPolicy() & Qt::TabFocus) focusable << name;
        QCOMPARE(
            focusable,
            QStringList({QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1003"),
                         QStringLiteral("1004"), QStringLiteral("1011"), QStringLiteral("1015"),
                         QStringLiteral("1017"), QStringLiteral("1024"), QStringLiteral("1025")}));
        QCOMPARE(ReadFile("brin.ini").substr(0, 16), std::string("SavePassword = 1"));
        QCOMPARE(StoredValue("Port"), std::string("5001"));
        QCOMPARE(StoredValue("AutoConnect"), std::string("0"));
    }

    // Left to its own timer the window follows the session: nobody drives its ticks.
    void windowRefreshesByItself() {
        WindowFixture s;
        s.server.Subscriber().balance = 7000;
        QTimer answers;  // the server answers whenever the test's loop runs
        QObject::connect(&answers, &QTimer::timeout, [&] { s.server.Pump(0); });
        answers.start(20);
        s.LetTicksRun();
        s.Button(kIdConnect)->click();
        QTRY_COMPARE_WITH_TIMEOUT(s.LampColour(), QColor(0, 255, 0), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(s.Label(kIdBalance)->text(), QStringLiteral("7.000"), 3000);
    }

    void autoConnectStartsEvenWithEmptyFields() {
        FakeClock clock;
        LoopbackServer server(clock, "", "");
        IniValues values;
        values.port = server.Port();
        values.login.clear();
        values.password.clear();
        values.autoConnect = true;
        WriteIni(values);
        Brin2Dlg dlg(&clock);
        const std::string before = ReadFile("brin.ini");  // as the store's construction left it
        dlg.OnInitDialog();
        server.Pump();
        QCOMPARE(server.Handshakes(), 1);
        QCOMPARE(ReadFile("brin.ini"), before);
    }

    // A hand-edited brin.ini may hold texts longer than the fields: taking the fields says what
    // is too long, and the engine gets them cut to their fields (else the address would not
    // parse and the server would not know the login).
    void overlongStoredTextsStayBounded() {
        IniValues values;
        values.login = "abcdefghijklmnopqrst";  // 20 characters
        values.ip = "127.000.000.001xyz";       // 18 characters
        WindowFixture s(values, "abcdefghijklmnop");
        QCOMPARE(s.Field(kIdLogin)->text(), QStringLiteral("abcdefghijklmnopqrst"));
        s.Login();
        QCOMPARE(RecordedBoxes().size(), size_t(1));
        QCOMPARE(RecordedBoxes()[0].text,
                 QStringLiteral("Please enter no more than 16 characters."));
        QCOMPARE(s.server.Handshakes(), 1);
        QCOMPARE(s.LampColour(), QColor(0, 255, 0));
    }

    void balanceFormats() {
        WindowFixture s;
        s.Tick();
        QCOMPARE(s.Label(kIdBalance)->text(), QStringLiteral("0.0"));  // 0 is not formatted
        s.Login();
        const struct {
            int32_t balance;
            const char* shown;
        } cases[] = {
            {1234567, "1234.567"},       {5, "0.005"}, {-1, "-0.001"}, {-1500, "-1.500"},
            {INT32_MIN, "-2147483.648"}, {0, "0.000"},
        };
        for (const auto& c : cases) {
            s.server.Subscriber().balance = c.balance;
            s.NextPoll();
            QCOMPARE(s.Label(kIdBalance)->text(), QString::fromUtf8(c.shown));
            QVERIFY(Fits(s.Label(kIdBalance)));
            // The tray's tip tells the same balance.
            QVERIFY2(s.Tray()->toolTip().contains(QString::fromUtf8("Денег на счету: %1\n")
                                                      .arg(QString::fromUtf8(c.shown))),
                     qPrintable(s.Tray()->toolTip()));
        }
    }

    void counterRows() {
        WindowFixture s;
        s.Login();
        Account& account = s.server.Subscriber();
        account.counters = {
            {7, "", 1572864},
            {8, "idle", 0},  // no row (the rows' rule and texts are core's)
            {9, "ABCDEFGHIJKLMNOP", 5368709120},
        };
        account.remainingBytes = 5368709120;
        s.Poll();
        QCOMPARE(s.CounterRows(), QStringList({QStringLiteral("traffic 7|1.50"),
                                               QStringLiteral("ABCDEFGHIJKLMNOP|5120.00")}));
        QCOMPARE(s.Label(kIdRemaining)->text(), QStringLiteral("5120.00 (M)"));
        QVERIFY(Fits(s.Label(kIdRemaining)));
        QTreeWidget* list = s.Counters();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {  // values read whole
            const QString value = list->topLevelItem(i)->text(1);
            QVERIFY2(list->fontMetrics().horizontalAdvance(value) < list->columnWidth(1),
                     qPrintable(value));
        }

        // The next reply: one counter moves, one becomes empty, two more come. The rows say
        // what a list built anew would, and the row before the change stays the same row.
        list->topLevelItem(0)->setData(0, Qt::UserRole, 42);  // marks the row
        account.counters[2].bytes = 0;
        account.counters[0].bytes = 2 * 1048576;
        account.counters.push_back({10, "new", 1048576});
        account.counters.push_back({11, "", 3 * 1048576});
        s.NextPoll();
        QCOMPARE(s.CounterRows(),
                 QStringList({QStringLiteral("traffic 7|2.00"), QStringLiteral("new|1.00"),
                              QStringLiteral("traffic 11|3.00")}));
        QCOMPARE(list->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 42);
        account.counters.back().bytes = 0;  // the last row goes
        s.NextPoll();
        QCOMPARE(s.CounterRows(),
                 QStringList({QStringLiteral("traffic 7|2.00"), QStringLiteral("new|1.00")}));

        // Every counter empty: no rows; remaining 0 shows as 0.00 (M).
        for (ServerCounter& counter : account.counters) counter.bytes = 0;
        account.remainingBytes = 0;
        s.NextPoll();
        QCOMPARE(list->topLevelItemCount(), 0);
        QCOMPARE(s.Label(kIdRemaining)->text(), QStringLiteral("0.00 (M)"));
    }

    // Balance, counters and a message travel from the server through a real poll reply.
    void pollReplyReachesTheWindow() {
        WindowFixture s;
        s.Login();
        Account& account = s.server.Subscriber();
        account.balance = -1500;
        account.remainingBytes = 3 * 1048576;
        account.counters = {
            {3, "\xcc\xe5\xf1\xf2\xed\xfb\xe9", 1572864}};  // "Местный" in Windows-1251
        account.messages.push_back({true, 1236431109, "Hello"});
        s.Poll();
        QCOMPARE(s.Label(kIdBalance)->text(), QStringLiteral("-1.500"));
        QCOMPARE(s.Label(kIdRemaining)->text(), QStringLiteral("3.00 (M)"));
        QCOMPARE(s.CounterRows(), QStringList({QString::fromUtf8("Местный|1.50")}));
        QCOMPARE(RecordedBoxes().size(), size_t(1));
    }

    void statusTexts() {
        IniValues values;
        values.keepConn = false;
        WindowFixture s(values, "mallory");  // the server's account is not the one brin.ini names

        s.Button(kIdConnect)->click();
        s.server.LoseDatagrams();  // the HELLO is lost: NoAnswer after the HELLO wait
        s.Field(kIdLogin)->setText(QStringLiteral("typed"));
        s.clock.Advance(4);
        s.Tick();
        QCOMPARE(s.Label(kIdStatus)->text(), kNoAnswer);
        QCOMPARE(s.Field(kIdLogin)->text(), QStringLiteral("alice"));  // the fill replaces typing

        s.Button(kIdConnect)->click();  // the server echoes its own login, "mallory": Rejected
        s.server.Pump();
        s.Tick();
        QCOMPARE(s.Label(kIdStatus)->text(), kRejected);
    }

    void lostSessionLeavesStatusLine() {
        WindowFixture s;
        s.Login();
        QVERIFY(s.Label(kIdStatus)->text().isEmpty());
        s.Tick();  // POLL 1
        // From here on the server is not pumped: no POLL is answered.
        for (int missed = 1; missed <= 3; ++missed) {
            s.clock.Advance(30);
            s.Tick();                  // time-out
            if (missed < 3) s.Tick();  // the next POLL
        }
        QVERIFY(s.Label(kIdStatus)->text().isEmpty());
        QCOMPARE(s.TrayColour(), QStringLiteral("red"));
        QCOMPARE(Captions(s.TrayMenu()), kDisconnectedMenu);
        QVERIFY(!s.Field(kIdLogin)->isReadOnly());
        QVERIFY(!s.Field(kIdPassword)->isReadOnly());
        QCOMPARE(s.LampColour(), QColor(255, 0, 0));
    }

    void connectedSwitch() {
        WindowFixture s;
        s.Button(kIdConnect)->click();  // lost: the status line tells so
        s.server.LoseDatagrams();
        s.clock.Advance(4);
        s.Tick();
        QCOMPARE(s.Label(kIdStatus)->text(), kNoAnswer);
        QVERIFY(s.dlg->isVisible());
        QVERIFY(!SettingsLockServer(s));
        s.Login();
        QCOMPARE(s.TrayColour(), QStringLiteral("green"));
        QCOMPARE(Captions(s.TrayMenu()), kConnectedMenu);
        QVERIFY(s.Field(kIdLogin)->isReadOnly());
        QVERIFY(s.Field(kIdPassword)->isReadOnly());
        QVERIFY(s.Label(kIdStatus)->text().isEmpty());
        QVERIFY(!s.dlg->isVisible());  // hidden to the tray at the first connection
        QCOMPARE(s.LampColour(), QColor(0, 255, 0));
        QVERIFY(SettingsLockServer(s));

        s.dlg->OnShowWindow();
        s.Button(kIdDisconnect)->click();
        QCOMPARE(s.server.Logouts(), 0);  // sent; the server reads it below
        s.server.Pump();
        QCOMPARE(s.server.Logouts(), 1);
        QCOMPARE(s.TrayColour(), QStringLiteral("green"));  // shown state follows at the next tick
        s.Tick();
        QCOMPARE(s.TrayColour(), QStringLiteral("red"));
        QCOMPARE(Captions(s.TrayMenu()), kDisconnectedMenu);
        QVERIFY(!s.Field(kIdLogin)->isReadOnly());
        QVERIFY(!SettingsLockServer(s));
        QCOMPARE(s.LampColour(), QColor(255, 0, 0));

        s.Login();  // a later connection does not hide the window again
        QCOMPARE(s.TrayColour(), QStringLiteral("green"));
        QVERIFY(s.dlg->isVisible());
    }

    void keepConnWaitsMoreThan30Seconds() {
        IniValues values;
        values.keepConn = true;
        WindowFixture s(values);  // constructed at T
        s.clock.Advance(30);
        s.Tick();
        s.server.Pump(50);
        QCOMPARE(s.server.Handshakes(), 0);
        s.clock.Advance(1);
        s.Tick();
        s.server.Pump();
        QCOMPARE(s.server.Handshakes(), 1);
    }

    void messageWithWindowClosedShowsBox() {
        WindowFixture s;
        s.Login();
        s.server.Subscriber().messages.push_back({true, 1236431109, "Line one\r\nLine two"});
        s.Poll();
        QCOMPARE(RecordedBoxes().size(), size_t(1));
        const RecordedBox& box = RecordedBoxes()[0];
        const QString time = QString::fromStdString(MessageHistory::FormatMessageTime(1236431109));
        QCOMPARE(box.caption, QStringLiteral("Internet access: Message"));
        QCOMPARE(box.icon, BoxIcon::None);
        QVERIFY(!box.hasOwner);
        QCOMPARE(box.text, time + QStringLiteral("\nLine one\nLine two\n"));
        QCOMPARE(ReadFile("history.ini"), time.toStdString() + "\r\nLine one\r\nLine two\r\n\r\n");
        s.Tick(2);
        QCOMPARE(RecordedBoxes().size(), size_t(1));  // shown once
    }

    // The tick keeps running inside the message window's modal loop, and a new
    // message lands in the open window instead of a box.
    void messageReachesOpenWindow() {
        std::string history;
        for (int i = 0; i < 40; ++i)
            history += MessageHistory::FormatMessageTime(1236431109 + i) + "\r\nold entry\r\n\r\n";
        WriteFile("history.ini", history);
        WindowFixture s;
        s.Login();
        s.server.Subscriber().messages.push_back({true, 1236431200, "fresh news"});
        bool wasOpen = false;
        bool scrolledToEnd = false;
        QString shown;
        bool openedAtEnd = false;
        QTimer::singleShot(0, [&] {
            wasOpen = s.Messages()->isVisible();
            QPlainTextEdit* edit = s.MessageView();
            openedAtEnd =
                !edit->textCursor().hasSelection() && edit->verticalScrollBar()->maximum() > 0 &&
                edit->verticalScrollBar()->value() == edit->verticalScrollBar()->maximum();
            s.Poll();
            shown = edit->toPlainText();
            QScrollBar* bar = edit->verticalScrollBar();
            scrolledToEnd = bar->maximum() > 0 && bar->value() == bar->maximum();
            s.Messages()->reject();
        });
        s.Button(kIdMessages)->click();
        QVERIFY(wasOpen);
        QVERIFY(openedAtEnd);  // nothing selected, the newest entries in view
        QVERIFY(!s.Messages()->isVisible());
        QVERIFY(RecordedBoxes().empty());
        QVERIFY(shown.startsWith(QString::fromStdString(MessageHistory::FormatMessageTime(1236431109))));
        QVERIFY(shown.endsWith(QStringLiteral("fresh news\n\n")));
        QVERIFY(scrolledToEnd);
        QVERIFY(ReadFile("history.ini").find("fresh news\r\n\r\n") != std::string::npos);
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
