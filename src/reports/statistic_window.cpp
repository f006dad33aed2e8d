/*
 * Shows catalogue figures as a bar chart, some bars at a time, and prints it or saves it as PDF or
 * PNG. Showing the dialog, changing the mode or the check box and pressing the collect button all
 * lead to btnGetDataClick, which runs the query and refills bars and labels; updateRange then
 * picks the visible part. The scroll bar and the wheel change just the position or barsShown_ and
 * end in updateRange without a new query. Output is taken from the chart view, so paper and files
 * show the bars visible at that moment.
 */
#include "reports/statistic_window.h"

#include "widgets/messages.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>

TfmStatistic::TfmStatistic(TMySQLite& query, std::function<QString()> caption, QWidget* parent)
    : QDialog(parent), query_(query), caption_(std::move(caption)) {
    setObjectName(QStringLiteral("fmStatistic"));
    setWindowTitle(QStringLiteral("Statistic"));
    resize(900, 620);

    gb = new QGroupBox(QStringLiteral("Options"));
    gb->setObjectName(QStringLiteral("gb"));
    cbMode = new QComboBox;
    cbMode->setObjectName(QStringLiteral("cbMode"));
    // The mode number travels as item data, so LoadStatistic gets 1 upwards whatever the list
    // position.
    for (int mode = 1; mode <= StatisticModeCount; ++mode)
        cbMode->addItem(StatisticModeText(mode), mode);
    cbShowEmpty = new QCheckBox(QStringLiteral("Show empty data"));
    cbShowEmpty->setObjectName(QStringLiteral("cbShowEmpty"));
    auto tool = [this](const char* name, QStyle::StandardPixmap icon, const QString& text) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setText(text);
        b->setToolTip(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        return b;
    };
    btnGetData = tool("btnGetData", QStyle::SP_BrowserReload, QStringLiteral("Collect the data"));
    btnPrint =
        tool("btnPrint", QStyle::SP_FileDialogDetailedView, QStringLiteral("Print the chart"));
    btnSavePdf = tool("btnSavePdf", QStyle::SP_DialogSaveButton, QStringLiteral("Save as PDF"));
    btnSavePng = tool("btnSavePng", QStyle::SP_DialogSaveButton, QStringLiteral("Save as PNG"));
    auto* options = new QHBoxLayout(gb);
    options->addWidget(cbMode);
    options->addWidget(cbShowEmpty);
    options->addStretch();
    for (QToolButton* b : {btnGetData, btnPrint, btnSavePdf, btnSavePng})
        options->addWidget(b);

    // The chart comes to own the series and both axes, and the view below comes to own the chart;
    // none of them is deleted here.
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setAnimationOptions(QChart::NoAnimation);
    series_ = new QBarSeries;
    series_->setObjectName(QStringLiteral("Series1"));
    series_->setLabelsVisible(true);
    series_->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    set_ = new QBarSet(QString());
    QLinearGradient red(0, 0, 1, 0);
    // Object mode measures the gradient from 0 to 1 across each bar, so the shading fits bars of
    // any width.
    red.setCoordinateMode(QGradient::ObjectMode);
    red.setColorAt(0, QColor(0xff, 0x60, 0x60));
    red.setColorAt(1, QColor(0xb0, 0, 0));
    set_->setBrush(red);
    set_->setLabelColor(Qt::black);
    series_->append(set_);
    chart_->addSeries(series_);
    axisX_ = new QBarCategoryAxis;
    axisX_->setLabelsAngle(-90);
    axisY_ = new QValueAxis;
    axisY_->setLabelFormat(QStringLiteral("%d"));
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    // An axis can be attached once both it and the series belong to the chart, so these calls have
    // to follow addSeries and addAxis.
    series_->attachAxis(axisX_);
    series_->attachAxis(axisY_);

    gbChart = new QGroupBox(QStringLiteral("Chart"));
    gbChart->setObjectName(QStringLiteral("gbChart"));
    chart = new QChartView(chart_);
    chart->setObjectName(QStringLiteral("chart"));
    chart->setRenderHint(QPainter::Antialiasing);
    // A graphics view gets its wheel events on the viewport, so the filter has to sit there and
    // not on the view.
    chart->viewport()->installEventFilter(this);
    sbPages = new QScrollBar(Qt::Horizontal);
    sbPages->setObjectName(QStringLiteral("sbPages"));
    auto* chartLayout = new QVBoxLayout(gbChart);
    chartLayout->addWidget(chart, 1);
    chartLayout->addWidget(sbPages);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gb);
    layout->addWidget(gbChart, 1);

    // Connected last: adding the first mode above changes the current index, which would otherwise
    // start a query before the window is complete.
    connect(btnGetData, &QToolButton::clicked, this, &TfmStatistic::btnGetDataClick);
    connect(btnPrint, &QToolButton::clicked, this, &TfmStatistic::btnPrintClick);
    connect(btnSavePdf, &QToolButton::clicked, this, &TfmStatistic::btnSavePdfClick);
    connect(btnSavePng, &QToolButton::clicked, this, &TfmStatistic::btnSavePngClick);
    connect(cbMode, &QComboBox::currentIndexChanged, this, &TfmStatistic::btnGetDataClick);
    connect(cbShowEmpty, &QCheckBox::toggled, this, &TfmStatistic::btnGetDataClick);
    connect(sbPages, &QScrollBar::valueChanged, this, &TfmStatistic::updateRange);
}

void TfmStatistic::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every opening shows fresh figures.
    btnGetDataClick();
}

// Locks what would start a query. Printing, saving and paging stay usable, as they work on figures
// already loaded. Turning it back on does not reload anything.
void TfmStatistic::SetCatalogueFree(bool free) {
    catalogueFree_ = free;
    for (QWidget* w : std::initializer_list<QWidget*>{btnGetData, cbMode, cbShowEmpty})
        w->setEnabled(free);
}

void TfmStatistic::btnGetDataClick() {
    // Disabled controls do not cover showEvent, which calls this directly, so the flag is tested
    // here too; the chart then keeps what it had.
    if (!catalogueFree_)
        return;
    chart_->setTitle(windowTitle());
    set_->remove(0, set_->count());
    axisX_->clear();
    labels_.clear();
    const TStatisticResult result =
        LoadStatistic(query_, cbMode->currentData().toInt(), cbShowEmpty->isChecked());
    // A failed query leaves the chart empty.
    rows_ = result.Failed ? QList<TStatisticRow>() : result.Rows;
    qint64 top = 0;
    QList<qreal> values;
    for (const TStatisticRow& row : rows_) {
        // Categories must differ: the empty name and the missing value are both blank.
        QString label = row.Name;
        // A zero-width space makes a repeated label unique without changing its look: two blank
        // names become "" and one such space. FirstShown also relies on labels being unique.
        while (labels_.contains(label))
            label += QChar(0x200B);
        labels_ << label;
        values << qreal(row.Amount);
        top = std::max(top, row.Amount);
    }
    set_->append(values);
    axisX_->append(labels_);
    // The extra 15 percent leaves room for the figure above the tallest bar: 200 gives an axis up
    // to 230 before rounding. With no amount above zero the axis ends at 1, so it never has zero
    // height.
    axisY_->setRange(0, top > 0 ? double(top) * 1.15 : 1);
    axisY_->applyNiceNumbers();
    sbPages->setValue(0);
    // Called explicitly because the scroll bar sends no signal when it already stood at 0.
    updateRange();
}

void TfmStatistic::updateRange() {
    const int n = int(labels_.size());
    // The last position still fills the page: 50 labels with 20 shown give 0 to 30, and at 30 the
    // bars 30 to 49 are visible. If the new range pushes the value back, valueChanged enters this
    // method again, which ends there as the value then fits.
    sbPages->setRange(0, std::max(0, n - barsShown_));
    sbPages->setPageStep(barsShown_);
    sbPages->setVisible(n > barsShown_);
    // Without labels there is no first or last category to index below.
    if (n == 0)
        return;
    const int first = std::clamp(sbPages->value(), 0, std::max(0, n - barsShown_));
    const int last = std::min(n, first + barsShown_) - 1;
    axisX_->setRange(labels_[first], labels_[last]);
}

// Reads the position back from the axis, not the scroll bar, so it tells what the chart really
// shows.
int TfmStatistic::FirstShown() const {
    return labels_.isEmpty() ? 0 : int(labels_.indexOf(axisX_->min()));
}

void TfmStatistic::ShowFrom(int first) {
    // The scroll bar limits the value to its range, so callers may pass positions before the start
    // or past the end.
    sbPages->setValue(first);
    updateRange();
}

void TfmStatistic::SetBarsShown(int count) {
    // At least one bar and at most all of them. The inner max keeps the upper bound from falling
    // below the lower one when there are no labels, which std::clamp does not allow.
    barsShown_ = std::clamp(count, 1, std::max(1, int(labels_.size())));
    updateRange();
}

bool TfmStatistic::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chart->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // A wheel notch is 120 units. One notch up moves three bars towards the start, or with
        // Ctrl shows five fewer; less than a notch gives 0 and is swallowed.
        const int steps = wheel->angleDelta().y() / 120;
        if (steps == 0)
            return true;
        // The wheel pans; with Ctrl it zooms, showing fewer or more bars.
        if (wheel->modifiers() & Qt::ControlModifier)
            SetBarsShown(barsShown_ - 5 * steps);
        else
            ShowFrom(sbPages->value() - 3 * steps);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Draws the caption and the chart on one page, for the printer and the PDF alike. Returns an empty
// text on success, else the reason as a phrase the callers build into their message.
QString TfmStatistic::paintPage(QPagedPaintDevice& device) {
    QPainter p;
    if (!p.begin(&device))
        return QStringLiteral("the page cannot be drawn on");
    const int w = device.width();
    const int h = device.height();
    QFont font(QStringLiteral("Arial"), 10);
    // Bound to the device so that 10 points are measured at its resolution, not the screen's.
    p.setFont(QFont(font, &device));
    // Text is placed by its baseline, so the ascent brings its top to the page edge. An empty
    // caption function would throw if called.
    p.drawText(QPoint(0, p.fontMetrics().ascent()), caption_ ? caption_() : QString());
    // On a page of 1000 by 900 this spans 100 to 900 across and 300 to 810 down; the chart is
    // fitted inside without distortion.
    const QRect target(QPoint(w / 10, h / 3), QPoint(w - w / 10, h - h / 10));
    chart->render(&p, target, QRect(), Qt::KeepAspectRatio);
    // Ending the painter completes the page, so it has to happen before SaveChartPdf commits the
    // file.
    if (!p.end())
        return QStringLiteral("the page could not be finished");
    return QString();
}

void TfmStatistic::btnPrintClick() {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        MessageDlg(QStringLiteral("No printer is set up on this computer. Save the chart as "
                                  "PDF and print that file elsewhere."),
                   TMsgKind::Error, TMsgButtons::Ok, this);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    setCursor(Qt::WaitCursor);
    QString error = paintPage(printer);
    // Painting can succeed although the printer is in an error state, so that is asked separately;
    // an error from paintPage takes precedence.
    if (error.isEmpty() && printer.printerState() == QPrinter::Error)
        error = QStringLiteral("the printer reported an error");
    unsetCursor();
    if (!error.isEmpty())
        MessageDlg(QStringLiteral("The chart was not printed: %1.").arg(error), TMsgKind::Error,
                   TMsgButtons::Ok, this);
}

QString TfmStatistic::SaveChartPdf(const QString& path) {
    // Written to a temporary file that replaces the target at commit, so a failed save leaves an
    // existing file as it was. The same holds for the PNG.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    QPdfWriter pdf(&f);
    pdf.setCreator(QStringLiteral("Corvalis"));
    // Size and orientation have to be set before the painter begins, as the first page takes its
    // layout from them.
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    const QString error = paintPage(pdf);
    if (!error.isEmpty()) {
        f.cancelWriting();
        return error;
    }
    return f.commit() ? QString() : f.errorString();
}

QString TfmStatistic::SaveChartPng(const QString& path) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    // A picture of the view at its size on screen. The format is named because a device offers no
    // file suffix to tell it from.
    if (!chart->grab().save(&f, "PNG")) {
        f.cancelWriting();
        return QStringLiteral("the picture could not be made");
    }
    return f.commit() ? QString() : f.errorString();
}

void TfmStatistic::btnSavePdfClick() {
    QString path = Messenger().ChooseFile(this, TFileDialogKind::Save, btnSavePdf->text(),
                                          QStringLiteral("PDF files (*.pdf)"), QString());
    if (path.isEmpty())
        return;
    // Added when the name has no suffix at all: "chart" becomes "chart.pdf", while "chart.v2"
    // stays as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    const QString error = SaveChartPdf(path);
    if (!error.isEmpty())
        MessageDlg(QStringLiteral("%1 could not be written: %2").arg(path, error), TMsgKind::Error,
                   TMsgButtons::Ok, this);
}

void TfmStatistic::btnSavePngClick() {
    QString path = Messenger().ChooseFile(this, TFileDialogKind::Save, btnSavePng->text(),
                                          QStringLiteral("PNG pictures (*.png)"), QString());
    // An empty path means nothing was chosen, so the method ends without a message.
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    const QString error = SaveChartPng(path);
    if (!error.isEmpty())
        MessageDlg(QStringLiteral("%1 could not be written: %2").arg(path, error), TMsgKind::Error,
                   TMsgButtons::Ok, this);
}
