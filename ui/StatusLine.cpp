// The status line's words after a failed attempt, translated in the main window's context.
#include "ui/StatusLine.h"

#include <QCoreApplication>

#include "core/StatusText.h"

QString ResultStatusText(PollResult result) {
    const char* words = ResultStatusWords(result);
    return words ? QCoreApplication::translate("Brin2Dlg", words) : QString();
}
