#pragma once

// Report layouts: text files in the program folder ("report1" ... "report9") that users may
// edit. A layout is an HTML page template cut into sections by lines starting with "@":
//
//   @page paper=A4 orientation=portrait margins=10 columns=2 gap=6   (lengths in mm)
//   @style    CSS for the whole report
//   @header   printed at the top of every page      [page] [pages] [date] [report] and totals
//   @footer   printed at the bottom of every page   the same values
//   @start    once before the rows                  the first row's values, totals, [date]
//   @group NAME   when the value NAME changes from one row to the next
//   @row      for every row
//   @groupend after the rows of each group
//   @finish   once after the rows                   as @start
//
// "[name]" stands for a value (case ignored) and is replaced by its text with HTML's special
// characters escaped; brackets around anything that is not a name stay as they are. A line
// starting with "#" is a comment. The value names are those of the report rows ("artist",
// "title", "sec", "total_sec", ...) and of the totals ("count", "sum_files", "sum_filesize",
// "sum_sec"); a name the program does not know is an error, so a misspelt value is seen at once.

#include "reports/reports.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TXlsxTable;

// Literal text, or the name of a value (lower case).
struct TLayoutPiece {
    bool IsValue = false;
    QString Text;
};
using TLayoutSection = QList<TLayoutPiece>;

struct TPageSetup {
    double WidthMm = 210;
    double HeightMm = 297;
    double MarginMm = 10;
    int Columns = 1;
    double GapMm = 6;
};

struct TReportLayout {
    TPageSetup Page;
    QString Style;
    TLayoutSection Header, Footer, Start, Group, Row, GroupEnd, Finish;
    QString GroupBy; // empty: no groups
};

// Reads a layout; false and error ("line 12: unknown value [artsit]") when it is broken.
bool ParseReportLayout(const QString& text, TReportLayout& layout, QString& error);
// Reads the layout file at path; the error names the file.
bool LoadReportLayout(const QString& path, TReportLayout& layout, QString& error);
// The layout file of a kind in the program folder.
QString ReportLayoutPath(int kind);

// A value as a page shows it: cut to ReportPageValueLength characters, the last an ellipsis,
// when longer (the catalogue keeps the whole value). No printed column shows more, and the text
// layout breaks a word longer than a line in time that grows with the square of its length.
inline constexpr qsizetype ReportPageValueLength = 2000;
QString ReportPageValue(const QString& text);

// The text of a section with every value asked of value, cut for the page and escaped for HTML.
QString ExpandSection(const TLayoutSection& section,
                      const std::function<QString(const QString& name)>& value);

// Values of the whole report that are not rows: the kind's name and the date it was made.
struct TReportContext {
    QString Report;
    QString Date;
};
// The value of a name for a section: the row's (when there is one), the totals', the context's;
// page numbers are the renderer's.
QString ReportValue(const TReportData& data, const TReportRow* row, const TReportContext& context,
                    const QString& name);

// The HTML of the report's body: @start, the groups and rows, @finish. Steps progress once per
// percent of the rows when one is given (started here) and gives Cancelled when it stops running.
TReportResult ExpandReportBody(const TReportLayout& layout, const TReportData& data,
                               const TReportContext& context, QString& html,
                               TProgress* progress = nullptr);

// The rows of the report as a table for the workbook writer: a column for every row value the
// layout's group and row sections show, in the order they first appear.
TXlsxTable ReportTable(const TReportLayout& layout, const TReportData& data);
