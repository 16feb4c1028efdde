// The settings dialog: layout of template 134, data exchange, server-field lock and port spinner.
#include "ui/BrinConfig.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/FieldLimits.h"
#include "ui/DataExchange.h"
#include "ui/DialogUnits.h"
#include "ui/MessageBox.h"

namespace {

constexpr int kPortLimit = 5;

}  // namespace

BrinConfig::BrinConfig(uint32_t volumeSerial, const ProviderSettings& provider, QWidget* parent)
    : QDialog(parent), store_(volumeSerial, provider) {
    BuildControls();
}

BrinConfig::~BrinConfig() = default;

void BrinConfig::BuildControls() {
    setWindowTitle(tr("Установки"));
    setFont(DialogUnits::TemplateFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    const DialogUnits du(font());
    setFixedSize(du.Size(211, 162));

    // Created in template order, which is also the tab order.
    okButton = AddButton(kIdOk, QStringLiteral("OK"), du.Rect(154, 7, 50, 14));
    okButton->setDefault(true);
    okButton->setAutoDefault(false);
    cancelButton = AddButton(kIdCancel, QStringLiteral("Cancel"), du.Rect(154, 24, 50, 14));
    cancelButton->setAutoDefault(true);  // Enter on a focused Cancel presses Cancel
    ipEdit = AddField(kIdIp, tr("IP-адрес"), du.Rect(15, 26, 30, 8), du.Rect(50, 20, 62, 14));
    savePasswordBox = AddSwitch(kIdSavePassword, tr("Запомнить пароль"), du.Rect(15, 95, 79, 10));
    autoConnectBox = AddSwitch(kIdAutoConnect, tr("Подключаться при запуске"), du.Rect(15, 111, 109, 10));
    portEdit = AddField(kIdPort, tr("Порт"), du.Rect(26, 46, 18, 8), du.Rect(50, 41, 52, 14));
    AddSpinner(du.Rect(102, 41, 10, 14));
    auto* tcpBox = new QGroupBox(QStringLiteral("TCP/IP"), this);
    tcpBox->setGeometry(du.Rect(5, 5, 134, 65));
    auto* switchBox = new QGroupBox(this);
    switchBox->setGeometry(du.Rect(5, 80, 134, 68));
    keepConnBox = AddSwitch(kIdKeepConn, tr("Автоподключение при обрыве"), du.Rect(15, 127, 118, 10));

    WidenSwitches(switchBox->geometry().right() - du.X(3));
    // The frames lie beneath the controls they enclose and never take a click.
    for (QGroupBox* box : {tcpBox, switchBox}) {
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        box->lower();
    }
    QWidget* tabOrder[] = {okButton,       cancelButton, ipEdit,     savePasswordBox,
                           autoConnectBox, portEdit,     keepConnBox};
    for (size_t i = 1; i < std::size(tabOrder); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    ConnectControls();
}

QPushButton* BrinConfig::AddButton(int id, const QString& text, const QRect& rect) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(QString::number(id));
    button->setGeometry(rect);
    return button;
}

QLineEdit* BrinConfig::AddField(int id, const QString& label, const QRect& labelRect,
                                const QRect& editRect) {
    auto* caption = new QLabel(label, this);
    caption->setGeometry(labelRect);
    FitLabel(caption);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    edit->setGeometry(editRect);
    edit->setValidator(new Cp1251Validator(edit));
    caption->setBuddy(edit);
    return edit;
}

QCheckBox* BrinConfig::AddSwitch(int id, const QString& text, const QRect& rect) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::number(id));
    box->setGeometry(rect);
    return box;
}

void BrinConfig::AddSpinner(const QRect& rect) {
    spinner = new QScrollBar(Qt::Vertical, this);
    spinner->setObjectName(QString::number(kIdSpinner));
    spinner->setGeometry(rect);
    spinner->setFocusPolicy(Qt::NoFocus);
    spinner->setAccessibleName(
        tr("Порт: больше или меньше на единицу (клавиши вверх и вниз в поле порта)"));
    // The bar's value means nothing: it only sits inside a range so both arrows are
    // drawn active, and is put back after every action.
    spinner->setRange(0, 2);
    spinner->setPageStep(1);
    spinner->setValue(1);
}

void BrinConfig::WidenSwitches(int frameRight) {
    // A face wider than the template's (Windows' dialog face, a translation) would cut a
    // switch's text short: each one widens as far as its frame leaves room.
    for (QCheckBox* box : {savePasswordBox, autoConnectBox, keepConnBox}) {
        QRect r = box->geometry();
        const int wanted = r.left() + box->sizeHint().width() - 1;
        if (wanted > r.right()) r.setRight(std::min(wanted, frameRight));
        box->setGeometry(r);
    }
}

void BrinConfig::ConnectControls() {
    connect(okButton, &QPushButton::clicked, this, &BrinConfig::accept);
    connect(cancelButton, &QPushButton::clicked, this, &BrinConfig::reject);
    connect(portEdit, &QLineEdit::textChanged, this, [this] { OnChangePort(); });
    connect(spinner, &QAbstractSlider::actionTriggered, this, &BrinConfig::OnSpinnerAction);
    spinner->installEventFilter(this);
    portEdit->installEventFilter(this);
}

int BrinConfig::SaveFileOrWarn() {
    const int result = store_.SaveFile();
    if (result != 0)
        ShowMessageBox(nullptr,
                       tr("Не удалось записать brin.ini. Настройки действуют до "
                          "выхода из программы."),
                       ProgramName(), BoxIcon::Warning);
    return result;
}

int BrinConfig::DoModal() {
    DoDataExchange(false);
    // Modal to the main window only: the tray icon (and its "Выход") stays usable.
    setWindowModality(Qt::WindowModal);
    return exec();
}

bool BrinConfig::DoDataExchange(bool take) {
    if (!take) {
        // Setting the port text raises its change notification; while the controls are loaded
        // it must not take them back half-loaded.
        loading_ = true;
        LoadText(ipEdit, store_.IpText(), static_cast<int>(kAddressLimit));
        savePasswordBox->setChecked(store_.SavePassword());
        autoConnectBox->setChecked(store_.AutoConnect());
        LoadText(portEdit, store_.PortText(), kPortLimit);
        keepConnBox->setChecked(store_.KeepConn());
        loading_ = false;
        return true;
    }
    // Each text is taken even when it is over its limit; the exchange stops after it.
    std::string text;
    const bool ipTaken = TakeText(ipEdit, &text, static_cast<int>(kAddressLimit), this);
    store_.SetIpText(text);
    if (!ipTaken) return false;
    store_.SetSavePassword(savePasswordBox->isChecked());
    store_.SetAutoConnect(autoConnectBox->isChecked());
    const bool portTaken = TakeText(portEdit, &text, kPortLimit, this);
    store_.SetPortText(text);
    if (!portTaken) return false;
    store_.SetKeepConn(keepConnBox->isChecked());
    return true;
}

void BrinConfig::OnShowWindow(bool show) {
    // Runs on showing and on hiding alike: the lock follows connectedShown as it is then.
    (void)show;
    const bool locked = connectedShown_;
    ipEdit->setReadOnly(locked);
    portEdit->setReadOnly(locked);
    spinner->setEnabled(!locked);
}

void BrinConfig::OnVScroll(int code) {
    int64_t v = store_.PortValue();
    if (code == LineUp) v = v + 1;
    if (code == LineDown) v = v - 1;
    if (v > 65535) {
        v = 65535;
    } else if (v < 0) {
        v = 0;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    store_.SetPortText(text);
    DoDataExchange(false);
}

void BrinConfig::OnChangePort() {
    if (loading_) return;
    DoDataExchange(true);
}

void BrinConfig::accept() {
    if (DoDataExchange(true)) QDialog::accept();
}

void BrinConfig::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    OnShowWindow(true);
}

void BrinConfig::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    OnShowWindow(false);
}

void BrinConfig::OnSpinnerAction(int action) {
    if (resettingBar_) return;
    int code;
    switch (action) {
        // A vertical bar's upper arrow steps towards its minimum.
        case QAbstractSlider::SliderSingleStepSub:
            code = LineUp;
            break;
        case QAbstractSlider::SliderSingleStepAdd:
            code = LineDown;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = PageUp;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = PageDown;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = Top;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = Bottom;
            break;
        default:
            code = ThumbTrack;
            break;
    }
    // The handle stays where it is, whatever the action would have done.
    resettingBar_ = true;
    spinner->setSliderPosition(spinner->value());
    resettingBar_ = false;
    OnVScroll(code);
}

bool BrinConfig::eventFilter(QObject* watched, QEvent* event) {
    // The spinner takes no focus: the Up and Down keys in the port field are its arrows,
    // locked with it while connected.
    if (watched == portEdit && event->type() == QEvent::KeyPress && spinner->isEnabled()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            OnVScroll(key == Qt::Key_Up ? LineUp : LineDown);
            return true;
        }
    }
    // The wheel is not one of the spinner's clicks: it would reload every control.
    if (watched == spinner && event->type() == QEvent::Wheel) return true;
    // Releasing the mouse over the spinner ends the scroll, as a separate notification.
    if (watched == spinner && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && spinner->isEnabled()) {
        const bool handled = QDialog::eventFilter(watched, event);
        OnVScroll(EndScroll);
        return handled;
    }
    return QDialog::eventFilter(watched, event);
}
