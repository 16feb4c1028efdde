// The window tests' shared fixture pieces.
#include "tests/gui/GuiTestSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QtTest>

#include "core/Wire.h"
#include "settings/SettingsStore.h"
#include "settings/VolumeSerial.h"
#include "ui/MessageBox.h"

namespace {
// The probe installed by SetTrayAvailable is a captureless lambda, so it can only reach this flag
// as a global. Each later probe reads the value current at that moment.
bool g_trayAvailable = true;
}

// Each call stores the flag and reinstalls the probe. A test can therefore switch tray
// availability before building its window.
void SetTrayAvailable(bool available) {
    g_trayAvailable = available;
    TrayIcon::SetAvailabilityProbe([] { return g_trayAvailable; });
}

// Every key is written from v through one store keyed by the volume serial, and then saved. The
// switches are written as "1" or "0" and the port as decimal text. The password goes through
// SetPassword rather than SetValue.
void WriteIni(const IniValues& v) {
    SettingsStore store(VolumeSerialNumber());
    store.SetValue("SavePassword", v.savePassword ? "1" : "0");
    store.SetValue("AutoConnect", v.autoConnect ? "1" : "0");
    store.SetValue("KeepConn", v.keepConn ? "1" : "0");
    store.SetValue("IP", v.ip.c_str());
    store.SetValue("Port", std::to_string(v.port).c_str());
    store.SetValue("Login", v.login.c_str());
    store.SetPassword("Pass", v.password.c_str());
    store.SaveFile();
}

// A fresh store is opened on each call, so the result reflects what was last saved. A key with no
// value comes back as an empty string, not as null.
std::string StoredValue(const char* name) {
    SettingsStore store(VolumeSerialNumber());
    const char* value = store.GetValue(name);
    return value != nullptr ? value : "";
}

// A null password maps to "", so a missing password and an empty one compare equal in the tests.
std::string StoredPassword() {
    SettingsStore store(VolumeSerialNumber());
    const char* value = store.GetPassword("Pass");
    return value != nullptr ? value : "";
}

QStringList Captions(const QMenu* menu) {
    QStringList captions;
    for (QAction* action : menu->actions()) captions << action->text();
    return captions;
}

QPushButton* OkButton(const BrinConfig& dlg) {
    return NumberedControl<QPushButton>(dlg, BrinConfig::kIdOk);
}
QPushButton* CancelButton(const BrinConfig& dlg) {
    return NumberedControl<QPushButton>(dlg, BrinConfig::kIdCancel);
}
QLineEdit* IpEdit(const BrinConfig& dlg) {
    return NumberedControl<QLineEdit>(dlg, BrinConfig::kIdIp);
}
QLineEdit* PortEdit(const BrinConfig& dlg) {
    return NumberedControl<QLineEdit>(dlg, BrinConfig::kIdPort);
}
QCheckBox* SavePasswordBox(const BrinConfig& dlg) {
    return NumberedControl<QCheckBox>(dlg, BrinConfig::kIdSavePassword);
}
QCheckBox* AutoConnectBox(const BrinConfig& dlg) {
    return NumberedControl<QCheckBox>(dlg, BrinConfig::kIdAutoConnect);
}
QCheckBox* KeepConnBox(const BrinConfig& dlg) {
    return NumberedControl<QCheckBox>(dlg, BrinConfig::kIdKeepConn);
}
QScrollBar* Spinner(const BrinConfig& dlg) {
    return NumberedControl<QScrollBar>(dlg, BrinConfig::kIdSpinner);
}

namespace {

// The controls a user reads or uses; their own parts (a list's scroll bars) are theirs.
bool IsControl(const QWidget* w) {
    // Being a control is decided by the widget's class alone. A list's scroll bar is still a
    // QScrollBar here; LayoutFaults drops it because its parent is also a control.
    return qobject_cast<const QLabel*>(w) != nullptr ||
           qobject_cast<const QAbstractButton*>(w) != nullptr ||
           qobject_cast<const QLineEdit*>(w) != nullptr ||
           qobject_cast<const QAbstractScrollArea*>(w) != nullptr ||
           qobject_cast<const QScrollBar*>(w) != nullptr;
}

// For example, this yields QPushButton "OK" for a button. A widget with no text of its own falls
// back to its objectName.
QString Describe(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), label != nullptr ? label->text()
                                                                : button != nullptr
                                                                    ? button->text()
                                                                    : w->objectName());
}

}  // namespace

// The result is an empty list when every visible top-level control lies inside the window and no
// two overlap. Each fault names the control or controls involved.
QStringList LayoutFaults(QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Widgets that are hidden, belong to another window, or are not controls are skipped.
        if (!w->isVisible() || w->window() != window || !IsControl(w)) continue;
        bool part = false;
        // The walk climbs from the widget's parent up to the window, stopping early once any
        // ancestor is itself a control. The earlier w->window() check guarantees the chain reaches
        // the window.
        for (QWidget* up = w->parentWidget(); up != window && !part; up = up->parentWidget())
            part = IsControl(up);
        if (!part) controls << w;
    }
    QStringList faults;
    const QRect inside = window->rect();
    std::vector<QRect> boxes;
    for (QWidget* w : controls) {
        // The box is mapped into the window's coordinates, so it can be compared both with
        // window->rect() and with the boxes of other controls.
        const QRect box(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(box))
            faults << Describe(w) + QStringLiteral(" is cut off by the edge");
        boxes.push_back(box);
    }
    // Starting j at i + 1 checks each pair once, so an overlap is reported a single time, as "A
    // covers B".
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            if (boxes[i].intersects(boxes[j]))
                faults << Describe(controls[i]) + QStringLiteral(" covers ") +
                              Describe(controls[j]);
    return faults;
}

namespace {

Account MakeAccount(const char* login, const char* password) {
    Account a;
    a.login = login;
    a.password = password;
    return a;
}

}  // namespace

// The server knows exactly one account. It listens on loopback, and Port() reads back whichever
// port it was actually given. If it fails to open, qFatal ends the whole test run.
LoopbackServer::LoopbackServer(Clock& clock, const char* login, const char* password)
    : server_({MakeAccount(login, password)}, AccessServer::Options(), clock, &log_) {
    Endpoint local;
    local.address = ParseIPv4("127.0.0.1");
    if (!server_.Open(local))
        qFatal("the loopback server cannot open: %s", server_.OpenError().c_str());
}

int LoopbackServer::Port() const {
    return PortFromNetwork(server_.LocalEndpoint().port);
}

// Only the first round waits, for up to waitMs. Later rounds pass zero, so queued datagrams are
// drained without further waiting. The loop stops at the first round that handles nothing.
void LoopbackServer::Pump(int waitMs) {
    for (int wait = waitMs; server_.Pump(wait) > 0; wait = 0) {
    }
}

// Datagrams already queued are read and thrown away without waiting, so the server never processes
// them.
void LoopbackServer::LoseDatagrams() {
    UdpSocket& socket = server_.Socket();
    uint8_t buffer[wire::kMaxDatagram];
    Endpoint from;
    while (socket.WaitReadable(0) == 1 && socket.Receive(buffer, sizeof buffer, &from) >= 0) {
    }
}

int LoopbackServer::Handshakes() const {
    return static_cast<int>(server_.GetStats().handshakes);
}

int LoopbackServer::PollReplies() const {
    return static_cast<int>(server_.GetStats().polls);
}

// Logouts are counted from the server's text log. Each search resumes one character past the
// previous match, so every occurrence is counted exactly once.
int LoopbackServer::Logouts() const {
    const std::string log = log_.str();
    int count = 0;
    for (size_t at = log.find(" logout '"); at != std::string::npos;
         at = log.find(" logout '", at + 1))
        ++count;
    return count;
}
