// The main window: login and password, account values, counters, status line and lamp, commands,
// tray.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ClientSession.h"
#include "ui/BrinConfig.h"
#include "ui/Pager.h"
#include "ui/TrayIcon.h"
#include "ui/TrayTip.h"
#include "ui/UsageWindow.h"
#include "usage/UsageWatch.h"

class DialogUnits;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// Control identifiers of the main window.
enum MainControlId {
    kIdLogin = 1000,
    kIdPassword = 1001,
    kIdConnect = 1003,
    kIdDisconnect = 1004,
    kIdLamp = 1006,
    kIdBalance = 1007,
    kIdSettings = 1011,
    kIdCounters = 1015,
    kIdRemaining = 1016,
    kIdMessages = 1017,
    kIdStatus = 1020,
    kIdStatistics = 1024,
    kIdCheck = 1025,
};

class Brin2Dlg : public QDialog {
    Q_OBJECT
public:
    // `clock`: the session's time (null: the system's). `provider`: what provider.ini gives
    // (defaults of a missing IP and Port, the statistics page, the support line) and what was
    // wrong with it, shown once the window is up.
    explicit Brin2Dlg(Clock* clock = nullptr,
                      const ProviderSettings& provider = ProviderSettings());
    ~Brin2Dlg() override;

    // Initialisation, showing, and the run until the Exit path ends the window.
    int DoModal();
    // The window starts in the tray (when there is one) instead of on the screen.
    void SetStartHidden(bool hidden);
    // The Exit path has run: the window is ending.
    bool ExitRequested() const;

    bool DoDataExchange(bool take);  // take: controls into strings; false when a limit was exceeded
    bool OnInitDialog();
    // What the hand-over copies now: the strings last taken from the fields, the
    // settings' server address and port, and KeepConn.
    SessionSettings CurrentSettings() const;

    // Commands: a push button and a tray item with the same caption share one.
    void OnCommand(int id);
    void OnConnect();
    void OnDisconnect();
    void OnSettings();
    void OnMessages();
    void OnStatistics();
    void OnConnectivityCheck();
    void OnShowWindow();
    void OnExit();
    void OnUsageHistory();  // the tray item «История баланса»

    QPushButton* Button(int id) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override;  // Escape
    void accept() override;  // never ends the window

private:
    // The window tests drive the ticks by hand on a fake clock.
    friend class WindowFixture;
    class NestedTick;

    void BuildControls();
    QLineEdit* AddEdit(int id, QRect rect);
    QPushButton* AddButton(int id, const QString& text, QRect rect);
    QLabel* AddLabel(const char* source, QRect rect);
    void BuildLoginFields(const DialogUnits& du);
    void BuildCounterList(const DialogUnits& du);
    void BuildValueFields(const DialogUnits& du);
    void BuildStatusLine(const DialogUnits& du);
    void BuildLogo(const DialogUnits& du);

    // The refresh tick, one step per event in the order the window shows them.
    void OnTimer();
    void RetryHistorySave();
    bool ShowStatus(const TickEvents& events);  // true: the tick ends with the status line
    void RecordUsage(const TickEvents& events, const SessionView& view, int32_t now);
    void ShowBalance(const SessionView& view);
    void ShowCounters(const TickEvents& events, const SessionView& view);
    bool ShowMessage(const TickEvents& events);  // false: its box saw the Exit path
    void ShowConnectedState(const TickEvents& events);
    void HideAtFirstConnection();

    void OnClose();
    void HideToTray();
    void OnTrayAvailability(bool available);
    void StopTicks();
    void ReportDroppedLines();
    void ReportProviderProblems();
    static QString ProviderProblemText(const ProviderProblem& problem, const QString& file);
    QString StatisticsUrl() const;
    void NotifyLowBalance(int32_t balance, int32_t now);
    void NotifyDaysAhead();
    // The tip's values as this tick leaves them; the tip is made anew only when they differ.
    TrayTipState CurrentTip() const;
    void UpdateTrayTip();
    void OnThresholdAccepted(const QString& text, bool enabled, int32_t threshold);
    void OnDaysAccepted(int days);

    // Members in the order of construction.
    TrayIcon tray;  // the tray icon as registered, the icon now shown and the current tray menu
    QTreeWidget* counterList = nullptr;
    QFrame* statusLamp = nullptr;
    QLineEdit* passwordEdit = nullptr;
    QLineEdit* loginEdit = nullptr;
    std::string loginText;  // Windows-1251, as every text below
    std::string passwordText;
    std::string balanceText;
    std::string remainingText;
    std::string statusText;
    QIcon windowIcon;
    ClientSession session;  // the engine and the per-tick policy, on the window's clock
    ProviderSettings provider;
    BrinConfig config;
    std::unique_ptr<Pager> pager;
    UsageWatch usage;                    // usage.csv and the LowBalance warning
    UsageWindow* usageWindow = nullptr;  // made when first opened
    bool hideOnFirstConnect = true;
    bool exitRequested = false;
    int32_t lastBalanceShown = 0;
    bool startHidden = false;    // start in the tray (when there is one) instead of on the screen
    int64_t remainingShown = 0;  // the remaining traffic the window shows, in bytes
    // The last reply of this run: when it came (seconds since 1970); replySeen false before it.
    bool replySeen = false;
    int64_t lastReplyTime = 0;
    TrayTipState tipShown;  // what the tray's tip tells now

    QTimer refreshTimer;  // timer 100
    // Qt fires no timer again while its own handler runs, so a tick that waits in a
    // message box would stop the session until the box is closed: while a tick runs,
    // the timer of the next depth ticks inside any loop it opens.
    std::vector<std::unique_ptr<QTimer>> nestedTicks;
    size_t tickDepth = 0;
    QLabel* balanceLabel = nullptr;
    QLabel* remainingLabel = nullptr;
    QLabel* statusLabel = nullptr;
};
