// Dialog-template units to pixels with the dialog font's own metrics, for all three windows.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QLabel;

// A label whose text is wider than its template rectangle (a translation, or the Windows
// dialog face, whose Cyrillic letters are a little wider than the template font's) grows to
// the left, up to the control beside it on the right; a text that fits keeps its rectangle.
void FitLabel(QLabel* label);

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    // Horizontal units are a quarter of the font's average character width,
    // vertical units an eighth of its height.
    QRect Rect(int x, int y, int width, int height) const;
    QSize Size(int width, int height) const;
    int X(int units) const;
    int Y(int units) const;

    // The dialog font of the templates ("MS Sans Serif" 8 point), or the closest sans face;
    // on Windows the shell's dialog face, 8 point, with the same base units.
    static QFont TemplateFont();

private:
    int baseX_;
    int baseY_;
};
