// What the window tests share: brin.ini written and read through the store, recorded message boxes,
// menu captions, layout faults, the access server in process.
#pragma once

#include <QCheckBox>
#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "server/AccessServer.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempDir.h"
#include "ui/Brin2Dlg.h"
#include "ui/BrinConfig.h"
#include "ui/MessageBox.h"

class QMenu;

// The notification area as the tests want it.
void SetTrayAvailable(bool available);

// brin.ini written through the store, as the program itself would leave it (keyed, as the window
// keys it, by the working directory's volume).
struct IniValues {
    std::string ip = "127.0.0.1";
    int port = 5001;
    std::string login = "alice";
    std::string password = "secret";
    bool savePassword = true;
    bool autoConnect = false;
    bool keepConn = false;
    bool written = true;  // false: brin.ini as the working directory holds it
};
void WriteIni(const IniValues& values);
std::string StoredValue(const char* name);  // a key of brin.ini as the store reads it
std::string StoredPassword();               // Pass, unscrambled

QStringList Captions(const QMenu* menu);  // its items' texts, top to bottom
// What a user would see wrong in the shown `window`: a control (label, button, field, list)
// cut off by the window's edge, or two controls over each other. Empty when there is none.
QStringList LayoutFaults(QWidget* window);

// The access server brin-server runs (and brin-cli's tests talk to), in process on 127.0.0.1 and
// a free port, with one account for any address. Its clock is the window's, so its sessions age
// with the test's time; it answers only when pumped.
// The control numbered `id` in a dialog's template (its object name), among the dialog's own
// children; a missing one ends the test run with its number.
template <class Control>
Control* NumberedControl(const QWidget& dialog, int id) {
    auto* control = dialog.findChild<Control*>(QString::number(id), Qt::FindDirectChildrenOnly);
    if (control == nullptr) qFatal("%s has no control %d", dialog.metaObject()->className(), id);
    return control;
}

// The settings dialog's controls, by their numbers.
QPushButton* OkButton(const BrinConfig& dlg);
QPushButton* CancelButton(const BrinConfig& dlg);
QLineEdit* IpEdit(const BrinConfig& dlg);
QLineEdit* PortEdit(const BrinConfig& dlg);
QCheckBox* SavePasswordBox(const BrinConfig& dlg);
QCheckBox* AutoConnectBox(const BrinConfig& dlg);
QCheckBox* KeepConnBox(const BrinConfig& dlg);
QScrollBar* Spinner(const BrinConfig& dlg);  // the port's arrows

class LoopbackServer {
public:
    LoopbackServer(Clock& clock, const char* login, const char* password);

    int Port() const;
    // Handles what arrives within `waitMs`, then whatever is already waiting.
    void Pump(int waitMs = 200);
    // What the client has sent so far is lost on the way: the server never sees it.
    void LoseDatagrams();
    // The account's balance, counters and messages: the next POLL_REPLY carries them.
    Account& Subscriber() { return server_.AccountAt(0); }

    int Handshakes() const;   // HELLOs answered with a KEY_REPLY
    int PollReplies() const;  // POLLs answered
    int Logouts() const;      // sessions the client ended with a LOGOUT, as the server logs them

private:
    std::ostringstream log_;
    AccessServer server_;
};
