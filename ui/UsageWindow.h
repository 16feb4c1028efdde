// «История баланса»: the balance and the remaining traffic of the last 30 days as a chart, the
// forecast, and the LowBalance field.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <vector>

#include "usage/UsageForecast.h"

class DialogUnits;
class QLabel;
class QLineEdit;
class QPushButton;
class UsageWatch;

// The chart: the two values as steps over the 30 days that end now, each on its own scale.
class UsageChart : public QWidget {
    Q_OBJECT
public:
    explicit UsageChart(QWidget* parent = nullptr);
    // The lines from `start` to `end` (seconds since 1970), and the one before `start`.
    void SetData(const std::vector<UsageRecord>& records, int64_t start, int64_t end);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<UsageRecord> points_;
    int64_t start_ = 0;
    int64_t end_ = 1;
};

class UsageWindow : public QDialog {
    Q_OBJECT
public:
    explicit UsageWindow(QWidget* parent = nullptr);

    // Shows what `watch` holds at the clock's `now`, and the stored LowBalance text.
    void Refresh(const UsageWatch& watch, int32_t now);
    void SetThresholdText(const QString& text);
    // The days of the warning before the money runs out; 0 (never) shows an empty field.
    void SetDays(int days);

signals:
    // OK with a good field: `text` is what brin.ini stores ("" for no warning).
    void ThresholdAccepted(const QString& text, bool enabled, int32_t threshold);
    // The days field with it: 0 for an empty field (no warning).
    void DaysAccepted(int days);

public slots:
    void accept() override;

private:
    void AddWarningFields(const DialogUnits& du);
    void AddButtons(const DialogUnits& du);

    UsageChart* chart_ = nullptr;
    QLabel* forecastLabel_ = nullptr;
    QLineEdit* thresholdEdit_ = nullptr;
    QLabel* thresholdError_ = nullptr;  // says what is wrong with either field
    QLineEdit* daysEdit_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// The forecast as the window and the low-balance notification say it.
QString ForecastText(const Forecast& forecast);
