/*
 * Turns an expanded report into laid-out pages and exported files. Build has the layout expanded
 * over the rows to HTML, measures the header and footer, and gives the body the page height they
 * leave, with one body page for each printed column. Paint then walks the sheets: paintSheet
 * refills the header and footer with that sheet's numbers and places the columns beside each
 * other. Export sends PDF through Paint too, while the other formats skip the sheets. data_
 * doubles as the built mark and borrows the caller's rows, so Build must succeed before Paint or
 * Export.
 */
#include "reports/render.h"

#include "browse/export.h"
#include "cataloguing/progress.h"
#include "platform/filenames.h"
#include "platform/safefile.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocumentWriter>
#include <cmath>

namespace {
// The documents' unit: pixels at 96 dots per inch.
constexpr double DocDpi = 96.0;
// About 3.78 document pixels per mm, so an A4 width of 210 mm is about 794.
constexpr double DocPerMm = DocDpi / 25.4;

// Wraps the body in a complete page. The body goes in as it is, so its values must already be
// escaped; in the style, "</" becomes "<\/" so that no text there can close the style element
// early.
QString pageHtml(const QString& style, const QString& body) {
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<style>\n") +
           QString(style).replace(QStringLiteral("</"), QStringLiteral("<\\/")) +
           QStringLiteral("</style>\n</head>\n<body>\n") + body +
           QStringLiteral("</body>\n</html>\n");
}

} // namespace

// Only the part after the last dot counts, in either case: "list.old.PDF" is Pdf, a name without
// an ending gives nullopt.
std::optional<TReportFormat> ReportFormatOfFile(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("pdf"))
        return TReportFormat::Pdf;
    if (ext == QLatin1String("html") || ext == QLatin1String("htm"))
        return TReportFormat::Html;
    if (ext == QLatin1String("txt"))
        return TReportFormat::Text;
    if (ext == QLatin1String("odt"))
        return TReportFormat::Odt;
    if (ext == QLatin1String("xlsx"))
        return TReportFormat::Xlsx;
    return std::nullopt;
}

QVariant TLayoutDocument::loadResource(int, const QUrl& name) {
    // Local file URLs and names without a scheme give a path. Another scheme, such as http, leaves
    // it empty and the resource unloaded.
    const QString path = name.isLocalFile()        ? name.toLocalFile()
                         : name.scheme().isEmpty() ? name.path()
                                                   : QString();
    QFile f;
    if (path.isEmpty() || !OpenRegularQFile(f, path, false) || f.size() > ReportResourceLimit)
        return QVariant();
    // The read is bounded as well, so a file that grows after the size check still gives no more
    // than the limit.
    return f.read(ReportResourceLimit);
}

// The one-pixel image is never drawn on; it only lends its resolution to both documents. 96 /
// 0.0254 rounds to 3780 dots per metre.
TReportDocument::TReportDocument() : metrics_(1, 1, QImage::Format_RGB32) {
    metrics_.setDotsPerMeterX(int(std::lround(DocDpi / 0.0254)));
    metrics_.setDotsPerMeterY(int(std::lround(DocDpi / 0.0254)));
    for (QTextDocument* d : {&body_, &band_}) {
        d->documentLayout()->setPaintDevice(&metrics_);
        d->setUseDesignMetrics(true);
        d->setDocumentMargin(0);
    }
}

TReportDocument::~TReportDocument() = default;

TReportResult TReportDocument::Build(const TReportLayout& layout, const TReportData& data,
                                     const TReportContext& context, TProgress* progress) {
    // Cleared first, so a Build that fails or is cancelled leaves the document unbuilt instead of
    // pairing old rows with a new layout.
    data_ = nullptr;
    layout_ = layout;
    context_ = context;
    const TReportResult r = ExpandReportBody(layout_, data, context_, bodyHtml_, progress);
    if (r.Status != TReportStatus::Ok)
        return r;
    // Set before the header and footer are measured, because setBand takes their totals from
    // data_. The failure below has to clear it again.
    data_ = &data;
    const TPageSetup& page = layout_.Page;
    // With 210 mm paper, margins of 10 and two columns 6 apart, a column is (210 - 20 - 6) / 2 =
    // 92 mm wide.
    const double bodyWidthMm =
        (page.WidthMm - 2 * page.MarginMm - (page.Columns - 1) * page.GapMm) / page.Columns;
    // A default style sheet affects only HTML set after it, so this must come before every setHtml
    // below.
    for (QTextDocument* d : {&body_, &band_})
        d->setDefaultStyleSheet(layout_.Style);
    // The bands are as high as their tallest page; "pages" is measured at its widest.
    const double bandWidth = (page.WidthMm - 2 * page.MarginMm) * DocPerMm;
    setBand(band_, layout_.Header, 8888, 8888);
    band_.setTextWidth(bandWidth);
    // The 2 mm are the gap between header and body. band_ is shared with the footer, so the height
    // is read before the next setBand replaces the text.
    headerMm_ = layout_.Header.isEmpty() ? 0 : band_.size().height() / DocPerMm + 2;
    setBand(band_, layout_.Footer, 8888, 8888);
    footerMm_ = layout_.Footer.isEmpty() ? 0 : band_.size().height() / DocPerMm + 2;
    double bodyHeightMm = page.HeightMm - 2 * page.MarginMm - headerMm_ - footerMm_;
    if (bodyHeightMm < 10) {
        data_ = nullptr;
        return {TReportStatus::Failed,
                QStringLiteral("the header and footer leave no room on the page")};
    }
    body_.setHtml(bodyHtml_);
    // The page size is one column, not the sheet, so body_.pageCount() counts columns.
    body_.setPageSize(QSizeF(bodyWidthMm * DocPerMm, bodyHeightMm * DocPerMm));
    return {};
}

// Answers "page" and "pages" itself and passes other names on without a row, so only totals and
// context values can be found. Callers set the text width afterwards, before they read the size or
// draw.
void TReportDocument::setBand(QTextDocument& doc, const TLayoutSection& section, int page,
                              int pages) const {
    static const TReportData none;
    const TReportData& data = data_ ? *data_ : none;
    doc.setHtml(ExpandSection(section, [&](const QString& name) {
        if (name == QLatin1String("page"))
            return QString::number(page);
        if (name == QLatin1String("pages"))
            return QString::number(pages);
        return ReportValue(data, nullptr, context_, name);
    }));
}

int TReportDocument::PageCount() const {
    if (!IsBuilt())
        return 0;
    const int columns = layout_.Page.Columns;
    // Rounds up: 5 body pages in 2 columns need (5 + 2 - 1) / 2 = 3 sheets.
    return (body_.pageCount() + columns - 1) / columns;
}

// x and y are device units, clip is in document units. The transforms put the clip's top left
// corner at (x, y), so any page of a long document can be drawn anywhere on the sheet.
void TReportDocument::drawDocument(QPainter& p, const QTextDocument& doc, const QRectF& clip,
                                   double x, double y, double scale) const {
    p.save();
    p.translate(x, y);
    p.scale(scale, scale);
    p.translate(-clip.left(), -clip.top());
    p.setClipRect(clip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    // Text without a colour of its own takes the palette's, which could be light under a dark
    // theme.
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&p, context);
    p.restore();
}

void TReportDocument::paintSheet(QPainter& p, int sheet, double devPerMm) const {
    const TPageSetup& page = layout_.Page;
    // Device dots per document pixel: at 300 dots per inch, 300 / 96 = 3.125.
    const double scale = devPerMm / DocPerMm;
    const double left = page.MarginMm * devPerMm;
    const double bandWidth = (page.WidthMm - 2 * page.MarginMm) * DocPerMm;
    if (!layout_.Header.isEmpty()) {
        setBand(band_, layout_.Header, sheet + 1, PageCount());
        band_.setTextWidth(bandWidth);
        drawDocument(p, band_, QRectF(QPointF(0, 0), band_.size()), left, page.MarginMm * devPerMm,
                     scale);
    }
    if (!layout_.Footer.isEmpty()) {
        setBand(band_, layout_.Footer, sheet + 1, PageCount());
        band_.setTextWidth(bandWidth);
        // footerMm_ includes the 2 mm gap, which belongs above the text. On A4 with margins of 10
        // and footerMm_ 12, the text starts at 297 - 10 - 12 + 2 = 277 and ends at 287.
        const double top = (page.HeightMm - page.MarginMm - footerMm_ + 2) * devPerMm;
        drawDocument(p, band_, QRectF(QPointF(0, 0), band_.size()), left, top, scale);
    }
    const QSizeF bodyPage = body_.pageSize();
    const double columnStep = bodyPage.width() / DocPerMm + page.GapMm;
    for (int c = 0; c < page.Columns; ++c) {
        // With two columns, sheet 1 takes body pages 2 and 3; the last sheet may run out early.
        const int bodyPageIndex = sheet * page.Columns + c;
        if (bodyPageIndex >= body_.pageCount())
            break;
        // The document stacks its pages downwards, so page n starts at n times the page height.
        const QRectF clip(0, bodyPageIndex * bodyPage.height(), bodyPage.width(),
                          bodyPage.height());
        drawDocument(p, body_, clip, left + c * columnStep * devPerMm,
                     (page.MarginMm + headerMm_) * devPerMm, scale);
    }
}

TReportResult TReportDocument::Paint(QPagedPaintDevice& device, TProgress* progress) const {
    if (!IsBuilt())
        return {TReportStatus::Failed, QStringLiteral("no report has been built")};
    const TPageSetup& page = layout_.Page;
    const QPageSize size(QSizeF(page.WidthMm, page.HeightMm), QPageSize::Millimeter);
    // No device margins, since paintSheet adds the layout's own. The page layout is set before the
    // painter begins so that it holds from the first page.
    const QPageLayout pageLayout(
        size, page.WidthMm > page.HeightMm ? QPageLayout::Landscape : QPageLayout::Portrait,
        QMarginsF(0, 0, 0, 0));
    device.setPageLayout(pageLayout);
    QPainter p;
    if (!p.begin(&device))
        return {TReportStatus::Failed, QStringLiteral("the pages cannot be drawn on this device")};
    const double devPerMm = device.logicalDpiX() / 25.4;
    const int pages = std::max(1, PageCount());
    if (progress)
        progress->StartProgress(pages);
    for (int s = 0; s < pages; ++s) {
        if (progress) {
            if (!progress->Running) {
                p.end();
                return {TReportStatus::Cancelled, QString()};
            }
            // Steps once for each finished page but the last; closing the progress is left to the
            // caller.
            if (s > 0)
                progress->StepProgress();
        }
        if (s > 0 && !device.newPage()) {
            p.end();
            return {TReportStatus::Failed, QStringLiteral("a new page could not be started")};
        }
        paintSheet(p, s, devPerMm);
    }
    if (!p.end())
        return {TReportStatus::Failed, QStringLiteral("the pages could not be finished")};
    return {};
}

// Uses the expanded HTML, not the laid-out body, so it has no header, footer, page numbers or
// columns.
QString TReportDocument::Html() const {
    return pageHtml(layout_.Style, bodyHtml_);
}

QString TReportDocument::Export(const QString& path, TReportFormat format) const {
    if (!IsBuilt())
        return QStringLiteral("no report has been built");
    // The workbook is made from the rows, not from the laid-out text, and written by its own
    // writer. The Xlsx case further down only completes the switch.
    if (format == TReportFormat::Xlsx)
        return WriteXlsx(path, ReportTable(layout_, *data_)).Message();
    // The whole document is made first; the file is replaced only by a complete one.
    QByteArray bytes;
    switch (format) {
    case TReportFormat::Pdf: {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Corvalis"));
        pdf.setTitle(context_.Report);
        // Paint ends its painter before returning, which completes the PDF in bytes.
        const TReportResult r = Paint(pdf);
        if (r.Status != TReportStatus::Ok)
            return r.Error;
        break;
    }
    case TReportFormat::Html:
        bytes = Html().toUtf8();
        break;
    case TReportFormat::Text:
        bytes = PlainText().toUtf8();
        break;
    case TReportFormat::Odt: {
        QBuffer buffer(&bytes);
        // A buffer has no file name to tell the format from, so it is named here. The writer opens
        // the buffer itself.
        QTextDocumentWriter writer(&buffer, "odf");
        if (!writer.write(&body_))
            return QStringLiteral("%1: the OpenDocument text could not be made").arg(path);
        break;
    }
    case TReportFormat::Xlsx:
        break;
    }
    return WriteFileSafely(path, bytes).Message();
}
