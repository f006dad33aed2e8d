/*
 * Runs the report dialog: choosing a report, previewing, printing and exporting it. Open refills
 * the language-dependent texts and the disk list, then builds; later changes to the report, range,
 * type or folder build again through one guarded handler. BuildReport reads the layout, queries
 * the rows and lays them out in new objects, which replace data_ and document_ only on success.
 * Preview, printing and export all work from document_, which points into data_, so the two are
 * replaced and released together, the document first. building_ keeps control changes and hiding
 * from interfering while the range list is refilled or a report is built.
 */
#include "reports/report_window.h"

#include "cataloguing/session.h"
#include "cataloguing/wait_window.h"
#include "config/language.h"
#include "store/catalogue.h"
#include "widgets/messages.h"

#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
struct TExportItem {
    const char* text;
    TReportFormat format;
    const char* filter;
    const char* ext;
};
// cbExport is filled from this table in order, and its current index is used to look the item up
// again, so box and table must keep the same order.
const TExportItem ExportItems[] = {
    {"HTML file", TReportFormat::Html, "HTML files (*.html *.htm)", "html"},
    {"Text file", TReportFormat::Text, "Text files (*.txt)", "txt"},
    {"OpenDocument text", TReportFormat::Odt, "OpenDocument text (*.odt)", "odt"},
    {"Spreadsheet", TReportFormat::Xlsx, "Excel workbooks (*.xlsx)", "xlsx"},
    {"PDF file", TReportFormat::Pdf, "PDF files (*.pdf)", "pdf"},
};
} // namespace

// Makes the controls and connects them, but builds nothing; the first report comes with Open. The
// initial choices are set before the signals are connected.
TfmReport::TfmReport(TCatalogueSession& session, TfmWait& wait, QWidget* parent)
    : QDialog(parent), session_(session), wait_(wait), printer_(std::make_unique<QPrinter>()),
      data_(std::make_unique<TReportData>()) {
    setObjectName(QStringLiteral("fmReport"));
    setWindowTitle(QStringLiteral("Report"));
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Puts the origin at the paper's edge. The report's margins are added when it is painted, so
    // printer margins would shift it.
    printer_->setFullPage(true);

    gbReport = new QGroupBox(QStringLiteral("Report"));
    gbReport->setObjectName(QStringLiteral("gbReport"));
    auto label = [](const char* name, const char* text) {
        auto* l = new QLabel(QLatin1String(text));
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto combo = [](const char* name) {
        auto* c = new QComboBox;
        c->setObjectName(QLatin1String(name));
        return c;
    };
    labReport = label("labReport", "Report");
    cbReport = combo("cbReport");
    for (int kind = 1; kind <= ReportKindCount; ++kind)
        cbReport->addItem(ReportKindText(kind), kind);
    // The second row, which is kind 2, since the kinds start at 1.
    cbReport->setCurrentIndex(1);
    labRange = label("labRange", "Range");
    cbRange = combo("cbRange");
    cbRange->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    labType = label("labType", "Type");
    cbType = combo("cbType");
    for (int type = 0; type <= 2; ++type)
        cbType->addItem(ReportMediaText(type), type);
    cbType->setCurrentIndex(1);
    labFolder = label("labFolder", "Folder");
    edFolder = new QLineEdit;
    edFolder->setObjectName(QStringLiteral("edFolder"));
    edFolder->setClearButtonEnabled(true);
    edFolder->installEventFilter(this);
    btnFolder = new QToolButton;
    btnFolder->setObjectName(QStringLiteral("btnFolder"));
    btnFolder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    labZoom = label("labZoom", "Zoom");
    cbZoom = combo("cbZoom");
    for (int zoom : {200, 150, 100, 75, 50, 25, 10})
        cbZoom->addItem(QStringLiteral("%1%").arg(zoom), zoom);
    // Negative codes are fitting modes, told apart in cbZoomChange. They must stay in rows 7 to 9,
    // right after the seven percentages, because Open renames them by position.
    cbZoom->addItem(LangText(408), -2);
    cbZoom->addItem(LangText(409), -3);
    cbZoom->addItem(LangText(410), -4);
    cbZoom->setCurrentIndex(7);
    labExport = label("labExport", "Export to");
    cbExport = combo("cbExport");
    for (const TExportItem& item : ExportItems)
        cbExport->addItem(QLatin1String(item.text));
    btnExport = new QPushButton(QStringLiteral("&Export"));
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnPrint = new QPushButton(QStringLiteral("&Print"));
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setDefault(true);

    auto* grid = new QGridLayout(gbReport);
    grid->addWidget(labReport, 0, 0);
    grid->addWidget(cbReport, 0, 1);
    grid->addWidget(labRange, 0, 2);
    grid->addWidget(cbRange, 0, 3);
    grid->addWidget(labType, 0, 4);
    grid->addWidget(cbType, 0, 5);
    grid->addWidget(labZoom, 0, 6);
    grid->addWidget(cbZoom, 0, 7);
    grid->addWidget(labFolder, 1, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edFolder, 1);
    folderRow->addWidget(btnFolder);
    grid->addLayout(folderRow, 1, 1, 1, 5);
    grid->addWidget(labExport, 1, 6);
    grid->addWidget(cbExport, 1, 7);
    grid->addWidget(btnExport, 1, 8);
    grid->addWidget(btnPrint, 0, 8);
    grid->setColumnStretch(3, 1);

    // The preview borrows printer_ and keeps no report of its own; it asks for the pages through
    // paintRequested. Printing uses a separate printer.
    frxPreview = new QPrintPreviewWidget(printer_.get());
    frxPreview->setObjectName(QStringLiteral("frxPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbReport);
    layout->addWidget(frxPreview, 1);

    connect(frxPreview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        // Without a document, as after closing, nothing is drawn and the preview is empty.
        if (document_)
            document_->Paint(*printer);
    });
    // The visibility check ignores changes made while the window is hidden. building_ ignores the
    // signals from Open's refill of cbRange and those arriving during a running build.
    auto rebuild = [this] {
        if (isVisible() && !building_)
            BuildReport();
    };
    connect(cbReport, &QComboBox::currentIndexChanged, this, rebuild);
    connect(cbRange, &QComboBox::currentIndexChanged, this, rebuild);
    connect(cbType, &QComboBox::currentIndexChanged, this, rebuild);
    connect(edFolder, &QLineEdit::editingFinished, this, rebuild);
    connect(btnFolder, &QToolButton::clicked, this, [this, rebuild] {
        const QString folder = Messenger().ChooseFile(
            this, TFileDialogKind::Folder, labFolder->text(), QString(), edFolder->text());
        if (folder.isEmpty())
            return;
        // setText does not emit editingFinished, so the rebuild is called by hand.
        edFolder->setText(folder);
        rebuild();
    });
    connect(cbZoom, &QComboBox::currentIndexChanged, this, &TfmReport::cbZoomChange);
    connect(btnPrint, &QPushButton::clicked, this, &TfmReport::btnPrintClick);
    connect(btnExport, &QPushButton::clicked, this, &TfmReport::btnExportClick);
}

TfmReport::~TfmReport() = default;

// Expects nothing to be built yet and does not show the window. Report, type, folder and zoom keep
// their last choice, but the range starts again at the available disks because its list is read
// anew.
void TfmReport::Open() {
    building_ = true;
    // The language is loaded after the windows are made, and may change between openings.
    for (int i = 0; i < 3; ++i)
        cbZoom->setItemText(7 + i, LangText(408 + i));
    cbRange->clear();
    // The item data becomes the filter's Range: -1 for all disks, 0 for the available ones,
    // otherwise the disk's code.
    cbRange->addItem(LangText(ltAllDisks), -1);
    cbRange->addItem(LangText(ltAvailableDisks), 0);
    for (const TReportDisk& disk : ReportDisks(session_.Catalogue.Query))
        cbRange->addItem(disk.Text, disk.Code);
    cbRange->setCurrentIndex(1);
    building_ = false;
    cbZoomChange();
    BuildReport();
}

void TfmReport::hideEvent(QHideEvent* event) {
    // The rows of a large report go when the window closes; the next opening builds anew.
    if (!building_) {
        // The document points into the rows, so it goes first. data_ gets an empty object, never
        // null, and the preview is refreshed to let go of the old pages.
        document_.reset();
        data_ = std::make_unique<TReportData>();
        frxPreview->updatePreview();
    }
    QDialog::hideEvent(event);
}

void TfmReport::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    frxPreview->setFocus();
}

bool TfmReport::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the folder field builds the report (editingFinished); it must not reach the
    // dialog's default button and print or export.
    if (watched == edFolder && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key is swallowed here and never reaches the field, which therefore cannot emit
            // this signal itself.
            Q_EMIT edFolder->editingFinished();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// cbZoom and cbExport stay usable during a build: neither starts one, and the old document remains
// in place for the preview.
void TfmReport::setControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{cbReport, cbRange, cbType, edFolder,
                                                      btnFolder, btnExport, btnPrint})
        w->setEnabled(enabled);
}

// Keeps the text in lastError_ as well as showing it. A later successful build clears it; a
// cancelled one does not.
void TfmReport::fail(const QString& error) {
    lastError_ = error;
    MessageDlg(error, TMsgKind::Error, TMsgButtons::Ok, this);
}

// Returns true only when a new report is shown. After a failure or a cancel the previous report
// stays in the preview and can still be printed or exported, although the boxes may already show
// other choices.
bool TfmReport::BuildReport() {
    const int kind = cbReport->currentData().toInt();
    TReportLayout layout;
    QString error;
    // The layout is read at each build, so an edited file takes effect without a restart, and a
    // broken one is reported before any rows are queried.
    if (!LoadReportLayout(ReportLayoutPath(kind), layout, error)) {
        fail(QStringLiteral("The report cannot be built: %1").arg(error));
        return false;
    }
    TReportFilter filter;
    filter.Range = cbRange->currentData().toInt();
    filter.Media = cbType->currentData().toInt();
    const QString folder = edFolder->text().trimmed();
    // With an empty field the filter keeps its defaults for drive and folder.
    if (!folder.isEmpty()) {
        const TReportFolder where = ResolveReportFolder(session_.Disks, folder);
        filter.FolderDrive = where.Drive;
        filter.FolderDir = where.Dir;
    }

    // From here until building_ is cleared there must be no early return, or the controls would
    // stay disabled and later changes would be ignored.
    building_ = true;
    setControlsEnabled(false);
    Q_EMIT BusyChanged(true);
    wait_.PhaseText = LangText(ltBuildingReport);
    // Made beside the current ones, so the preview can go on painting the old report during the
    // build.
    auto data = std::make_unique<TReportData>();
    auto document = std::make_unique<TReportDocument>();
    TReportResult r = BuildReportData(session_.Catalogue.Query, kind, filter, *data, &wait_);
    if (r.Status == TReportStatus::Ok)
        r = document->Build(layout, *data,
                            {cbReport->currentText(),
                             QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)},
                            &wait_);
    wait_.FinishProgress(false);
    setControlsEnabled(true);
    Q_EMIT BusyChanged(false);
    building_ = false;
    // The user asked for the stop, so no message is shown.
    if (r.Status == TReportStatus::Cancelled)
        return false;
    if (r.Status == TReportStatus::Failed) {
        fail(QStringLiteral("The report cannot be built: %1").arg(r.Error));
        return false;
    }
    lastError_.clear();
    // The old rows go only once the new document no longer needs them.
    document_ = std::move(document);
    // Moving the pointer leaves the rows at the same address, so the one the document took in
    // Build remains valid.
    data_ = std::move(data);
    frxPreview->updatePreview();
    frxPreview->setCurrentPage(1);
    return true;
}

// The view mode is set first, because the fit is worked out for the pages as they are arranged:
// single, or two facing for code -4. Positive codes are percentages, so 150 gives a factor of 1.5.
void TfmReport::cbZoomChange() {
    const int code = cbZoom->currentData().toInt();
    frxPreview->setViewMode(code == -4 ? QPrintPreviewWidget::FacingPagesView
                                       : QPrintPreviewWidget::SinglePageView);
    if (code == -2)
        frxPreview->fitToWidth();
    else if (code == -3 || code == -4)
        frxPreview->fitInView();
    else if (code > 0) {
        // Leaves the fitting mode, which would otherwise change the scale again when the window is
        // resized.
        frxPreview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        frxPreview->setZoomFactor(code / 100.0);
    }
}

void TfmReport::btnPrintClick() {
    if (!document_)
        return;
    // Checked before the dialog, so that a computer without printers gets advice instead of an
    // empty choice.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        fail(QStringLiteral("No printer is set up on this computer. Export the report as a PDF "
                            "file and print that elsewhere."));
        return;
    }
    // A printer of its own at high resolution, so the choices made in the dialog do not touch the
    // preview's. It needs the full page for the same reason.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    wait_.PhaseText = LangText(ltBuildingReport);
    // Paint sets the paper size and orientation from the layout, over whatever was chosen in the
    // dialog.
    TReportResult r = document_->Paint(printer, &wait_);
    wait_.FinishProgress(false);
    // Drawing can succeed while the printer itself has failed, so its state is checked too. A
    // cancelled job passes both checks without a message.
    if (r.Status == TReportStatus::Ok && printer.printerState() == QPrinter::Error)
        r = {TReportStatus::Failed, QStringLiteral("the printer reported an error")};
    if (r.Status == TReportStatus::Failed)
        fail(QStringLiteral("The report was not printed: %1").arg(r.Error));
}

// Shows no dialog and returns the reason for a failure, or an empty text. The format comes from
// cbExport, not from the ending of path; with nothing selected, index -1 becomes 0, the HTML item.
QString TfmReport::ExportTo(const QString& path) {
    if (!document_)
        return QStringLiteral("no report has been built");
    return document_->Export(path, ExportItems[std::max(0, cbExport->currentIndex())].format);
}

void TfmReport::btnExportClick() {
    if (!document_)
        return;
    const TExportItem& item = ExportItems[std::max(0, cbExport->currentIndex())];
    QString path = Messenger().ChooseFile(this, TFileDialogKind::Save, btnExport->text(),
                                          QLatin1String(item.filter), QString());
    if (path.isEmpty())
        return;
    // Only a name without an ending gets one: "list" becomes "list.pdf" for PDF, but "list.txt"
    // keeps its name and still receives PDF content.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QLatin1String(item.ext);
    const QString error = ExportTo(path);
    if (!error.isEmpty())
        fail(QStringLiteral("The report was not exported: %1").arg(error));
}
