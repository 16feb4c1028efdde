// The window tests' fixture.
#include "tests/gui/WindowFixture.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeWidget>

#include "core/Wire.h"

void WindowTestCase::initTestCase() {
    // Keeps the application running when a case's window closes or hides, so later cases still
    // have an event loop.
    QApplication::setQuitOnLastWindowClosed(false);
    InstallBoxRecorder();
}

void WindowTestCase::init() {
    // Each case gets its own TempDir, so files one case writes never reach the next.
    work = std::make_unique<TempDir>();
    RecordedBoxes().clear();
    // Reset every case, since a test may take the notification area away.
    SetTrayAvailable(true);
}

void WindowTestCase::cleanup() {
    work.reset();
}

WindowFixture::WindowFixture(IniValues values, const char* serverLogin, const char* serverPassword,
                             const ProviderFor& provider)
    : server(clock, serverLogin, serverPassword) {
    // The port is set before brin.ini is written, so the written file points the window at this
    // loopback server.
    values.port = server.Port();
    if (values.written) WriteIni(values);
    // The provider function gets the server's port, so provider.ini's settings can name it; an
    // empty function gives default ProviderSettings.
    dlg =
        std::make_unique<Brin2Dlg>(&clock, provider ? provider(server.Port()) : ProviderSettings());
    dlg->OnInitDialog();
    dlg->refreshTimer.stop();  // the test drives the ticks
    dlg->show();
}

WindowFixture::~WindowFixture() = default;

void WindowFixture::Tick(int times) {
    for (int i = 0; i < times; ++i) dlg->OnTimer();
}

void WindowFixture::Login() {
    // The click sends the login, Pump lets the server answer, and the tick takes the answer into
    // the window.
    Button(kIdConnect)->click();
    server.Pump();
    Tick();
}

void WindowFixture::Poll() {
    Tick();  // sends the POLL
    server.Pump();
    Tick();  // takes the reply
}

void WindowFixture::NextPoll() {
    // One poll period passes; the server's reply count before the ticks shows when a new reply has
    // gone out.
    clock.Advance(wire::kPollPeriod);
    const int answered = server.PollReplies();
    // Up to three tick-and-pump rounds: one tick may only make the POLL due and the next sends it,
    // so the loop stops as soon as the reply count changes.
    for (int i = 0; i < 3 && server.PollReplies() == answered; ++i) {
        Tick();  // the POLL falls due, then goes out
        server.Pump(20);
    }
    Tick();  // takes the reply
}

void WindowFixture::LetTicksRun() {
    // After this the timer's ticks interleave with any Tick the test still calls.
    dlg->refreshTimer.start();
}

QLineEdit* WindowFixture::Field(int id) const {
    return NumberedControl<QLineEdit>(*dlg, id);
}

QLabel* WindowFixture::Label(int id) const {
    return NumberedControl<QLabel>(*dlg, id);
}

QPushButton* WindowFixture::Button(int id) const {
    return dlg->Button(id);
}

QTreeWidget* WindowFixture::Counters() const {
    return NumberedControl<QTreeWidget>(*dlg, kIdCounters);
}

QFrame* WindowFixture::Lamp() const {
    return NumberedControl<QFrame>(*dlg, kIdLamp);
}

QColor WindowFixture::LampColour() const {
    // The window's own painting into a true-colour image: a screen pixmap may
    // have fewer bits per colour than the lamp's pure red and green.
    QImage shot(dlg->size(), QImage::Format_ARGB32);
    dlg->render(&shot);
    // The lamp's geometry centre is the point sampled in the rendered image.
    return shot.pixelColor(Lamp()->geometry().center());
}

QStringList WindowFixture::CounterRows() const {
    QStringList rows;
    QTreeWidget* list = Counters();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    return rows;
}

QSystemTrayIcon* WindowFixture::Tray() const {
    return dlg->tray.Icon();
}

QMenu* WindowFixture::TrayMenu() const {
    return Tray()->contextMenu();
}

QString WindowFixture::TrayColour() const {
    // The at sign's ground, where the two pictures differ.
    const QColor ground = Tray()->icon().pixmap(QSize(16, 16), 1.0).toImage().pixelColor(2, 13);
    // The colour must lead by more than 64: for example (200,40) gives "red", while (120,100)
    // gives its hex name, which matches neither word.
    if (ground.green() > ground.red() + 64) return QStringLiteral("green");
    if (ground.red() > ground.green() + 64) return QStringLiteral("red");
    return ground.name();
}

unsigned WindowFixture::TipSets() const {
    return dlg->tray.TipSets();
}

Pager* WindowFixture::Messages() const {
    return dlg->pager.get();
}

QPlainTextEdit* WindowFixture::MessageView() const {
    // Takes the first QPlainTextEdit found among the pager's children.
    return Messages()->findChild<QPlainTextEdit*>();
}

BrinConfig& WindowFixture::Settings() const {
    return dlg->config;
}

UsageWindow* WindowFixture::History() const {
    return dlg->usageWindow;
}
