#pragma once

#include "reports/render.h"
#include "reports/reports.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QToolButton;
class TCatalogueSession;
class TfmWait;

// The report window: a kind, the disks, media type and folder it covers, its preview, printing
// and export. The rows come from the core, the pages from the layout file of the kind.
class TfmReport : public QDialog {
    Q_OBJECT
public:
    TfmReport(TCatalogueSession& session, TfmWait& wait, QWidget* parent = nullptr);
    ~TfmReport() override;

    // Rebuilds the range list, selects the available disks and builds the report.
    void Open();
    // Builds the report of the controls' choice; a failure is shown and the preview keeps the
    // last report. Whether a new report is shown.
    bool BuildReport();
    void cbZoomChange();
    void btnPrintClick();
    void btnExportClick();
    // Writes the shown report to path as the export list's format says; empty or why not.
    QString ExportTo(const QString& path);

    // What the preview shows (null before the first report).
    const TReportDocument* Document() const { return document_.get(); }
    const TReportData& Data() const { return *data_; }
    // The text of the last failure, empty after a report was built.
    QString LastError() const { return lastError_; }

Q_SIGNALS:
    void BusyChanged(bool busy);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fail(const QString& error);
    void setControlsEnabled(bool enabled);

    TCatalogueSession& session_;
    TfmWait& wait_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<TReportData> data_;
    std::unique_ptr<TReportDocument> document_;
    QString lastError_;
    bool building_ = false;

    QGroupBox* gbReport = nullptr;
    QLabel* labReport = nullptr;
    QComboBox* cbReport = nullptr;
    QLabel* labRange = nullptr;
    QComboBox* cbRange = nullptr;
    QLabel* labType = nullptr;
    QComboBox* cbType = nullptr;
    QLabel* labFolder = nullptr;
    QLineEdit* edFolder = nullptr;
    QToolButton* btnFolder = nullptr;
    QLabel* labZoom = nullptr;
    QComboBox* cbZoom = nullptr;
    QLabel* labExport = nullptr;
    QComboBox* cbExport = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnPrint = nullptr;
    QPrintPreviewWidget* frxPreview = nullptr;
};
