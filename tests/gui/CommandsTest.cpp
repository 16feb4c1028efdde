// Commands, tray menus, window events and the exit path of the main window.
#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <csignal>

#include "settings/ProviderFile.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/TestSeams.h"
#include "ui/ExitSignals.h"
#include "ui/Pager.h"

namespace {

QMessageBox* OpenMessageBox() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible())
            return box;
    return nullptr;
}

// Catches what QDesktopServices would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls << url; }
};

}  // namespace

class CommandsTest : public WindowTestCase {
    Q_OBJECT
private slots:
    void connectWithSavePasswordOff() {
        IniValues values;
        values.savePassword = false;
        WindowFixture s(values);
        s.Field(kIdLogin)->setText(QStringLiteral("alice"));
        s.Field(kIdPassword)->setText(QStringLiteral("secret"));
        s.Button(kIdConnect)->click();
        QCOMPARE(StoredPassword(), std::string());  // the scrambled empty password
        QCOMPARE(StoredValue("Login"), std::string("alice"));
        QCOMPARE(StoredValue("Port"), std::to_string(s.server.Port()));
        s.server.Pump();
        s.Tick();
        QCOMPARE(s.TrayColour(), QStringLiteral("green"));  // the typed password reached the server
    }

    void connectRepeatedDuringLogin() {
        WindowFixture s;
        for (const char* login : {"alice", "bob", "carol"}) {
            s.Field(kIdLogin)->setText(QString::fromUtf8(login));
            s.dlg->OnConnect();
            QCOMPARE(StoredValue("Login"), std::string(login));  // rewritten each time
        }
        s.server.Pump();
        QCOMPARE(s.server.Handshakes(), 1);
    }

    // Whether by the button or the tray's item, a Disconnect makes KeepConn wait its full time.
    void disconnectThenKeepConnRetry_data() {
        QTest::addColumn<bool>("fromTray");
        QTest::newRow("button") << false;
        QTest::newRow("tray item") << true;
    }
    void disconnectThenKeepConnRetry() {
        QFETCH(bool, fromTray);
        IniValues values;
        values.keepConn = true;
        WindowFixture s(values);
        s.Login();
        s.clock.Advance(100);
        if (fromTray)  // at T
            s.TrayMenu()->actions()[2]->trigger();
        else
            s.Button(kIdDisconnect)->click();
        s.server.Pump();
        QCOMPARE(s.server.Logouts(), 1);
        s.Tick();
        s.clock.Advance(30);
        s.Tick();
        s.server.Pump(50);
        QCOMPARE(s.server.Handshakes(), 1);
        s.clock.Advance(1);
        s.Tick();
        s.server.Pump();
        QCOMPARE(s.server.Handshakes(), 2);
    }

    // Push buttons and tray items of the same caption go through one handler.
    void trayItemsAndButtonsAgree() {
        WindowFixture s;
        QCOMPARE(Captions(s.TrayMenu()),
                 QStringList({QString::fromUtf8("Выход"), QString::fromUtf8("Окно программы"),
                              QString::fromUtf8("Подключить"), QString::fromUtf8("История баланса")}));
        s.TrayMenu()->actions()[2]->trigger();  // "Подключить"
        s.server.Pump();
        QCOMPARE(s.server.Handshakes(), 1);
        s.Tick();
        QCOMPARE(s.TrayMenu()->actions()[2]->text(), QString::fromUtf8("Отключить"));
        s.TrayMenu()->actions()[2]->trigger();
        s.server.Pump();
        QCOMPARE(s.server.Logouts(), 1);
    }

    void menuSwappedWhileOpenSurvivesUntilClosed() {
        WindowFixture s;
        QPointer<QMenu> open = s.TrayMenu();
        open->popup(QPoint(10, 10));
        QVERIFY(open->isVisible());
        s.Login();  // the tick swaps the menus
        QCOMPARE(Captions(s.TrayMenu())[2], QString::fromUtf8("Отключить"));
        QVERIFY(s.TrayMenu() != open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!open.isNull());
        QSignalSpy finished(s.dlg.get(), &QDialog::finished);
        open->actions()[0]->trigger();  // its "Выход" still works
        QCOMPARE(finished.count(), 1);
        open->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(open.isNull());
    }

    void trayClicks() {
        // Windows: a single left click nothing, a double click shows; a D-Bus host's one
        // activation (Linux) shows as well. A right or middle click never shows it.
        for (const bool triggerShows : {false, true}) {
            QCOMPARE(TrayActivationShowsWindow(QSystemTrayIcon::Trigger, triggerShows),
                     triggerShows);
            QVERIFY(TrayActivationShowsWindow(QSystemTrayIcon::DoubleClick, triggerShows));
            QVERIFY(!TrayActivationShowsWindow(QSystemTrayIcon::Context, triggerShows));
            QVERIFY(!TrayActivationShowsWindow(QSystemTrayIcon::MiddleClick, triggerShows));
        }
        QVERIFY(kTrayTriggerShowsWindow);  // this build is Linux's

        WindowFixture s;
        s.dlg->close();
        QVERIFY(!s.dlg->isVisible());
        emit s.Tray()->activated(QSystemTrayIcon::Context);  // the menu's business
        QVERIFY(!s.dlg->isVisible());
        emit s.Tray()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(s.dlg->isVisible());
        QVERIFY(!s.dlg->isMinimized());
        s.dlg->close();
        QVERIFY(!s.dlg->isVisible());
        emit s.Tray()->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(s.dlg->isVisible());
        QVERIFY(!s.dlg->isMinimized());
        s.dlg->close();
        s.TrayMenu()->actions()[1]->trigger();  // "Окно программы"
        QVERIFY(s.dlg->isVisible());
    }

    void exitSendsLogoutAndEnds() {
        WindowFixture s;
        s.Login();
        s.server.Pump();
        const int result = [&] {
            // DoModal's own loop runs; the tray's "Выход" ends it.
            QTimer::singleShot(0, [&] { s.TrayMenu()->actions()[0]->trigger(); });
            return s.dlg->DoModal();
        }();
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(s.dlg->ExitRequested());
        s.server.Pump();
        QCOMPARE(s.server.Logouts(), 1);
        QVERIFY(!s.Tray()->isVisible());
        QVERIFY(!s.dlg->isVisible());
    }

    // "Выход" (here a termination request) while a nested tick waits in a message
    // box: the box closes with the window, so the program really ends.
    void exitEndsNestedMessageBox() {
        WindowFixture s;
        s.Login();
        s.server.Subscriber().messages.push_back({true, 1236431109, "news"});
        SetMessageBoxHandler(nullptr);  // a real, modal box
        bool boxWasOpen = false;
        bool rescued = false;
        QTimer::singleShot(0, s.dlg.get(), [&] { s.Poll(); });  // its tick opens the box
        QTimer::singleShot(200, s.dlg.get(), [&] {
            boxWasOpen = OpenMessageBox() != nullptr;
            s.dlg->OnExit();
        });
        QTimer::singleShot(5000, s.dlg.get(), [&] {  // only if the exit path left the box open
            rescued = true;
            if (QMessageBox* box = OpenMessageBox()) box->reject();
        });
        s.dlg->DoModal();
        InstallBoxRecorder();
        QVERIFY(boxWasOpen);
        QVERIFY(!rescued);
        s.server.Pump();
        QCOMPARE(s.server.Logouts(), 1);
    }

    // After "Выход" nothing goes out but its LOGOUT, whatever loop was open when it
    // came and however KeepConn stands: the command or tick that opened the loop
    // resumes once it closes and must not connect again.
    void exitStaysAnExit_data() {
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("keepConn");
        for (const char* open : {"message box", "limit message", "settings dialog"})
            for (bool keepConn : {false, true})
                QTest::addRow("%s, KeepConn %s", open, keepConn ? "on" : "off")
                    << QString::fromLatin1(open) << keepConn;
    }
    void exitStaysAnExit() {
        QFETCH(QString, open);
        QFETCH(bool, keepConn);
        IniValues values;
        values.keepConn = keepConn;
        // A hand-edited Login longer than the field's 16: Connect shows the limit message.
        if (open == QLatin1String("limit message")) values.login = "abcdefghijklmnopqrst";
        WindowFixture s(values, open == QLatin1String("limit message") ? "abcdefghijklmnop" : "alice");
        s.Login();
        QCOMPARE(s.TrayColour(), QStringLiteral("green"));
        s.server.Pump();
        s.clock.Advance(31);  // an automatic attempt would be due at once when idle

        SetMessageBoxHandler(nullptr);  // real, modal boxes
        if (open == QLatin1String("message box")) {
            s.server.Subscriber().messages.push_back({true, 1236431109, "news"});
            QTimer::singleShot(0, s.dlg.get(), [&] { s.Poll(); });  // its tick opens the box
        } else if (open == QLatin1String("limit message")) {
            QTimer::singleShot(0, s.dlg.get(), [&] { s.dlg->OnConnect(); });
        } else {
            QTimer::singleShot(0, s.dlg.get(), [&] { s.dlg->OnSettings(); });
        }
        bool wasOpen = false;
        QTimer::singleShot(300, s.dlg.get(), [&] {
            wasOpen = OpenMessageBox() != nullptr || s.Settings().isVisible();
            s.dlg->OnExit();
        });
        QTimer::singleShot(5000, s.dlg.get(), [&] {  // only if the exit path left it open
            if (QMessageBox* box = OpenMessageBox()) box->reject();
            s.Settings().reject();
        });
        s.dlg->DoModal();
        InstallBoxRecorder();
        QVERIFY(wasOpen);
        s.clock.Advance(31);
        s.Tick(3);  // a tick that somehow still ran would find the reconnect due
        s.server.Pump();
        QCOMPARE(s.server.Logouts(), 1);
        QCOMPARE(s.server.Handshakes(), 1);
    }

    // A provider's message waits in its box while the user is away: the ticks go on
    // inside the box, so the counters of the same reply show and the session keeps polling.
    void ticksRunWhileMessageBoxWaits() {
        WindowFixture s;
        s.Login();
        Account& account = s.server.Subscriber();
        account.messages.push_back({true, 1236431109, "news"});
        account.remainingBytes = 5368709120;
        account.counters = {{1, "inet", 1572864}};
        SetMessageBoxHandler(nullptr);  // a real box
        bool boxOpen = false;
        int rows = -1;
        QString remaining;
        int pollsBefore = -1;
        int pollsLater = -1;
        QTimer::singleShot(2000, s.dlg.get(), [&] {  // a nested tick has run by now
            boxOpen = OpenMessageBox() != nullptr;
            rows = s.Counters()->topLevelItemCount();
            remaining = s.Label(kIdRemaining)->text();
            pollsBefore = s.server.PollReplies();
            s.clock.Advance(31);  // the next POLL is due
        });
        QTimer::singleShot(3500, s.dlg.get(), [&] {
            s.server.Pump(0);
            pollsLater = s.server.PollReplies();
            if (QMessageBox* box = OpenMessageBox()) box->accept();
        });
        s.Poll();  // its tick opens the box and returns once the box is closed
        InstallBoxRecorder();
        QVERIFY(boxOpen);
        QCOMPARE(rows, 1);
        QCOMPARE(remaining, QStringLiteral("5120.00 (M)"));
        QCOMPARE(pollsLater, pollsBefore + 1);
        // Once the box is closed no tick runs by itself: the one inside it has stopped (two
        // of its ticks would have sent the POLL now due).
        s.Tick();  // takes the reply answered inside the box
        s.clock.Advance(31);
        QTest::qWait(2500);
        s.server.Pump(0);
        QCOMPARE(s.server.PollReplies(), pollsLater);
    }

    // Without a notification area the tray menu opens over the window: "Выход" stays in reach.
    void withoutTrayMenuOpensOverWindow() {
        SetTrayAvailable(false);
        WindowFixture s;
        s.Login();
        QStringList items;
        QTimer::singleShot(0, s.dlg.get(), [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            items = Captions(menu);
            menu->actions().first()->trigger();
            menu->close();
        });
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, s.dlg->mapToGlobal(at));
        QApplication::sendEvent(s.dlg.get(), &event);
        QCOMPARE(items,
                 QStringList({QString::fromUtf8("Выход"), QString::fromUtf8("Окно программы"),
                              QString::fromUtf8("Отключить"), QString::fromUtf8("История баланса")}));
        QVERIFY(s.dlg->ExitRequested());
        s.server.Pump();
        QCOMPARE(s.server.Logouts(), 1);
    }

    void windowEventsNeverEndTheProgram_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<int>("hideOnFirstConnect");
        QTest::newRow("close box") << "close" << true << true << true << 0;
        QTest::newRow("Escape") << "escape" << true << true << true << 0;
        QTest::newRow("Enter") << "enter" << true << false << false << 1;
        QTest::newRow("minimise") << "minimise" << true << true << true << 1;
        QTest::newRow("close box, no tray") << "close" << false << false << true << 0;
        QTest::newRow("minimise, no tray") << "minimise" << false << false << true << 1;
    }
    void windowEventsNeverEndTheProgram() {
        QFETCH(QString, event);
        QFETCH(bool, tray);
        QFETCH(bool, hidden);
        QFETCH(bool, minimised);
        QFETCH(int, hideOnFirstConnect);
        SetTrayAvailable(tray);
        WindowFixture s;
        QSignalSpy finished(s.dlg.get(), &QDialog::finished);
        s.dlg->activateWindow();
        if (event == QLatin1String("close")) s.dlg->close();
        if (event == QLatin1String("escape")) QTest::keyClick(s.dlg.get(), Qt::Key_Escape);
        if (event == QLatin1String("enter"))
            QTest::keyClick(s.Button(kIdSettings), Qt::Key_Return);
        if (event == QLatin1String("minimise")) s.dlg->showMinimized();
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QCOMPARE(s.dlg->isHidden(), hidden);
        QCOMPARE(s.dlg->isMinimized(), minimised);
        s.Login();  // without a tray the first connection leaves the window where it is
        QCOMPARE(s.dlg->isHidden(), hidden || (tray && hideOnFirstConnect == 1));
    }

    void settingsOkWritesAllKeys() {
        WindowFixture s;
        s.Field(kIdPassword)->setText(QStringLiteral("newpass"));
        QTimer::singleShot(0, [&] {
            KeepConnBox(s.Settings())->setChecked(true);
            SavePasswordBox(s.Settings())->setChecked(false);
            OkButton(s.Settings())->click();
        });
        s.Button(kIdSettings)->click();
        QCOMPARE(StoredValue("KeepConn"), std::string("1"));
        QCOMPARE(StoredValue("SavePassword"), std::string("0"));
        QCOMPARE(StoredValue("AutoConnect"), std::string("0"));
        QCOMPARE(StoredPassword(), std::string());
        QCOMPARE(StoredValue("Login"), std::string("alice"));
        QCOMPARE(StoredValue("IP"), std::string("127.0.0.1"));
        QCOMPARE(StoredValue("Port"), std::to_string(s.server.Port()));
        QCOMPARE(s.Field(kIdPassword)->text(), QStringLiteral("newpass"));

        // Cancel after typing a port: the file stays, the next Connect uses and writes it.
        LoopbackServer other(s.clock, "alice", "secret");
        const QString port = QString::number(other.Port());
        const std::string before = ReadFile("brin.ini");
        QTimer::singleShot(0, [&] {
            AutoConnectBox(s.Settings())->setChecked(true);
            PortEdit(s.Settings())->selectAll();
            QTest::keyClicks(PortEdit(s.Settings()), port);
            CancelButton(s.Settings())->click();
        });
        s.dlg->OnSettings();
        QCOMPARE(ReadFile("brin.ini"), before);
        s.dlg->OnConnect();
        other.Pump();
        QCOMPARE(other.Handshakes(), 1);
        QCOMPARE(s.server.Handshakes(), 0);
        QCOMPARE(StoredValue("Port"), port.toStdString());
        QCOMPARE(StoredValue("AutoConnect"),
                 std::string("0"));  // switches reach the file only with OK
    }

    void messagesButtonOpensWindow() {
        WindowFixture s;
        int seen = -1;
        QTimer::singleShot(0, [&] {
            seen = s.Messages()->isVisible() ? 1 : 0;
            s.Messages()->findChild<QPushButton*>()->click();  // OK
        });
        s.Button(kIdMessages)->click();
        QCOMPARE(seen, 1);
        QVERIFY(!s.Messages()->isVisible());
    }

    void statisticsPageOpensBuildUrl() {
        WindowFixture s;
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        s.Button(kIdStatistics)->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.urls, QList<QUrl>({QUrl(QStringLiteral(BRIN_STATISTICS_URL))}));
        QCOMPARE(catcher.urls[0].scheme(), QStringLiteral("https"));
        QCOMPARE(catcher.urls[0].path(), QStringLiteral("/"));
        QVERIFY(RecordedBoxes().empty());

        // Nothing on the offscreen platform opens web pages, as on a desktop without a browser.
        s.Button(kIdStatistics)->click();
        QCOMPARE(RecordedBoxes().size(), size_t(1));
        QVERIFY(RecordedBoxes()[0].hasOwner);
        QVERIFY(RecordedBoxes()[0].text.endsWith(QStringLiteral(BRIN_STATISTICS_URL)));
        QCOMPARE(RecordedBoxes()[0].icon, BoxIcon::Warning);
    }

    // A provider's file: the server filled in at the first start, its statistics page, the
    // support line on the status line and in the tray, and one box for its bad line.
    void providerFileGivesServerPageAndSupport() {
        const std::string path = work->Path() + "/provider.ini";
        IniValues firstStart;
        firstStart.written = false;
        firstStart.login.clear();
        WindowFixture s(firstStart, "alice", "secret", [&](int port) {
            WriteFile(path, "IP = 127.0.0.1\nPort = " + std::to_string(port) +
                                "\nStatisticsUrl = https://lk.example.org/\nPort = 1\n"
                                "Name = ExampleNet\nSupport = +7 495 123-45-67\n");
            return ReadProviderFile(path);
        });
        QCOMPARE(StoredValue("IP"), std::string("127.0.0.1"));
        QCOMPARE(StoredValue("Port"), std::to_string(s.server.Port()));

        QTRY_COMPARE(RecordedBoxes().size(), size_t(1));
        QCOMPARE(RecordedBoxes()[0].text,
                 QString::fromStdString(path) +
                     QStringLiteral(", строка 4: Port задан ещё раз; действует первая строка."));
        QCoreApplication::processEvents();
        QCOMPARE(RecordedBoxes().size(), size_t(1));  // once

        const QString support = QStringLiteral("Поддержка: ExampleNet, +7 495 123-45-67");
        QCOMPARE(s.Label(kIdStatus)->toolTip(), support);
        QVERIFY(s.Tray()->toolTip().endsWith(QLatin1Char('\n') + support));
        QVERIFY(s.Tray()->toolTip().size() <= 127);

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        s.Button(kIdStatistics)->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QCOMPARE(catcher.urls, QList<QUrl>({QUrl(QStringLiteral("https://lk.example.org/"))}));

        // Only the login and the password typed: the provider's server takes them.
        s.Field(kIdLogin)->setText(QStringLiteral("alice"));
        s.Field(kIdPassword)->setText(QStringLiteral("secret"));
        s.Login();
        QCOMPARE(s.TrayColour(), QStringLiteral("green"));
    }

    // Without a provider's file nothing of it shows: no tip on the status line, the tray's
    // tip as ever, no box.
    void noProviderFileShowsNothingOfIt() {
        WindowFixture s;
        QCoreApplication::processEvents();
        QVERIFY(RecordedBoxes().empty());
        QCOMPARE(s.Label(kIdStatus)->toolTip(), QString());
        QCOMPARE(s.Tray()->toolTip(), QStringLiteral("Internet access"));
    }

    void lampFollowsConnectedState() {
        WindowFixture s;
        QCOMPARE(s.LampColour(), QColor(255, 0, 0));
        s.Button(kIdConnect)->click();
        s.server.Pump();
        QCOMPARE(s.LampColour(), QColor(255, 0, 0));  // red until the tick sees it
        s.Tick();
        QCOMPARE(s.LampColour(), QColor(0, 255, 0));
    }

    // history.ini cannot be written: its warning box is open when the Exit path runs (a
    // termination signal). The message of that tick then opens no box of its own: the
    // program ends instead of waiting in one after its LOGOUT.
    void exitDuringABoxOpensNoOtherBox() {
        WindowFixture s;
        s.Login();
        static Brin2Dlg* dlg;
        dlg = s.dlg.get();
        SetMessageBoxHandler(
            [](QWidget* owner, const QString& text, const QString& caption, BoxIcon icon) {
                RecordedBoxes().push_back({owner != nullptr, text, caption, icon});
                if (icon == BoxIcon::Warning) dlg->OnExit();
            });
        s.server.Subscriber().messages.push_back({true, 1236431109, "after the exit"});
        InjectAtomicWriteFailure(0);
        s.Poll();
        InjectAtomicWriteFailure(-1);
        InstallBoxRecorder();
        QVERIFY(s.dlg->ExitRequested());
        QCOMPARE(RecordedBoxes().size(), size_t(1));
        QVERIFY(RecordedBoxes()[0].text.contains(QStringLiteral("history.ini")));
        s.server.Pump();
        QCOMPARE(s.server.Logouts(), 1);
    }

    void terminationSignalRunsExitPath() {
        WindowFixture s;
        s.Login();
        InstallExitSignals(s.dlg.get(), [&] { s.dlg->OnExit(); });
        std::raise(SIGTERM);
        QTRY_VERIFY(s.dlg->ExitRequested());
        s.server.Pump();
        QCOMPARE(s.server.Logouts(), 1);
    }
};

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"
#include "tests/support/FakeClock.h"
