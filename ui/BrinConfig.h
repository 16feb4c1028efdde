// The settings dialog "Установки" (template 134) and the settings store it edits in place.
#pragma once

#include <QDialog>

#include <cstdint>

#include "settings/SettingsStore.h"

class QCheckBox;
class QEvent;
class QGroupBox;
class QHideEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QString;
class QScrollBar;
class QShowEvent;

class BrinConfig : public QDialog {
    Q_OBJECT

public:
    // Scroll notifications of the port spinner, numbered as the platform's scroll codes.
    enum ScrollCode {
        LineUp = 0,
        LineDown = 1,
        PageUp = 2,
        PageDown = 3,
        ThumbPosition = 4,
        ThumbTrack = 5,
        Top = 6,
        Bottom = 7,
        EndScroll = 8,
    };

    // The store's construction sequence in the current directory (the key from `volumeSerial`),
    // then the dialog's controls. A provider's file gives the defaults of a missing IP and Port.
    explicit BrinConfig(uint32_t volumeSerial, const ProviderSettings& provider = ProviderSettings(),
                        QWidget* parent = nullptr);
    ~BrinConfig() override;

    // The store whose current settings the dialog edits.
    SettingsStore& Store() { return store_; }
    const SettingsStore& Store() const { return store_; }

    // The connected state the main window shows: while it is on, the server fields are locked
    // when the dialog opens (the lock does not follow a change while it is open).
    bool ConnectedShown() const { return connectedShown_; }
    void SetConnectedShown(bool on) { connectedShown_ = on; }

    // Loads the controls and runs the dialog; QDialog::Accepted when left with OK.
    int DoModal();

    // The store's SaveFile, and a box saying so when the file cannot be written (the settings
    // stay in force for this run): for the Connect command and the OK paths. The rewrite at
    // start-up, the store's own, stays silent.
    int SaveFileOrWarn();

    // take false: bound values into the controls. take true: controls into the bound
    // values, stopping at the first text over its limit (message shown, false returned).
    bool DoDataExchange(bool take);

    // Locks the server fields while the main window shows the session as connected.
    void OnShowWindow(bool show);
    // The port spinner: the port text one up or down, always left a number 0..65535.
    void OnVScroll(int code);
    // Every change of the port text takes all controls.
    void OnChangePort();

    // The controls' numbers in template 134, also their object names.
    enum ControlId {
        kIdOk = 1,
        kIdCancel = 2,
        kIdIp = 1002,
        kIdSavePassword = 1009,
        kIdAutoConnect = 1010,
        kIdPort = 1012,
        kIdSpinner = 1013,
        kIdKeepConn = 1014,
    };

public slots:
    void accept() override;  // OK: take the controls, close only if that succeeded

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QPushButton* AddButton(int id, const QString& text, const QRect& rect);
    // A field with its label before it; the label's key moves the focus into it.
    QLineEdit* AddField(int id, const QString& label, const QRect& labelRect,
                        const QRect& editRect);
    QCheckBox* AddSwitch(int id, const QString& text, const QRect& rect);
    void AddSpinner(const QRect& rect);
    void WidenSwitches(int frameRight);
    void ConnectControls();
    void OnSpinnerAction(int action);

    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QLineEdit* ipEdit = nullptr;
    QCheckBox* savePasswordBox = nullptr;
    QCheckBox* autoConnectBox = nullptr;
    QLineEdit* portEdit = nullptr;
    QScrollBar* spinner = nullptr;
    QCheckBox* keepConnBox = nullptr;
    SettingsStore store_;
    bool connectedShown_ = false;
    bool loading_ = false;        // controls being loaded: their change notifications are ours
    bool resettingBar_ = false;   // the spinner's handle being put back: not a user action
};
