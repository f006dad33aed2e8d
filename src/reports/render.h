#pragma once

// Laying a report out on pages (QtGui, no widgets): the body of a layout in a QTextDocument,
// cut into the columns of the page setup, with the header and footer drawn on every page; and
// the exports. The window and corvalis-cli both use it.

#include "reports/layout.h"

#include <QImage>
#include <QString>
#include <QTextDocument>
#include <memory>
#include <optional>

class QPagedPaintDevice;
class QPainter;

enum class TReportFormat { Pdf, Html, Text, Odt, Xlsx };
// The format a file name asks for by its ending (.pdf, .html/.htm, .txt, .odt, .xlsx).
std::optional<TReportFormat> ReportFormatOfFile(const QString& path);

// The largest file a layout may name as an image or style sheet.
inline constexpr qint64 ReportResourceLimit = 16 << 20;

// A text document that loads what a layout names only from regular files up to
// ReportResourceLimit: never a device, a pipe or anything from the network, which could be
// read without end.
class TLayoutDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

class TReportDocument {
public:
    TReportDocument();
    ~TReportDocument();
    TReportDocument(const TReportDocument&) = delete;
    TReportDocument& operator=(const TReportDocument&) = delete;

    // Expands the layout over the rows (the data must outlive the document) and lays the body
    // out. With a progress, steps it while the rows are expanded.
    TReportResult Build(const TReportLayout& layout, const TReportData& data,
                        const TReportContext& context, TProgress* progress = nullptr);
    bool IsBuilt() const { return data_ != nullptr; }

    // Printed pages (sheets holding as many body pages as the layout has columns).
    int PageCount() const;
    // Paints every page on device, a new page for each; the device's page size is set from
    // the layout. Cancelled between pages when progress stops running.
    TReportResult Paint(QPagedPaintDevice& device, TProgress* progress = nullptr) const;

    // The whole report as an HTML page, its text, and the body document.
    QString Html() const;
    QString PlainText() const { return body_.toPlainText(); }
    const QTextDocument& Body() const { return body_; }
    const TReportLayout& Layout() const { return layout_; }

    // Writes the report to path in format (the file replaced only when complete). Empty, or
    // why it failed.
    QString Export(const QString& path, TReportFormat format) const;

private:
    void paintSheet(QPainter& p, int sheet, double devPerMm) const;
    void drawDocument(QPainter& p, const QTextDocument& doc, const QRectF& clip, double x, double y,
                      double scale) const;
    // A header or footer with its page values, its width set.
    void setBand(QTextDocument& doc, const TLayoutSection& section, int page, int pages) const;

    TReportLayout layout_;
    const TReportData* data_ = nullptr;
    TReportContext context_;
    QString bodyHtml_;
    TLayoutDocument body_;
    mutable TLayoutDocument band_;
    // Lays documents out at 96 dots per inch whatever the screen says.
    QImage metrics_;
    double headerMm_ = 0;
    double footerMm_ = 0;
};
