// The settings dialog: port spinner, server-field lock, re-loading of controls, Cancel and the
// limits.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/BoxRecorder.h"
#include "tests/support/TempDir.h"
#include "ui/BrinConfig.h"

namespace {

// The texts of the message boxes shown, in order.
QStringList BoxTexts() {
    QStringList texts;
    for (const RecordedBox& box : RecordedBoxes()) texts << box.text;
    return texts;
}

// A real click on one arrow of the spinner (press, then the release that ends the scroll).
void ClickArrow(QScrollBar* bar, bool up) {
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    const QRect arrow = bar->style()->subControlRect(
        QStyle::CC_ScrollBar, &option,
        up ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine, bar);
    QVERIFY2(arrow.isValid(), "the spinner has no room for its arrows");
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, arrow.center());
}

// Runs the dialog with `whileOpen` inside its modal loop; whatever a failed check
// left undone, the dialog is closed afterwards so the test never hangs.
int RunDialog(BrinConfig& dlg, const std::function<void()>& whileOpen) {
    QTimer::singleShot(0, &dlg, [&] {
        whileOpen();
        if (dlg.isVisible()) dlg.reject();
    });
    return dlg.DoModal();
}

}  // namespace

class BrinConfigTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void templateLayout();
    void spinner_data();
    void spinner();
    void lockedWhileConnected();
    void spinnerReloadsEveryControl();
    void leavingWithoutOkTakesNothingMore_data();
    void leavingWithoutOkTakesNothingMore();
    void overlongTextKeepsDialogOpen_data();
    void overlongTextKeepsDialogOpen();

private:
    std::unique_ptr<TempDir> dir_;
    MessageBoxHandler oldHandler_ = nullptr;
};

void BrinConfigTest::init() {
    dir_ = std::make_unique<TempDir>();
    RecordedBoxes().clear();
    oldHandler_ = InstallBoxRecorder();
}

void BrinConfigTest::cleanup() {
    SetMessageBoxHandler(oldHandler_);
    dir_.reset();
}

void BrinConfigTest::templateLayout() {
    BrinConfig dlg(0x1234abcdu);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Установки"));
    // A dialog of one size, nothing in it cut off or over another control; the spinner sits
    // against the port field's right side, as tall as the field.
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
    dlg.show();
    QVERIFY2(LayoutFaults(&dlg).isEmpty(), qPrintable(LayoutFaults(&dlg).join(u'\n')));
    const QRect port = PortEdit(dlg)->geometry();
    const QRect spinner = Spinner(dlg)->geometry();
    QCOMPARE(spinner.left(), port.right() + 1);
    QCOMPARE(spinner.top(), port.top());
    QCOMPARE(spinner.height(), port.height());
    dlg.hide();
    QVERIFY(OkButton(dlg)->isDefault());

    // Template order is the tab order; labels, frames and the spinner take no focus.
    const QList<QWidget*> order = {OkButton(dlg),        CancelButton(dlg),   IpEdit(dlg),
                                   SavePasswordBox(dlg), AutoConnectBox(dlg), PortEdit(dlg),
                                   KeepConnBox(dlg)};
    QWidget* w = OkButton(dlg);
    for (int i = 1; i <= order.size(); ++i) {
        do {
            w = w->nextInFocusChain();
        } while (w != &dlg && !(w->focusPolicy() & Qt::TabFocus));
        if (w == &dlg) w = w->nextInFocusChain();
        QCOMPARE(w, order[i % order.size()]);
    }
}

void BrinConfigTest::spinner_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>(
        "action");  // 0 click on the up arrow, 1 on the down arrow, else a scroll code
    QTest::addColumn<QString>("expected");

    QTest::newRow("up raises") << "5001" << 0 << "5002";
    QTest::newRow("down lowers") << "5001" << 1 << "5000";
    QTest::newRow("65535 up stays") << "65535" << 0 << "65535";
    QTest::newRow("0 down stays") << "0" << 1 << "0";
    QTest::newRow("empty up") << "" << 0 << "1";
    QTest::newRow("80x up") << "80x" << 0 << "81";
    QTest::newRow("above 65535 up") << "70000" << 0 << "65535";
    QTest::newRow("above 65535 down") << "99999" << 1 << "65535";
    QTest::newRow("page code normalises only") << "80x" << 100 + BrinConfig::PageDown << "80";
    QTest::newRow("end of scroll normalises only")
        << " 0042" << 100 + BrinConfig::EndScroll << "42";
}

void BrinConfigTest::spinner() {
    QFETCH(QString, port);
    QFETCH(int, action);
    QFETCH(QString, expected);

    BrinConfig dlg(0x1234abcdu);
    dlg.DoDataExchange(false);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Typed over the port text: each change takes the controls.
    PortEdit(dlg)->selectAll();
    QTest::keyClick(PortEdit(dlg), Qt::Key_Backspace);
    QTest::keyClicks(PortEdit(dlg), port);
    QCOMPARE(QString::fromStdString(dlg.Store().PortText()), port);
    const int barValue = Spinner(dlg)->value();

    if (action < 100) {
        ClickArrow(Spinner(dlg), action == 0);
    } else {
        dlg.OnVScroll(action - 100);
    }
    // One step per click: the end-of-scroll notification after it changes nothing more.
    QCOMPARE(QString::fromStdString(dlg.Store().PortText()), expected);
    QCOMPARE(PortEdit(dlg)->text(), expected);
    QCOMPARE(Spinner(dlg)->value(), barValue);
}

void BrinConfigTest::lockedWhileConnected() {
    BrinConfig dlg(0x1234abcdu);  // Port 5001, KeepConn off
    dlg.SetConnectedShown(true);
    bool checked = false;
    int result = RunDialog(dlg, [&] {
        checked = true;
        QVERIFY(IpEdit(dlg)->isReadOnly());
        QVERIFY(PortEdit(dlg)->isReadOnly());
        QVERIFY(!Spinner(dlg)->isEnabled());
        ClickArrow(Spinner(dlg), true);
        QCOMPARE(PortEdit(dlg)->text(), QStringLiteral("5001"));
        // The lock is taken when the dialog opens, not followed while it is open.
        dlg.SetConnectedShown(false);
        QVERIFY(PortEdit(dlg)->isReadOnly());
        // The switches stay usable.
        QVERIFY(KeepConnBox(dlg)->isEnabled());
        QTest::mouseClick(KeepConnBox(dlg), Qt::LeftButton, Qt::NoModifier,
                          QPoint(4, KeepConnBox(dlg)->height() / 2));
        QVERIFY(KeepConnBox(dlg)->isChecked());
        OkButton(dlg)->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY(checked);
    QVERIFY(dlg.Store().KeepConn());
    QCOMPARE(dlg.Store().PortText(), std::string("5001"));

    // Opened again once the session has ended: the server fields are editable.
    result = RunDialog(dlg, [&] {
        QVERIFY(!IpEdit(dlg)->isReadOnly());
        QVERIFY(!PortEdit(dlg)->isReadOnly());
        QVERIFY(Spinner(dlg)->isEnabled());
        dlg.reject();
    });
    QCOMPARE(result, int(QDialog::Rejected));
}

void BrinConfigTest::spinnerReloadsEveryControl() {
    WriteFile("brin.ini", "IP = 10.0.0.1\r\n");  // Port 5001, SavePassword on, the others off
    BrinConfig dlg(0x1234abcdu);
    dlg.DoDataExchange(false);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    // Toggled boxes and an address typed since the last change of the port text...
    SavePasswordBox(dlg)->click();
    KeepConnBox(dlg)->click();
    IpEdit(dlg)->selectAll();
    QTest::keyClicks(IpEdit(dlg), QStringLiteral("127.0.0.9"));
    ClickArrow(Spinner(dlg), true);

    // ...return to the bound values, which the click did not take.
    QCOMPARE(dlg.Store().PortText(), std::string("5002"));
    QCOMPARE(IpEdit(dlg)->text(), QStringLiteral("10.0.0.1"));
    QCOMPARE(dlg.Store().IpText(), std::string("10.0.0.1"));
    QVERIFY(SavePasswordBox(dlg)->isChecked());
    QVERIFY(!KeepConnBox(dlg)->isChecked());
    QVERIFY(dlg.Store().SavePassword());
    QVERIFY(!dlg.Store().KeepConn());

    // The wheel over the spinner is no click: it neither steps the port nor reloads.
    KeepConnBox(dlg)->click();
    const QPoint centre = Spinner(dlg)->rect().center();
    QWheelEvent wheel(centre, Spinner(dlg)->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Spinner(dlg), &wheel);
    QCOMPARE(dlg.Store().PortText(), std::string("5002"));
    QVERIFY(KeepConnBox(dlg)->isChecked());
}

void BrinConfigTest::leavingWithoutOkTakesNothingMore_data() {
    QTest::addColumn<int>("how");  // 0 Cancel button, 1 Escape key, 2 close box
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
    QTest::newRow("Enter on Cancel") << 3;
}

void BrinConfigTest::leavingWithoutOkTakesNothingMore() {
    QFETCH(int, how);
    BrinConfig dlg(0x1234abcdu);
    const std::string before = ReadFile("brin.ini");
    QVERIFY(!before.empty());
    QCOMPARE(dlg.Store().PortText(), std::string("5001"));

    int result = RunDialog(dlg, [&] {
        // An address typed, a box toggled, then a new port: each change of the port takes all.
        QTest::keyClicks(IpEdit(dlg), QStringLiteral("192.0.2.7"));
        KeepConnBox(dlg)->click();
        PortEdit(dlg)->selectAll();
        QTest::keyClicks(PortEdit(dlg), QStringLiteral("6000"));
        AutoConnectBox(dlg)->click();  // after the last port change: never taken
        if (how == 0) CancelButton(dlg)->click();
        if (how == 1) QTest::keyClick(&dlg, Qt::Key_Escape);
        if (how == 2) dlg.close();
        if (how == 3) {
            CancelButton(dlg)->setFocus();
            QTest::keyClick(CancelButton(dlg), Qt::Key_Return);
        }
    });
    QCOMPARE(result, int(QDialog::Rejected));

    QCOMPARE(ReadFile("brin.ini"), before);
    QCOMPARE(dlg.Store().PortText(), std::string("6000"));
    QCOMPARE(dlg.Store().IpText(), std::string("192.0.2.7"));
    QVERIFY(dlg.Store().KeepConn());
    QVERIFY(!dlg.Store().AutoConnect());
    QVERIFY(RecordedBoxes().empty());

    // Opened again, the dialog shows what was taken.
    RunDialog(dlg, [&] {
        QCOMPARE(PortEdit(dlg)->text(), QStringLiteral("6000"));
        QVERIFY(!AutoConnectBox(dlg)->isChecked());
        dlg.reject();
    });
}

void BrinConfigTest::overlongTextKeepsDialogOpen_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("ipFails");

    QTest::newRow("6-digit port") << "10.0.0.1"
                                  << "123456"
                                  << "Please enter no more than 5 characters." << false;
    QTest::newRow("16-character address") << "100.100.100.1000"
                                          << "5001"
                                          << "Please enter no more than 15 characters." << true;
}

void BrinConfigTest::overlongTextKeepsDialogOpen() {
    QFETCH(QString, ip);
    QFETCH(QString, port);
    QFETCH(QString, message);
    QFETCH(bool, ipFails);

    // Only a hand-edited brin.ini brings such texts; the fields still show them whole.
    WriteFile("brin.ini", "IP = " + ip.toStdString() + "\r\nPort = " + port.toStdString() +
                              "\r\nSavePassword = 0\r\n");
    BrinConfig dlg(0x1234abcdu);
    int result = RunDialog(dlg, [&] {
        QCOMPARE(IpEdit(dlg)->text(), ip);
        QCOMPARE(PortEdit(dlg)->text(), port);
        SavePasswordBox(dlg)->click();
        KeepConnBox(dlg)->click();
        OkButton(dlg)->click();
        QCOMPARE(BoxTexts(), QStringList{message});
        QVERIFY(dlg.isVisible());
        // The exchange stopped at the failing field: what follows it was not taken.
        QCOMPARE(dlg.Store().SavePassword(), !ipFails);
        QVERIFY(!dlg.Store().KeepConn());

        // Shortened, the text passes (a port change takes at once, silently) and OK closes.
        QLineEdit* failing = ipFails ? IpEdit(dlg) : PortEdit(dlg);
        failing->end(false);
        QTest::keyClick(failing, Qt::Key_Backspace);
        OkButton(dlg)->click();
    });
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(RecordedBoxes().size(), size_t{1});
    QVERIFY(dlg.Store().KeepConn());
    QCOMPARE(dlg.Store().IpText(), ip.chopped(ipFails ? 1 : 0).toStdString());
    QCOMPARE(dlg.Store().PortText(), port.chopped(ipFails ? 0 : 1).toStdString());
}

QTEST_MAIN(BrinConfigTest)
#include "BrinConfigTest.moc"
