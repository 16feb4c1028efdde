// The notification-area icon: its picture, its tip and the menu a right click opens.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QSystemTrayIcon>

// Menu and command identifiers of the two tray menus.
enum TrayMenuId { kMenuDisconnected = 131, kMenuConnected = 132 };
enum TrayCommand {
    kCmdExitDisconnectedMenu = 32771,
    kCmdShowDisconnectedMenu = 32772,
    kCmdConnect = 32773,
    kCmdExitConnectedMenu = 32774,
    kCmdShowConnectedMenu = 32775,
    kCmdDisconnect = 32776,
    kCmdHistoryDisconnectedMenu = 32777,  // «История баланса», the last item of either menu
    kCmdHistoryConnectedMenu = 32778,
};
enum TrayIconId { kIconConnected = 129, kIconDisconnected = 130 };

// Whether a single activation of the icon (Qt's Trigger) shows the window: on Windows a single left
// click does nothing and a double click shows it; hosts that speak D-Bus (KDE, GNOME's extension,
// waybar and the others on Linux) have no double click, only their left click's one activation.
// The platform's file says which.
extern const bool kTrayTriggerShowsWindow;

// What the mouse over the icon means for the window: true when it is to be shown and raised.
bool TrayActivationShowsWindow(QSystemTrayIcon::ActivationReason reason, bool triggerShows);

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a notification area (tests may replace the probe).
    static bool Available();
    using AvailabilityProbe = bool (*)();
    static AvailabilityProbe SetAvailabilityProbe(AvailabilityProbe probe);  // nullptr: Qt's

    void Add(int iconId);  // shows the icon with its tip
    // The provider's support line, the tip's last line.
    void SetSupportLine(const QString& line);
    // The tip's lines under "Internet access" and above the support line.
    void SetTipLines(const QStringList& lines);
    void SetIcon(int iconId);
    // How often the tip was set (a D-Bus tray host hears each time): for the tests that an
    // idle tick sets nothing.
    unsigned TipSets() const { return tipSets_; }
    void Remove();

    // Builds menu 131 or 132 and makes it the one a right click opens. A menu
    // that is on the screen at that moment stays alive until it closes.
    void SetMenu(int menuId);

    QMenu* Menu() const { return menu_; }
    QSystemTrayIcon* Icon() { return &icon_; }

    // The window's one-second tick: while the icon is added, every fifth tick looks at the
    // notification area. A timer of its own would wake the program between the ticks
    // whenever the two timers happened to start out of step.
    void OnTick();

signals:
    void Command(int id);  // a tray menu item was chosen
    void ShowRequested();  // left double click, or the single activation where that shows it
    // The desktop's notification area came (a panel started after the program) or went.
    void AvailabilityChanged(bool available);

private:
    // What the platform reports about the mouse over the icon.
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    // Compares the notification area's presence with the last look and reports a change.
    void CheckAvailability();

    QSystemTrayIcon icon_;
    QPointer<QMenu> menu_;
    bool added_ = false;
    unsigned ticks_ = 0;
    unsigned tipSets_ = 0;
    bool available_ = false;
    void ShowTip();
    QString supportLine_;
    QStringList tipLines_;
};
