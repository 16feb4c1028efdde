// The balance history window: the chart drawn with QPainter, the forecast line and the LowBalance
// field.
#include "ui/UsageWindow.h"

#include <QCoreApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <algorithm>

#include "core/DisplayFormat.h"
#include "core/NumberText.h"
#include "ui/DialogUnits.h"
#include "usage/UsageWatch.h"

namespace {

// The chart's span in days: Refresh sets the window to the 30×86400 seconds ending now, and
// PaintDays looks back this many midnights from the last day.
constexpr int64_t kChartDays = 30;
const QColor kBalanceColour(0, 84, 166);
const QColor kTrafficColour(0, 140, 60);

QString Money(int64_t thousandths) {
    return QString::fromStdString(FormatMoney(thousandths));
}

QString DateText(const LocalDate& date) {
    // The order of day, month and year is the translation's.
    return QDate(date.year, date.month, date.day)
        .toString(QCoreApplication::translate("UsageWindow", "dd.MM.yyyy"));
}

// A scale that holds every value with a little room above and below.
struct Scale {
    double low = 0, high = 1;
    // A flat range, where every value is equal, is widened by one each way, since At divides by
    // high − low; then 8% of the span goes on each end. Balances from 100 to 150 give 96 to 154.
    void Fit(double a, double b) {
        low = std::min(a, b);
        high = std::max(a, b);
        if (high - low < 1e-9) {
            low -= 1;
            high += 1;
        }
        const double room = (high - low) * 0.08;
        low -= room;
        high += room;
    }
    // Low lands on bottom and high on top, as screen y grows downward: with 96 to 154 between y 10
    // and 110, the value 125 goes to 110 − 29/58·100 = 60.
    double At(double v, double top, double bottom) const {
        return bottom - (v - low) / (high - low) * (bottom - top);
    }
};

// Where the chart's parts go: the plot between the two scales' values, the legend above it,
// the dates below, and the time of each x.
struct ChartFrame {
    // Each side keeps room for the widest expected figure plus 6 pixels; the plot starts 1.6 lines
    // down for the legend and ends 1.6 lines above the bottom, for the dates.
    ChartFrame(const QWidget& chart, int64_t start, int64_t end)
        : fm(chart.font()),
          side(fm.horizontalAdvance(QStringLiteral("-0000000.000")) + 6),
          plot(side, fm.height() * 1.6, chart.width() - 2 * side,
               chart.height() - fm.height() * 3.2),
          start(start),
          end(end) {}
    // Time runs linearly from start at the plot's left to end at its right; SetData keeps end at
    // least one second past start, so the division never meets zero.
    double X(int64_t t) const {
        return plot.left() + static_cast<double>(t - start) / (end - start) * plot.width();
    }

    QFontMetrics fm;
    int side;  // the width of each scale's values
    QRectF plot;
    int64_t start, end;
};

void PaintBackground(QPainter& p, const QRect& area) {
    p.fillRect(area, Qt::white);
    p.setPen(QColor(120, 120, 120));
    p.drawRect(area.adjusted(0, 0, -1, -1));
}

// The legend above the plot: each line's colour and name.
void PaintLegend(QPainter& p, const ChartFrame& f) {
    const QString balanceName = QCoreApplication::translate("UsageWindow", "Баланс");
    const QString trafficName = QCoreApplication::translate("UsageWindow", "Остаток трафика, МБ");
    // Each entry is a 14-pixel sample of its line, then its name 18 pixels from the sample's
    // start, then a 16-pixel gap; the sample sits a third of the ascent above the baseline.
    int lx = static_cast<int>(f.plot.left());
    const int ly = f.fm.height();
    for (const auto& [name, colour] :
         {std::pair<QString, QColor>(balanceName, kBalanceColour), {trafficName, kTrafficColour}}) {
        p.setPen(QPen(colour, 2));
        p.drawLine(lx, ly - f.fm.ascent() / 3, lx + 14, ly - f.fm.ascent() / 3);
        p.setPen(Qt::black);
        p.drawText(lx + 18, ly, name);
        lx += 18 + f.fm.horizontalAdvance(name) + 16;
    }
}

// Days: a light line at each local midnight, a date under every fifth; the plot's border.
void PaintDays(QPainter& p, const ChartFrame& f) {
    // Midnights come from LocalDate::Start, so they follow the local zone; one that falls before
    // start is skipped. Dates go under every fifth day counted back from the last, so the last
    // day's midnight is always labelled.
    const LocalDate last = LocalDateOf(f.end);
    for (int64_t k = 0; k <= kChartDays; ++k) {
        const LocalDate day = last.AddDays(-k);
        const int64_t t = day.Start();
        if (t < f.start || t > f.end) continue;
        p.setPen(QColor(228, 228, 228));
        p.drawLine(QPointF(f.X(t), f.plot.top()), QPointF(f.X(t), f.plot.bottom()));
        if (k % 5 == 0) {
            p.setPen(Qt::black);
            const QString label =
                QDate(day.year, day.month, day.day)
                    .toString(QCoreApplication::translate("UsageWindow", "dd.MM"));
            p.drawText(QRectF(f.X(t) - 40, f.plot.bottom() + 2, 80, f.fm.height()),
                       Qt::AlignHCenter, label);
        }
    }
    p.setPen(QColor(160, 160, 160));
    p.drawRect(f.plot);
}

// Each value's scale: the money in units, the traffic in megabytes.
void FitScales(const std::vector<UsageRecord>& points, Scale* money, Scale* traffic) {
    // Needs at least one point, as front() does; paintEvent returns before this when there are
    // none. The edge point from SetData counts too, so the scales hold the value at the left edge.
    int64_t lo = points.front().balance, hi = lo, rlo = points.front().remainingBytes, rhi = rlo;
    for (const UsageRecord& r : points) {
        lo = std::min<int64_t>(lo, r.balance);
        hi = std::max<int64_t>(hi, r.balance);
        rlo = std::min(rlo, r.remainingBytes);
        rhi = std::max(rhi, r.remainingBytes);
    }
    // Thousandths become money units and bytes become megabytes of 1048576 bytes, the units Steps
    // draws in.
    money->Fit(lo / 1000.0, hi / 1000.0);
    traffic->Fit(rlo / 1048576.0, rhi / 1048576.0);
}

// Four values on each scale, money at the left and megabytes at the right, and light lines
// across the plot between them.
void PaintScales(QPainter& p, const ChartFrame& f, const Scale& money, const Scale& traffic) {
    const QFontMetrics& fm = f.fm;
    // Five figures per side, at the plot's top, quarters and bottom; each is high minus that share
    // of the span, the inverse of Scale::At, so it sits level with the values it names. Grid lines
    // go only at the three inner ones.
    for (int i = 0; i <= 4; ++i) {
        const double y = f.plot.top() + f.plot.height() * i / 4;
        const double mv = money.high - (money.high - money.low) * i / 4;
        const double tv = traffic.high - (traffic.high - traffic.low) * i / 4;
        p.setPen(QColor(236, 236, 236));
        if (i > 0 && i < 4) p.drawLine(QPointF(f.plot.left(), y), QPointF(f.plot.right(), y));
        p.setPen(kBalanceColour);
        p.drawText(QRectF(0, y - fm.height() / 2.0, f.side - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(mv, 'f', 2));
        p.setPen(kTrafficColour);
        p.drawText(QRectF(f.plot.right() + 4, y - fm.height() / 2.0, f.side - 4, fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(tv, 'f', 0));
    }
}

// One value as steps: it holds from one reply to the next, and to now.
template <typename Value>
QPainterPath Steps(const ChartFrame& f, const std::vector<UsageRecord>& points, Value value,
                   const Scale& scale) {
    // Each point first runs level at the previous height to its own x, then up or down to its
    // value; the last value runs on to the plot's right edge. Points at t1 with 100 and t2 with 80
    // give a line at 100 to X(t2), a drop to 80, then a line to X(end).
    QPainterPath path;
    for (size_t i = 0; i < points.size(); ++i) {
        const QPointF at(f.X(points[i].time),
                         scale.At(value(points[i]), f.plot.top(), f.plot.bottom()));
        if (i == 0) {
            path.moveTo(at);
        } else {
            path.lineTo(at.x(), path.currentPosition().y());
            path.lineTo(at);
        }
    }
    path.lineTo(f.X(f.end), path.currentPosition().y());
    return path;
}

// The two lines, the balance over the traffic.
void PaintSteps(QPainter& p, const ChartFrame& f, const std::vector<UsageRecord>& points,
                const Scale& money, const Scale& traffic) {
    // The clip is the plot widened by a pixel, so the 2-pixel pens are not halved at its edges.
    // With no brush, drawPath does not fill the open path; traffic goes first so the balance lies
    // over it.
    p.setClipRect(f.plot.adjusted(-1, -1, 1, 1));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kTrafficColour, 2, Qt::DashLine));
    p.drawPath(Steps(
        f, points, [](const UsageRecord& r) { return r.remainingBytes / 1048576.0; }, traffic));
    p.setPen(QPen(kBalanceColour, 2));
    p.drawPath(Steps(
        f, points, [](const UsageRecord& r) { return r.balance / 1000.0; }, money));
}

}  // namespace

// NotEnoughHistory, and any value the switch does not name, fall to the last return.
QString ForecastText(const Forecast& f) {
    switch (f.kind) {
        case Forecast::Lasts:
            return QCoreApplication::translate("UsageWindow",
                                               "Денег хватит до %1 (расход %2 в день)")
                .arg(DateText(f.until), Money(f.perDay));
        case Forecast::BeyondCentury:
            return QCoreApplication::translate(
                       "UsageWindow", "Денег хватит больше чем на сто лет (расход %1 в день)")
                .arg(Money(f.perDay));
        case Forecast::NoSpending:
            return QCoreApplication::translate("UsageWindow", "Расхода нет: баланс не уменьшается");
        case Forecast::BelowZero:
            return QCoreApplication::translate("UsageWindow", "Баланс уже ниже нуля");
        case Forecast::NotEnoughHistory:
            break;
    }
    return QCoreApplication::translate("UsageWindow",
                                       "Для прогноза нужна история хотя бы за сутки");
}

// paintEvent covers the whole widget itself, so Qt need not fill it first; with no focus, Tab
// moves only among the fields and buttons.
UsageChart::UsageChart(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

// end_ is at least start + 1, which ChartFrame::X divides by, and lower_bound needs records in
// time order. With a record 40 days ago at 500 and one 10 days ago at 300, the older is copied
// with its time set to start, so the chart shows 500 from the left edge until the drop.
void UsageChart::SetData(const std::vector<UsageRecord>& records, int64_t start, int64_t end) {
    start_ = start;
    end_ = std::max(end, start + 1);
    points_.clear();
    // The line just before the window gives the value at its left edge.
    const auto first = std::lower_bound(records.begin(), records.end(), start,
                                        [](const UsageRecord& r, int64_t t) { return r.time < t; });
    if (first != records.begin()) {
        UsageRecord edge = *(first - 1);
        edge.time = start;
        points_.push_back(edge);
    }
    for (auto it = first; it != records.end() && it->time <= end_; ++it) points_.push_back(*it);

    QString summary = QCoreApplication::translate("UsageWindow", "Нет данных за последние 30 дней");
    // The summary reads the same points as the picture, edge point included, with the last point
    // as the current value; as the accessible description it gives a screen reader the chart's
    // figures.
    if (!points_.empty()) {
        const auto [minB, maxB] = std::minmax_element(
            points_.begin(), points_.end(),
            [](const UsageRecord& a, const UsageRecord& b) { return a.balance < b.balance; });
        const auto [minR, maxR] = std::minmax_element(
            points_.begin(), points_.end(), [](const UsageRecord& a, const UsageRecord& b) {
                return a.remainingBytes < b.remainingBytes;
            });
        summary =
            QCoreApplication::translate(
                "UsageWindow",
                "Баланс от %1 до %2, сейчас %3; остаток трафика от %4 до %5 МБ, сейчас %6 МБ")
                .arg(Money(minB->balance), Money(maxB->balance), Money(points_.back().balance),
                     QString::fromStdString(FormatMegabytes(minR->remainingBytes)),
                     QString::fromStdString(FormatMegabytes(maxR->remainingBytes)),
                     QString::fromStdString(FormatMegabytes(points_.back().remainingBytes)));
    }
    setAccessibleDescription(summary);
    update();
}

// Background, legend and day lines go first so the steps lie over them; with no points the message
// takes the plot's place before FitScales, which needs a point.
void UsageChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ChartFrame frame(*this, start_, end_);
    PaintBackground(p, rect());
    PaintLegend(p, frame);
    PaintDays(p, frame);
    if (points_.empty()) {
        p.setPen(Qt::black);
        p.drawText(frame.plot, Qt::AlignCenter,
                   QCoreApplication::translate("UsageWindow", "Нет данных за последние 30 дней"));
        return;
    }
    Scale money, traffic;
    FitScales(points_, &money, &traffic);
    PaintScales(p, frame, money, traffic);
    PaintSteps(p, frame, points_, money, traffic);
}

// Sizes are in dialog units of the template font, turned into pixels by DialogUnits, so the fixed
// layout follows the font. CustomizeWindowHint keeps only the title, system menu and close button
// listed here.
UsageWindow::UsageWindow(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("История баланса"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(DialogUnits::TemplateFont());
    const DialogUnits du(font());
    setFixedSize(du.Size(320, 250));

    chart_ = new UsageChart(this);
    chart_->setGeometry(du.Rect(7, 7, 306, 150));
    chart_->setAccessibleName(tr("График баланса и остатка трафика за 30 дней"));

    forecastLabel_ = new QLabel(this);
    forecastLabel_->setGeometry(du.Rect(7, 162, 306, 10));
    forecastLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    AddWarningFields(du);
    AddButtons(du);
    // Tab goes threshold, days, OK, Cancel; the chart takes no focus and the forecast is
    // selectable only by mouse.
    setTabOrder(thresholdEdit_, daysEdit_);
    setTabOrder(daysEdit_, okButton_);
    setTabOrder(okButton_, cancelButton_);
}

void UsageWindow::AddWarningFields(const DialogUnits& du) {
    auto* thresholdLabel = new QLabel(tr("Предупредить, когда на счету меньше"), this);
    thresholdLabel->setGeometry(du.Rect(7, 182, 150, 8));
    thresholdEdit_ = new QLineEdit(this);
    thresholdEdit_->setGeometry(du.Rect(160, 179, 60, 14));
    thresholdEdit_->setMaxLength(31);  // a value of brin.ini holds 31 characters
    thresholdEdit_->setAccessibleName(tr("Предупредить, когда на счету меньше"));
    thresholdEdit_->setAccessibleDescription(tr("Сумма; пустое поле: не предупреждать"));
    thresholdEdit_->setPlaceholderText(tr("не предупреждать"));
    thresholdLabel->setBuddy(thresholdEdit_);

    auto* daysLabel = new QLabel(tr("Предупредить, когда денег хватит на"), this);
    daysLabel->setGeometry(du.Rect(7, 200, 150, 8));
    daysEdit_ = new QLineEdit(this);
    daysEdit_->setGeometry(du.Rect(160, 197, 60, 14));
    daysEdit_->setMaxLength(3);
    daysEdit_->setAccessibleName(tr("Предупредить, когда денег хватит на столько дней или меньше"));
    daysEdit_->setAccessibleDescription(tr("Число дней; пустое поле: не предупреждать"));
    daysEdit_->setPlaceholderText(tr("не предупреждать"));
    daysLabel->setBuddy(daysEdit_);
    auto* daysUnit = new QLabel(tr("дн. или меньше"), this);
    daysUnit->setGeometry(du.Rect(224, 200, 89, 8));

    // Either field's error shows here in red; editing either field clears it, so it speaks only of
    // the last refused OK.
    thresholdError_ = new QLabel(this);
    thresholdError_->setGeometry(du.Rect(7, 216, 190, 8));
    QPalette red = thresholdError_->palette();
    red.setColor(QPalette::WindowText, QColor(180, 0, 0));
    thresholdError_->setPalette(red);
    connect(thresholdEdit_, &QLineEdit::textEdited, thresholdError_, &QLabel::clear);
    connect(daysEdit_, &QLineEdit::textEdited, thresholdError_, &QLabel::clear);
}

void UsageWindow::AddButtons(const DialogUnits& du) {
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setGeometry(du.Rect(200, 229, 54, 14));
    // Neither button becomes default by taking focus; OK stays the default, so Enter in either
    // field runs accept, which checks the fields first.
    okButton_->setAutoDefault(false);
    okButton_->setDefault(true);  // Enter in the field takes it
    cancelButton_ = new QPushButton(tr("Отмена"), this);
    cancelButton_->setGeometry(du.Rect(259, 229, 54, 14));
    cancelButton_->setAutoDefault(false);
    connect(okButton_, &QPushButton::clicked, this, &UsageWindow::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void UsageWindow::Refresh(const UsageWatch& watch, int32_t now) {
    // The chart's window is the 30 days ending at now in seconds; each call rebuilds the chart's
    // points and summary and the forecast text.
    const int64_t end = UsageWatch::Seconds(now);
    chart_->SetData(watch.Log().Records(), end - kChartDays * 86400, end);
    forecastLabel_->setText(ForecastText(watch.CurrentForecast(now)));
    forecastLabel_->setAccessibleName(tr("Прогноз"));
    forecastLabel_->setAccessibleDescription(forecastLabel_->text());
}

void UsageWindow::SetThresholdText(const QString& text) {
    thresholdEdit_->setText(text);
    thresholdError_->clear();
}

void UsageWindow::SetDays(int days) {
    // 0 or below shows an empty field, which accept reads back as 0.
    daysEdit_->setText(days > 0 ? QString::number(days) : QString());
}

void UsageWindow::accept() {
    // Each field is trimmed and an empty one means no warning; the threshold is checked before the
    // days, so the first bad field gets the message and the focus.
    const QString text = thresholdEdit_->text().trimmed();
    int32_t value = 0;
    // refuse leaves the dialog open and selects the field's text, so typing replaces it.
    const auto refuse = [this](QLineEdit* field, const QString& why) {
        thresholdError_->setText(why);
        field->setFocus();
        field->selectAll();
    };
    if (!text.isEmpty() && !ParseTypedMoney(text.toStdString(), &value)) {
        refuse(thresholdEdit_, tr("Введите сумму, например 100 или 99.50"));
        return;
    }
    const QString daysText = daysEdit_->text().trimmed();
    int days = 0;
    if (!daysText.isEmpty() && !ReadLowDays(daysText.toStdString().c_str(), &days)) {
        refuse(daysEdit_, tr("Введите число дней от 0 до %1").arg(DaysAheadAlarm::kMaxDays));
        return;
    }
    // Stored as the window shows money: "100.000".
    const QString stored = text.isEmpty() ? QString() : QString::fromStdString(FormatMoney(value));
    emit ThresholdAccepted(stored, !text.isEmpty(), value);
    emit DaysAccepted(days);
    QDialog::accept();
}
