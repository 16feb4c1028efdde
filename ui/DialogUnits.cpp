// Dialog units as the templates use them: base units from the font's average width and height.
#include "ui/DialogUnits.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetrics metrics(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseX_ = (metrics.horizontalAdvance(sample) / 26 + 1) / 2;
    baseY_ = metrics.height();
    if (baseX_ < 1) baseX_ = 1;
    if (baseY_ < 1) baseY_ = 1;
}

int DialogUnits::X(int units) const { return (units * baseX_ + 2) / 4; }
int DialogUnits::Y(int units) const { return (units * baseY_ + 4) / 8; }

QRect DialogUnits::Rect(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

QSize DialogUnits::Size(int width, int height) const { return QSize(X(width), Y(height)); }

#ifdef _WIN32
namespace {

// Windows' own dialogs ask for "MS Shell Dlg 2", a name the system maps to a face
// (Tahoma on every Windows since 2000, with its links to the East Asian fonts).
// Qt's font database knows only real faces and takes some other one for the name,
// so the mapping is looked up here.
QString ShellDialogFace() {
    wchar_t face[LF_FACESIZE] = {};
    DWORD size = sizeof face;
    if (RegGetValueW(HKEY_LOCAL_MACHINE,
                     L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                     L"MS Shell Dlg 2", RRF_RT_REG_SZ, nullptr, face, &size) == ERROR_SUCCESS &&
        face[0] != L'\0')
        return QString::fromWCharArray(face);
    return QStringLiteral("Tahoma");
}

}  // namespace
#endif

QFont DialogUnits::TemplateFont() {
#ifdef _WIN32
    // Not the templates' "MS Sans Serif" there: it is a bitmap font with no 8-point size
    // at most resolutions, so Qt takes its 13-pixel one and every dialog unit grows a
    // third (the counter list's "Total (M)" is cut off). The shell's dialog face at
    // 8 points has the same base units, 6 by 13 pixels at 96 dpi, and scales.
    QFont font(ShellDialogFace());
#else
    QFont font(QStringLiteral("MS Sans Serif"));
#endif
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

void FitLabel(QLabel* label) {
    const int wanted = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    QRect box = label->geometry();
    if (wanted <= box.width()) return;
    box.setLeft(std::max(0, box.right() + 1 - wanted));
    label->setGeometry(box);
}
