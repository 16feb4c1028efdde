// The main window as its tests meet it: each case in a fresh working directory with boxes
// recorded, and a window on a fake clock against the loopback server, its ticks driven by hand.
// The tests see and use what a user does: the fields, labels and buttons by their control
// number, the lamp, the tray icon and its menu, the windows the commands open.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "tests/gui/GuiTestSupport.h"
#include "ui/Brin2Dlg.h"

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTreeWidget;

// What every window test starts from: its own working directory, no box recorded yet, boxes
// recorded instead of shown, and a notification area on the desktop.
class WindowTestCase : public QObject {
    Q_OBJECT
protected slots:
    void initTestCase();
    void init();
    void cleanup();

protected:
    std::unique_ptr<TempDir> work;
};

class WindowFixture {
public:
    // What provider.ini gives, made once the server's port is known.
    using ProviderFor = std::function<ProviderSettings(int serverPort)>;

    // `values`: what brin.ini holds at the start (its port the server's); `serverLogin` and
    // `serverPassword`: the server's account; `provider`: provider.ini's settings (none by
    // default).
    explicit WindowFixture(IniValues values = IniValues(), const char* serverLogin = "alice",
                           const char* serverPassword = "secret",
                           const ProviderFor& provider = nullptr);
    ~WindowFixture();

    void Tick(int times = 1);
    void Login();     // Connect as the user does, the server answers, the tick sees the session
    void Poll();      // one POLL and its reply carried into the window
    void NextPoll();  // the poll period passes: the next POLL and its reply
    // The window's own timer ticks from now on, as in the program.
    void LetTicksRun();

    QLineEdit* Field(int id) const;  // kIdLogin, kIdPassword
    QLabel* Label(int id) const;     // kIdBalance, kIdRemaining, kIdStatus
    QPushButton* Button(int id) const;
    QTreeWidget* Counters() const;
    QFrame* Lamp() const;
    QColor LampColour() const;        // the pixel at the lamp's centre in a rendering of the window
    QStringList CounterRows() const;  // "name|megabytes", top to bottom

    QSystemTrayIcon* Tray() const;  // the icon in the notification area
    QMenu* TrayMenu() const;        // what a right click on it opens
    // "green" (connected) or "red" (not connected): the main colour of the tray's picture.
    QString TrayColour() const;
    unsigned TipSets() const;  // how often the tip was set: an idle tick sets none

    Pager* Messages() const;              // the message window
    QPlainTextEdit* MessageView() const;  // its history view
    BrinConfig& Settings() const;         // the settings dialog
    UsageWindow* History() const;  // «История баланса», null until first opened

    FakeClock clock;
    LoopbackServer server;
    std::unique_ptr<Brin2Dlg> dlg;
};
