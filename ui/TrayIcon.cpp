// The tray icon and its two menus; the menu being shown survives a swap until it closes.
#include "ui/TrayIcon.h"

#include <QMenu>

#include "ui/Resources.h"
#include "ui/TrayTip.h"

namespace {

// Qt's look at the notification area walks code the rest of an idle tick does not touch, which
// costs a program that sleeps between ticks more than its instructions; a panel that went away
// brings the window back within this many seconds.
constexpr unsigned kTicksPerLook = 5;

bool QtProbe() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}
TrayIcon::AvailabilityProbe g_probe = QtProbe;

struct MenuItem {
    int id;
    const char* caption;  // UTF-8
};

const MenuItem kDisconnectedMenu[] = {
    {kCmdExitDisconnectedMenu, QT_TRANSLATE_NOOP("TrayIcon", "Выход")},
    {kCmdShowDisconnectedMenu, QT_TRANSLATE_NOOP("TrayIcon", "Окно программы")},
    {kCmdConnect, QT_TRANSLATE_NOOP("TrayIcon", "Подключить")},
    {kCmdHistoryDisconnectedMenu, QT_TRANSLATE_NOOP("TrayIcon", "История баланса")}};
const MenuItem kConnectedMenu[] = {
    {kCmdExitConnectedMenu, QT_TRANSLATE_NOOP("TrayIcon", "Выход")},
    {kCmdShowConnectedMenu, QT_TRANSLATE_NOOP("TrayIcon", "Окно программы")},
    {kCmdDisconnect, QT_TRANSLATE_NOOP("TrayIcon", "Отключить")},
    {kCmdHistoryConnectedMenu, QT_TRANSLATE_NOOP("TrayIcon", "История баланса")}};

}  // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
}

TrayIcon::~TrayIcon() {
    icon_.setContextMenu(nullptr);
    delete menu_;
}

bool TrayIcon::Available() {
    return g_probe();
}

TrayIcon::AvailabilityProbe TrayIcon::SetAvailabilityProbe(AvailabilityProbe probe) {
    AvailabilityProbe old = g_probe;
    g_probe = probe != nullptr ? probe : QtProbe;
    return old;
}

void TrayIcon::Add(int iconId) {
    SetIcon(iconId);
    ShowTip();
    icon_.show();
    available_ = Available();
    added_ = true;
}

void TrayIcon::SetSupportLine(const QString& line) {
    supportLine_ = line;
    ShowTip();
}

void TrayIcon::SetTipLines(const QStringList& lines) {
    tipLines_ = lines;
    ShowTip();
}

void TrayIcon::ShowTip() {
    ++tipSets_;
    icon_.setToolTip(ComposeTrayTip(tipLines_, supportLine_));
}

void TrayIcon::SetIcon(int iconId) {
    icon_.setIcon(BrinIcon(iconId));
}

void TrayIcon::Remove() {
    added_ = false;
    icon_.hide();
}

void TrayIcon::CheckAvailability() {
    const bool now = Available();
    if (now == available_) return;
    available_ = now;
    emit AvailabilityChanged(now);
}

void TrayIcon::OnTick() {
    if (added_ && ++ticks_ % kTicksPerLook == 0) CheckAvailability();
}

void TrayIcon::SetMenu(int menuId) {
    QMenu* old = menu_;
    auto* menu = new QMenu;
    menu->setTitle(menuId == kMenuConnected ? QStringLiteral("M2") : QStringLiteral("M1"));
    for (const MenuItem& item : menuId == kMenuConnected ? kConnectedMenu : kDisconnectedMenu) {
        const int id = item.id;
        connect(menu->addAction(tr(item.caption)), &QAction::triggered, this,
                [this, id] { emit Command(id); });
    }
    menu_ = menu;
    icon_.setContextMenu(menu);
    if (old == nullptr) return;
    // A tick may swap the menus while the old one is open; its chosen item must
    // still arrive, so it goes only once it has closed.
    if (old->isVisible())
        connect(old, &QMenu::aboutToHide, old, &QObject::deleteLater);
    else
        old->deleteLater();
}

bool TrayActivationShowsWindow(QSystemTrayIcon::ActivationReason reason, bool triggerShows) {
    // A right click opens the context menu through the platform; a middle click does nothing.
    return reason == QSystemTrayIcon::DoubleClick ||
           (triggerShows && reason == QSystemTrayIcon::Trigger);
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    if (TrayActivationShowsWindow(reason, kTrayTriggerShowsWindow)) emit ShowRequested();
}
