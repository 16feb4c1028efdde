// The main window: its template, data exchange, initialisation, the refresh tick, the commands and
// window events.
#include "ui/Brin2Dlg.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTreeWidget>

#include "core/DisplayFormat.h"
#include "core/FieldLimits.h"
#include "core/ProcessHardening.h"
#include "settings/ConnectCommand.h"
#include "settings/UsageAlarms.h"
#include "settings/VolumeSerial.h"
#include "ui/DataExchange.h"
#include "ui/DesktopNotice.h"
#include "ui/DialogUnits.h"
#include "ui/MessageBox.h"
#include "ui/PingWindow.h"
#include "ui/Resources.h"
#include "ui/StatusLine.h"
#include "ui/WebPage.h"

namespace {

// The two value fields reach to just short of the counter list (the template's 31
// units cut "2045.24 (M)" or "-2147483.648" short; nothing else lies in between).
constexpr int kValueWidth = 62;
constexpr int kTrayGraceMs = 8000;        // how long a hidden start waits for a notification area
constexpr int kTickMs = 1000;             // the refresh tick, and each nested one
const char kProductName[] = "Сорвель-А";  // in every language

// Control 1006: the status lamp, red or green after the connected state the tick
// last carried into the window, inside the control's own black frame.
class StatusLamp : public QFrame {
public:
    StatusLamp(QWidget* parent, const BrinConfig* config) : QFrame(parent), config_(config) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setPen(Qt::black);
        painter.setBrush(config_->ConnectedShown() ? QColor(0, 255, 0) : QColor(255, 0, 0));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.end();
        QFrame::paintEvent(event);  // the frame over the edge
    }

private:
    const BrinConfig* config_;  // holds the connected state shown
};

// A control in the template's black frame (the lamp, the line over the status group).
QFrame* BlackFrame(QRect rect, QFrame* f) {
    f->setGeometry(rect);
    f->setFrameStyle(QFrame::Box | QFrame::Plain);
    f->setLineWidth(1);
    QPalette palette = f->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    f->setPalette(palette);
    return f;
}

// The list's rows: the rows there are kept and only a text that differs is set, so a reply
// that moves one counter redraws one cell instead of building the list anew.
void ShowCounterRows(QTreeWidget* list, const std::vector<CounterRow>& rows) {
    int at = 0;
    for (const CounterRow& shown : rows) {
        QTreeWidgetItem* row = list->topLevelItem(at++);
        if (row == nullptr) row = new QTreeWidgetItem(list);
        const QString texts[2] = {FromCp1251(shown.label), QString::fromStdString(shown.megabytes)};
        for (int column = 0; column < 2; ++column)
            if (row->text(column) != texts[column]) row->setText(column, texts[column]);
    }
    while (list->topLevelItemCount() > at) delete list->takeTopLevelItem(at);
}

}  // namespace

Brin2Dlg::Brin2Dlg(Clock* clock, const ProviderSettings& providerSettings)
    : QDialog(nullptr),
      session(clock),
      provider(providerSettings),
      config(VolumeSerialNumber(), provider, this) {
    EndMessageBoxes(false);  // a new run: the boxes of an earlier window's end open again
    windowIcon = BrinIcon(133);
    BuildControls();

    // A LowBalance that is no sum of money warns of nothing; the window's field shows it.
    LoadUsageAlarms(config.Store(), usage);

    // «История баланса» from the keyboard too: its tray item is out of the Tab order's reach.
    auto* history = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    connect(history, &QShortcut::activated, this, &Brin2Dlg::OnUsageHistory);

    refreshTimer.setInterval(kTickMs);
    connect(&refreshTimer, &QTimer::timeout, this, &Brin2Dlg::OnTimer);
    connect(&tray, &TrayIcon::Command, this, &Brin2Dlg::OnCommand);
    connect(&tray, &TrayIcon::ShowRequested, this, &Brin2Dlg::OnShowWindow);
    connect(&tray, &TrayIcon::AvailabilityChanged, this, &Brin2Dlg::OnTrayAvailability);
}

Brin2Dlg::~Brin2Dlg() {
    WipeString(passwordText);
}

void Brin2Dlg::SetStartHidden(bool hidden) {
    startHidden = hidden;
}

bool Brin2Dlg::ExitRequested() const {
    return exitRequested;
}

// Template 102. The tab order is the order of creation: the two edits, the buttons and the
// list; the frames, labels and the group box take no focus.
void Brin2Dlg::BuildControls() {
    setWindowTitle(QString::fromUtf8(kProductName) + QStringLiteral(" ver 1.2"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(DialogUnits::TemplateFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(289, 174));

    BuildLoginFields(du);
    AddButton(kIdConnect, tr("Подключить"), du.Rect(13, 123, 58, 14));
    AddButton(kIdDisconnect, tr("Отключить"), du.Rect(82, 123, 56, 14));
    AddButton(kIdSettings, tr("Установки"), du.Rect(149, 123, 56, 14));
    BuildCounterList(du);
    BuildValueFields(du);
    AddButton(kIdMessages, tr("Сообщения"), du.Rect(216, 123, 56, 14));
    BuildStatusLine(du);
    BuildLogo(du);
    AddButton(kIdStatistics, tr("Статистика подробнее..."), du.Rect(173, 82, 110, 13));
    BlackFrame(du.Rect(6, 115, 277, 1), new QFrame(this));
    AddButton(kIdCheck, tr("Проверка связи с сервером"), du.Rect(174, 98, 109, 13));
    setFocusPolicy(Qt::NoFocus);
}

QLineEdit* Brin2Dlg::AddEdit(int id, QRect rect) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    e->setGeometry(rect);
    e->setValidator(new Cp1251Validator(e));
    return e;
}

QPushButton* Brin2Dlg::AddButton(int id, const QString& text, QRect rect) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::number(id));
    b->setGeometry(rect);
    b->setAutoDefault(false);  // no default button: Enter does nothing
    connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return b;
}

QLabel* Brin2Dlg::AddLabel(const char* source, QRect rect) {
    auto* l = new QLabel(tr(source), this);
    l->setGeometry(rect);
    FitLabel(l);
    return l;
}

// Each field is named by its label, for assistive technology as for the eye.
void Brin2Dlg::BuildLoginFields(const DialogUnits& du) {
    loginEdit = AddEdit(kIdLogin, du.Rect(60, 47, 70, 14));
    passwordEdit = AddEdit(kIdPassword, du.Rect(60, 66, 70, 14));
    passwordEdit->setEchoMode(QLineEdit::Password);
    AddLabel(QT_TR_NOOP("Логин"), du.Rect(32, 50, 22, 8))->setBuddy(loginEdit);
    AddLabel(QT_TR_NOOP("Пароль"), du.Rect(28, 69, 26, 8))->setBuddy(passwordEdit);
}

void Brin2Dlg::BuildCounterList(const DialogUnits& du) {
    counterList = new QTreeWidget(this);
    counterList->setObjectName(QString::number(kIdCounters));
    counterList->setAccessibleName(tr("Список счётчиков трафика"));
    counterList->setGeometry(du.Rect(173, 22, 110, 55));
    counterList->setRootIsDecorated(false);
    counterList->setColumnCount(2);
    counterList->header()->setStretchLastSection(false);
    counterList->header()->setSectionsMovable(false);
    AddLabel(QT_TR_NOOP("Статистика:"), du.Rect(165, 10, 42, 8));
}

// The balance and the remaining traffic, each beside its caption.
void Brin2Dlg::BuildValueFields(const DialogUnits& du) {
    balanceLabel = AddLabel("0.0", du.Rect(103, 88, kValueWidth, 8));
    balanceLabel->setObjectName(QString::number(kIdBalance));
    AddLabel(QT_TR_NOOP("Денег на счету"), du.Rect(17, 88, 51, 8));
    AddLabel(QT_TR_NOOP("Осталось МБ"), du.Rect(17, 102, 46, 8));
    remainingLabel = AddLabel("0.0", du.Rect(103, 102, kValueWidth, 8));
    remainingLabel->setObjectName(QString::number(kIdRemaining));
    for (QLabel* l : {balanceLabel, remainingLabel}) l->setWordWrap(false);
}

// The group "Статус:" with the lamp and the status line inside its frame.
void Brin2Dlg::BuildStatusLine(const DialogUnits& du) {
    statusLamp = BlackFrame(du.Rect(23, 153, 10, 9), new StatusLamp(this, &config));
    statusLamp->setObjectName(QString::number(kIdLamp));
    statusLamp->setAccessibleName(tr("Состояние подключения"));
    statusLamp->setAccessibleDescription(tr("Не подключено"));
    auto* group = new QGroupBox(tr("Статус:"), this);
    group->setGeometry(du.Rect(6, 142, 277, 25));
    group->lower();  // the lamp and the status line lie inside its frame, above its panel
    statusLabel = AddLabel("", du.Rect(39, 153, 236, 8));
    statusLabel->setObjectName(QString::number(kIdStatus));
    statusLabel->setAccessibleDescription(tr("Строка состояния"));
    statusLabel->setWordWrap(false);
}

void Brin2Dlg::BuildLogo(const DialogUnits& du) {
    auto* logo = new QLabel(this);
    logo->setPixmap(BrinLogo());
    // A screen reader names the picture instead of announcing an unnamed image.
    logo->setAccessibleName(QString::fromUtf8(kProductName));
    logo->setGeometry(QRect(du.Rect(6, 3, 0, 0).topLeft(), QSize(220, 56)));
}

QPushButton* Brin2Dlg::Button(int id) const {
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

bool Brin2Dlg::DoDataExchange(bool take) {
    if (take) {
        if (!TakeText(loginEdit, &loginText, static_cast<int>(kLoginLimit), this)) return false;
        if (!TakeText(passwordEdit, &passwordText, static_cast<int>(kPasswordLimit), this))
            return false;
        balanceText = ToCp1251(balanceLabel->text());
        remainingText = ToCp1251(remainingLabel->text());
        statusText = ToCp1251(statusLabel->text());
        return true;
    }
    LoadText(loginEdit, loginText, static_cast<int>(kLoginLimit));
    LoadText(passwordEdit, passwordText, static_cast<int>(kPasswordLimit));
    balanceLabel->setText(FromCp1251(balanceText));
    remainingLabel->setText(FromCp1251(remainingText));
    // A value is read with what it is.
    balanceLabel->setAccessibleName(tr("Денег на счету: %1").arg(balanceLabel->text()));
    remainingLabel->setAccessibleName(tr("Осталось МБ: %1").arg(remainingLabel->text()));
    statusLabel->setText(FromCp1251(statusText));
    return true;
}

bool Brin2Dlg::OnInitDialog() {
    DoDataExchange(false);
    setWindowIcon(windowIcon);
    pager = std::make_unique<Pager>(this);
    tray.SetMenu(kMenuDisconnected);
    tray.Add(kIconDisconnected);
    // Where a subscriber stuck at "no answer" or a rejected login looks for help.
    if (!provider.SupportLine().empty()) {
        const QString support =
            tr("Поддержка: %1").arg(QString::fromStdString(provider.SupportLine()));
        statusLabel->setToolTip(support);
        tray.SetSupportLine(support);
    }
    loginText = config.Store().StoredLogin();
    passwordText = config.Store().StoredPassword();
    balanceText = "0.0";
    remainingText = "0.0";
    counterList->setHeaderLabels({QStringLiteral("Traffic"), QStringLiteral("Total (M)")});
    counterList->setColumnWidth(0, 100);
    counterList->setColumnWidth(1, 55);
    DoDataExchange(false);
    if (config.Store().AutoConnect()) session.Connect(CurrentSettings());
    UpdateTrayTip();
    refreshTimer.start();
    loginEdit->setFocus();
    // Once the window is up: the box then stands over it.
    if (config.Store().DroppedLines() > 0)
        QTimer::singleShot(0, this, &Brin2Dlg::ReportDroppedLines);
    if (!provider.problems.empty()) QTimer::singleShot(0, this, &Brin2Dlg::ReportProviderProblems);
    return true;
}

// One box at start with a line for each thing wrong with provider.ini.
void Brin2Dlg::ReportProviderProblems() {
    const QString file = QString::fromStdString(provider.file);
    QStringList lines;
    for (const ProviderProblem& p : provider.problems) lines << ProviderProblemText(p, file);
    ShowMessageBox(this, lines.join(QLatin1Char('\n')), ProgramName(), BoxIcon::Warning);
}

QString Brin2Dlg::ProviderProblemText(const ProviderProblem& p, const QString& file) {
    const QString line = QString::number(p.line);
    const QString key = QString::fromStdString(p.key);
    const QString value = QString::fromStdString(p.value);
    const QString detail = QString::fromStdString(p.detail);
    switch (p.kind) {
        case ProviderProblem::Unreadable:
            return tr("%1: файл не удалось прочитать (%2); действуют встроенные значения.")
                .arg(file, detail);
        case ProviderProblem::Unsafe:
            return tr("%1: файл могут изменить другие пользователи (%2), поэтому он не "
                      "используется.")
                .arg(file, detail);
        case ProviderProblem::NotAssignment:
            return tr("%1, строка %2: «%3» не имеет вида «имя = значение»; строка "
                      "пропущена.")
                .arg(file, line, value);
        case ProviderProblem::UnknownKey:
            return tr("%1, строка %2: неизвестный ключ %3; строка пропущена.").arg(file, line, key);
        case ProviderProblem::Repeated:
            return tr("%1, строка %2: %3 задан ещё раз; действует первая строка.")
                .arg(file, line, key);
        case ProviderProblem::NoValue:
            return tr("%1, строка %2: у %3 нет значения; действует встроенное.")
                .arg(file, line, key);
        case ProviderProblem::BadAddress:
            return tr("%1, строка %2: %3 = «%4» не IPv4-адрес; действует встроенное "
                      "значение.")
                .arg(file, line, key, value);
        case ProviderProblem::BadPort:
            return tr("%1, строка %2: %3 = «%4» не номер порта от 1 до 65535; действует "
                      "встроенное значение.")
                .arg(file, line, key, value);
        case ProviderProblem::BadUrl:
            return tr("%1, строка %2: %3 = «%4» не адрес https с путём «/»; действует "
                      "встроенный адрес.")
                .arg(file, line, key, value);
        case ProviderProblem::BadText:
            return tr("%1, строка %2: %3 = «%4» не одна строка длиной до %5 символов; "
                      "значение не используется.")
                .arg(file, line, key, value)
                .arg(key == QStringLiteral("Name") ? ProviderSettings::kNameLimit
                                                   : ProviderSettings::kSupportLimit);
    }
    return QString();
}

// One box at start when brin.ini held lines the store could not keep.
void Brin2Dlg::ReportDroppedLines() {
    const QString lines = QString::number(config.Store().DroppedLines());
    ShowMessageBox(this,
                   config.Store().BackupOutcome() == SettingsStore::Backup::Kept
                       ? tr("В brin.ini есть строки, которые программа не может "
                            "прочитать (%1). В новом brin.ini их нет; прежний "
                            "файл сохранён как brin.ini.bak.")
                             .arg(lines)
                       : tr("В brin.ini есть строки, которые программа не может "
                            "прочитать (%1). Сохранить прежний файл как "
                            "brin.ini.bak не удалось, поэтому brin.ini оставлен "
                            "как был.")
                             .arg(lines),
                   ProgramName(), BoxIcon::Warning);
}

SessionSettings Brin2Dlg::CurrentSettings() const {
    SessionSettings settings;
    settings.login = loginText;
    settings.password = passwordText;
    settings.serverAddress = config.Store().IpText();
    settings.port = config.Store().PortValue();
    settings.keepConn = config.Store().KeepConn();
    return settings;
}

int Brin2Dlg::DoModal() {
    OnInitDialog();
    QRect box(QPoint(0, 0), frameGeometry().size());
    if (QScreen* s = screen()) box.moveCenter(s->availableGeometry().center());
    move(box.topLeft());
    if (startHidden) {
        hideOnFirstConnect = false;  // already where the first connection would put it
        // At login the panel may come up after the program: it gets a few seconds
        // to appear before the window shows instead.
        if (!TrayIcon::Available())
            QTimer::singleShot(kTrayGraceMs, this, [this] {
                if (!exitRequested && !TrayIcon::Available()) OnShowWindow();
            });
    } else {
        show();
    }
    if (!exitRequested) {
        QEventLoop loop;
        connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Told to quit by other means (the session's end): the exit path still runs.
    if (!exitRequested) OnExit();
    return result();
}

// A timer does not fire again while its own handler runs, so a box this tick opens would stop the
// ticks for as long as it waits for the user: each depth of nesting has a timer of its own,
// running only around the calls that may open a box (not at every tick, where its start and
// stop cost more than the rest of an idle tick).
class Brin2Dlg::NestedTick {
public:
    explicit NestedTick(Brin2Dlg& dlg) : dlg_(dlg) {
        if (dlg_.nestedTicks.size() <= dlg_.tickDepth) {
            auto timer = std::make_unique<QTimer>();
            timer->setInterval(kTickMs);
            connect(timer.get(), &QTimer::timeout, &dlg_, &Brin2Dlg::OnTimer);
            dlg_.nestedTicks.push_back(std::move(timer));
        }
        next_ = dlg_.nestedTicks[dlg_.tickDepth++].get();
        if (!dlg_.exitRequested) next_->start();
    }
    ~NestedTick() {
        next_->stop();
        --dlg_.tickDepth;
    }
    NestedTick(const NestedTick&) = delete;
    NestedTick& operator=(const NestedTick&) = delete;

private:
    Brin2Dlg& dlg_;
    QTimer* next_;
};

void Brin2Dlg::OnTimer() {
    tray.OnTick();
    const TickEvents events =
        session.Tick(config.Store().KeepConn(), [this] { return CurrentSettings(); });
    RetryHistorySave();
    if (ShowStatus(events)) return;
    const int32_t now = session.GetClock().Now();
    const SessionView view = session.View();
    RecordUsage(events, view, now);
    ShowBalance(view);
    ShowCounters(events, view);
    if (!ShowMessage(events)) return;
    ShowConnectedState(events);
    HideAtFirstConnection();
    UpdateTrayTip();
}

void Brin2Dlg::RetryHistorySave() {
    if (!pager->SaveFailing()) return;
    const NestedTick nested(*this);  // a failed retry's box
    pager->RetrySaveWhenDue(session.GetClock().Now());
}

// No answer or a rejected login: the status line says so, and nothing else of the tick shows.
bool Brin2Dlg::ShowStatus(const TickEvents& events) {
    const QString status = ResultStatusText(events.result);
    if (status.isNull()) return false;
    statusText = ToCp1251(status);
    DoDataExchange(false);
    UpdateTrayTip();
    return true;
}

// usage.csv, its two warnings and the time of the last reply.
void Brin2Dlg::RecordUsage(const TickEvents& events, const SessionView& view, int32_t now) {
    const UsageWatch::Outcome used = usage.OnTick(events, view, now);
    if (used.written == UsageLog::Written && usageWindow != nullptr && usageWindow->isVisible())
        usageWindow->Refresh(usage, now);
    if (used.lowBalance) NotifyLowBalance(view.balance, now);
    if (used.daysAhead) NotifyDaysAhead();
    if (used.daysWarnedChanged) {
        // Remembered so that the next start, still inside the days, does not warn again;
        // a file that cannot be written costs at most that one repeated warning.
        StoreDaysWarned(config.Store(), usage);
        config.Store().SaveFile();
    }
    if (events.replyApplied) {
        replySeen = true;
        lastReplyTime = UsageWatch::Seconds(now);
    }
}

void Brin2Dlg::ShowBalance(const SessionView& view) {
    if (view.balance == lastBalanceShown) return;
    lastBalanceShown = view.balance;
    balanceText = FormatMoney(view.balance);
    DoDataExchange(false);
    // Said by a screen reader as it changes, not only when the user goes looking.
    QAccessibleValueChangeEvent changed(balanceLabel, balanceLabel->text());
    QAccessible::updateAccessibility(&changed);
}

void Brin2Dlg::ShowCounters(const TickEvents& events, const SessionView& view) {
    if (!events.countersChanged) return;
    ShowCounterRows(counterList, CounterRows(view.counters));
    remainingText = FormatRemaining(view.remainingBytes);
    remainingShown = view.remainingBytes;
    DoDataExchange(false);
}

// The message last: its box may wait for the user while the ticks go on inside it, and the
// counters of the same reply show meanwhile.
bool Brin2Dlg::ShowMessage(const TickEvents& events) {
    if (!events.hasMessage) return true;
    {
        const NestedTick nested(*this);
        pager->AddMessage(events.messageTime, events.messageText.c_str());
    }
    // The box of the message may have seen the Exit path: the window is gone.
    return !exitRequested;
}

void Brin2Dlg::ShowConnectedState(const TickEvents& events) {
    if (!events.connectedChanged) return;
    const bool on = events.connected;
    tray.SetMenu(on ? kMenuConnected : kMenuDisconnected);
    loginEdit->setReadOnly(on);
    passwordEdit->setReadOnly(on);
    config.SetConnectedShown(on);
    tray.SetIcon(on ? kIconConnected : kIconDisconnected);
    if (on) {
        statusText.clear();
        DoDataExchange(false);
    }
    statusLamp->setAccessibleDescription(on ? tr("Подключено") : tr("Не подключено"));
    update();  // the lamp (control 1006) repaints in the colour of the connected state shown
}

void Brin2Dlg::HideAtFirstConnection() {
    if (!hideOnFirstConnect || !session.View().connected) return;
    // Without a notification area the window stays: hidden, it could not be found again.
    if (TrayIcon::Available()) HideToTray();
    hideOnFirstConnect = false;
}

TrayTipState Brin2Dlg::CurrentTip() const {
    const auto minute = [](int64_t seconds) { return seconds - seconds % 60; };
    TrayTipState tip;
    const SessionView view = session.View();
    // Connected and no reply yet: the first POLL is on its way, the login all but done.
    if (view.connected && replySeen)
        tip.kind = TrayTipState::Connected;
    else if (view.connected || view.state == HelloSent)
        tip.kind = TrayTipState::Connecting;
    else if (config.Store().KeepConn() && !session.Exited()) {
        tip.kind = TrayTipState::Waiting;
        tip.retryMinute = minute(UsageWatch::Seconds(session.NextAttemptAt()));
    }
    if (replySeen) {
        tip.haveBalance = true;
        tip.balance = lastBalanceShown;
        tip.remainingBytes = remainingShown;
        tip.seenMinute = minute(lastReplyTime);
    } else if (usage.Log().HasLast()) {
        tip.haveBalance = true;
        tip.balance = usage.Log().Last().balance;
        tip.remainingBytes = usage.Log().Last().remainingBytes;
        tip.seenMinute = minute(usage.Log().Last().time);
    }
    if (usage.HasForecast() && usage.LastForecast().kind == Forecast::Lasts) {
        tip.haveUntil = true;
        tip.until = usage.LastForecast().until;
    }
    return tip;
}

void Brin2Dlg::UpdateTrayTip() {
    const TrayTipState tip = CurrentTip();
    if (tip == tipShown) return;
    tipShown = tip;
    tray.SetTipLines(TrayTipLines(tip));
}

void Brin2Dlg::OnCommand(int id) {
    switch (id) {
        case kIdConnect:
        case kCmdConnect:
            OnConnect();
            break;
        case kIdDisconnect:
        case kCmdDisconnect:
            OnDisconnect();
            break;
        case kIdSettings:
            OnSettings();
            break;
        case kIdMessages:
            OnMessages();
            break;
        case kIdStatistics:
            OnStatistics();
            break;
        case kIdCheck:
            OnConnectivityCheck();
            break;
        case kCmdShowDisconnectedMenu:
        case kCmdShowConnectedMenu:
            OnShowWindow();
            break;
        case kCmdExitDisconnectedMenu:
        case kCmdExitConnectedMenu:
            OnExit();
            break;
        case kCmdHistoryDisconnectedMenu:
        case kCmdHistoryConnectedMenu:
            OnUsageHistory();
            break;
        default:
            break;
    }
}

void Brin2Dlg::OnConnect() {
    DoDataExchange(true);       // on a limit message the command goes on with what the strings hold
    if (exitRequested) return;  // "Выход" was chosen while the limit message was open
    StoreAndConnect(session, config.Store(), CurrentSettings(), config.Store().PortText(),
                    [this] { return config.SaveFileOrWarn(); });
}

void Brin2Dlg::OnDisconnect() {
    session.Disconnect();
}

void Brin2Dlg::OnSettings() {
    if (config.DoModal() != QDialog::Accepted) return;
    DoDataExchange(true);
    // Every key exists since start-up, so the order of the two calls leaves the file as it was.
    SettingsStore& store = config.Store();
    store.StoreSwitches();
    store.StoreConnection(loginText, passwordText, store.IpText(), store.PortText());
    config.SaveFileOrWarn();
}

void Brin2Dlg::OnMessages() {
    pager->DoModal(this);
}

QString Brin2Dlg::StatisticsUrl() const {
    return provider.statisticsUrl.empty() ? QStringLiteral(BRIN_STATISTICS_URL)
                                          : QString::fromStdString(provider.statisticsUrl);
}

void Brin2Dlg::OnStatistics() {
    const QString url = StatisticsUrl();
    // Without a web browser the desktop opens nothing: say so, else the button seems dead.
    if (!OpenWebPage(url))
        ShowMessageBox(this, tr("Не удалось открыть страницу статистики:\n") + url, ProgramName(),
                       BoxIcon::Warning);
}

void Brin2Dlg::OnConnectivityCheck() {
    RunConnectivityCheck(this);
}

void Brin2Dlg::OnUsageHistory() {
    if (usageWindow == nullptr) {
        // Its own window, not modal: the ticks and the tray go on, and it follows each reply.
        usageWindow = new UsageWindow(this);
        usageWindow->setWindowFlag(Qt::Window);
        connect(usageWindow, &UsageWindow::ThresholdAccepted, this, &Brin2Dlg::OnThresholdAccepted);
        connect(usageWindow, &UsageWindow::DaysAccepted, this, &Brin2Dlg::OnDaysAccepted);
    }
    if (!usageWindow->isVisible()) {
        usageWindow->SetThresholdText(FromCp1251(config.Store().LowBalanceText()));
        usageWindow->SetDays(usage.DaysAlarm().Days());
    }
    usageWindow->Refresh(usage, session.GetClock().Now());
    usageWindow->show();
    usageWindow->raise();
    usageWindow->activateWindow();
}

void Brin2Dlg::OnThresholdAccepted(const QString& text, bool enabled, int32_t threshold) {
    usage.Alarm().SetThreshold(enabled, threshold);
    config.Store().StoreLowBalance(ToCp1251(text));
    config.SaveFileOrWarn();
}

void Brin2Dlg::NotifyLowBalance(int32_t balance, int32_t now) {
    const QString text = tr("На счету %1, меньше %2. %3")
                             .arg(QString::fromStdString(FormatMoney(balance)),
                                  QString::fromStdString(FormatMoney(usage.Alarm().Threshold())),
                                  ForecastText(usage.CurrentForecast(now)));
    ShowDesktopNotice(&tray, tr("Мало денег на счету"), text);
}

void Brin2Dlg::NotifyDaysAhead() {
    ShowDesktopNotice(&tray, tr("Деньги скоро закончатся"), ForecastText(usage.LastForecast()));
}

void Brin2Dlg::OnDaysAccepted(int days) {
    usage.DaysAlarm().SetDays(days);
    config.Store().StoreOptional(SettingsStore::kLowDays, std::to_string(days));
    config.SaveFileOrWarn();
}

void Brin2Dlg::OnShowWindow() {
    // Restored before it is shown: a window mapped while still minimised may be
    // reported minimised again afterwards and would go straight back to the tray.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void Brin2Dlg::OnExit() {
    exitRequested = true;
    // Sent, not posted: the logout and the tray icon's removal are done when this returns.
    QCloseEvent close;
    QCoreApplication::sendEvent(this, &close);
}

void Brin2Dlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (exitRequested) {
        EndMessageBoxes(true);  // what a box in the middle of this tick would still open
        session.Exit();
        tray.Remove();
        StopTicks();
        // Windows whose modal loops run inside this one (a message box, the settings
        // or message window, the tray menu) end as well: else the program could not end.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == this || !window->isVisible()) continue;
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        }
        done(QDialog::Rejected);
        return;
    }
    OnClose();
}

void Brin2Dlg::contextMenuEvent(QContextMenuEvent* event) {
    // Without a notification area the tray menu opens over the window instead, so that
    // "Выход" is still in reach.
    if (TrayIcon::Available() || tray.Menu() == nullptr) {
        QDialog::contextMenuEvent(event);
        return;
    }
    tray.Menu()->exec(event->globalPos());
}

void Brin2Dlg::StopTicks() {
    refreshTimer.stop();
    for (auto& timer : nestedTicks) timer->stop();
}

void Brin2Dlg::OnClose() {
    HideToTray();
    hideOnFirstConnect = false;
}

void Brin2Dlg::HideToTray() {
    showMinimized();
    if (TrayIcon::Available()) hide();
}

void Brin2Dlg::OnTrayAvailability(bool available) {
    if (exitRequested) return;
    // A notification area that came late takes the icon; one that went away (a panel
    // restart, the end of its program) must not leave the window hidden where nobody
    // can reach it: it comes back to the screen and the taskbar.
    if (available)
        tray.Icon()->show();
    else if (!isVisible() || isMinimized())
        OnShowWindow();
}

void Brin2Dlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    // Hidden once the minimising is complete (showMinimized shows the window at its end),
    // so that only the tray icon remains.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isMinimized() && isVisible() && TrayIcon::Available()) hide();
        },
        Qt::QueuedConnection);
}

void Brin2Dlg::reject() {
    OnClose();
}

void Brin2Dlg::accept() {}
