#pragma once

#include "reports/statistics.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPainter;
class QPagedPaintDevice;
class QScrollBar;
class QToolButton;
class TMySQLite;

QT_BEGIN_NAMESPACE
class QBarCategoryAxis;
class QBarSeries;
class QBarSet;
class QChart;
class QChartView;
class QValueAxis;
QT_END_NAMESPACE

// The statistics window: how the files of available disks spread over a value, as a bar chart
// of 30 bars a page, largest first; printed, or saved as PDF or PNG.
class TfmStatistic : public QDialog {
    Q_OBJECT
public:
    // caption gives the main window's caption, printed above the chart.
    TfmStatistic(TMySQLite& query, std::function<QString()> caption, QWidget* parent = nullptr);

    // Loads the figures of the selected mode.
    void btnGetDataClick();
    // While another operation holds the catalogue no figures are collected.
    void SetCatalogueFree(bool free);
    void btnPrintClick();
    // Save as PDF / PNG: asks for the file; SaveChart* write it, empty or why they failed.
    void btnSavePdfClick();
    void btnSavePngClick();
    QString SaveChartPdf(const QString& path);
    QString SaveChartPng(const QString& path);

    // The bars as shown: labels and values in order.
    const QList<TStatisticRow>& Rows() const { return rows_; }
    // The first bar shown and how many bars a page shows.
    int FirstShown() const;
    int BarsShown() const { return barsShown_; }
    void ShowFrom(int first);
    void SetBarsShown(int count);

    static constexpr int BarsPerPage = 30;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page as the Part's print layout has it: the caption at the top left, the chart in the
    // middle band. Empty, or why it failed.
    QString paintPage(QPagedPaintDevice& device);
    void updateRange();

    TMySQLite& query_;
    std::function<QString()> caption_;
    QChart* chart_ = nullptr;
    QBarSeries* series_ = nullptr;
    QBarSet* set_ = nullptr;
    QBarCategoryAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QList<TStatisticRow> rows_;
    QStringList labels_;
    int barsShown_ = BarsPerPage;
    bool catalogueFree_ = true;

    QGroupBox* gb = nullptr;
    QComboBox* cbMode = nullptr;
    QCheckBox* cbShowEmpty = nullptr;
    QToolButton* btnGetData = nullptr;
    QToolButton* btnPrint = nullptr;
    QToolButton* btnSavePdf = nullptr;
    QToolButton* btnSavePng = nullptr;
    QGroupBox* gbChart = nullptr;
    QChartView* chart = nullptr;
    QScrollBar* sbPages = nullptr;
};
