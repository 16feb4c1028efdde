// The status line's texts, translated in the main window's context.
#include "ui/StatusLine.h"

#include <QCoreApplication>

QString ResultStatusText(PollResult result) {
    switch (result) {
        case NoAnswer:
            return QCoreApplication::translate("Brin2Dlg",
                                               "Сервер не отвечает, проверьте настройки сети");
        case Rejected:
            return QCoreApplication::translate("Brin2Dlg", "Неверный логин или пароль...");
        case NoEvent:
        case Lost:
            break;
    }
    return QString();
}
