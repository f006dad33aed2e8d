/*
 * Follows report layouts from their text to the finished output. The parser tests feed in literal
 * text or files and check the sections found or the exact error message. The expansion tests work
 * on the fixture's catalogue: BuildReportData reads the rows, and ExpandReportBody or ReportTable
 * combines them with a parsed layout into HTML or a workbook table. Rows are read when the data is
 * built, so a change to the catalogue has to come before that call to appear in a report.
 */
#include "reportfixture.h"

#include "../browse/countingprogress.h"
#include "browse/export.h"
#include "reports/layout.h"
#include "store/mysqlite.h"

#include <QFile>

namespace {
// Three tests share this text, and one compares the whole HTML made from it, so each line and line
// break here counts. [1] is not the name of a value and has to come out unchanged.
const char* const GroupedLayout = R"(# a comment line
@page paper=A5 orientation=landscape margins=5 columns=2 gap=4
@style
p { margin: 0 }
@header
Page [page] of [pages]
@start
<h1>[REPORT] [date]</h1>
@group artist
<h2>[artist] [total_sec]</h2>
@row
<p>[title] [sec] [1]</p>
@groupend
<hr>
@finish
<p>[count] songs, [sum_sec]</p>
)";

bool parse(const QString& text, TReportLayout& layout, QString& error) {
    return ParseReportLayout(text, layout, error);
}
} // namespace

TEST(ReportLayout, SectionsAndPageSetup) {
    TReportLayout layout;
    QString error;
    ASSERT_TRUE(parse(GroupedLayout, layout, error)) << qPrintable(error);
    // A5 is 148 by 210 mm upright; landscape swaps the two.
    EXPECT_EQ(layout.Page.WidthMm, 210);
    EXPECT_EQ(layout.Page.HeightMm, 148);
    EXPECT_EQ(layout.Page.MarginMm, 5);
    EXPECT_EQ(layout.Page.Columns, 2);
    EXPECT_EQ(layout.GroupBy, "artist");
    EXPECT_TRUE(layout.Style.contains("margin: 0"));
    // The line splits into "Page ", page, " of ", pages and the line break at its end. The
    // assertion also guards the index used below it.
    ASSERT_EQ(layout.Header.size(), 5);
    EXPECT_TRUE(layout.Header[1].IsValue);
    EXPECT_EQ(layout.Header[1].Text, "page");
}

// A broken layout is refused with the line at fault; brackets around other text stay text.
TEST(ReportLayout, BrokenLayoutsAreRefusedWithTheLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"@row\n<p>[title]</p>\n<p>[artsit]</p>\n", "line 3: unknown value [artsit]"},
        {"@row\n[page]\n", "line 2: unknown value [page]"},
        {"@start\n<p>[count]</p>\n", "no @row section"},
        {"@page paper=B7\n@row\n", "line 1: bad page setting paper=B7"},
        {"@page colour=red\n@row\n", "line 1: unknown page setting colour=red"},
        {"@page margins=120\n@row\n", "line 1: the margins leave no room on the page"},
        {"@group nothing\n@row\n", "line 1: @group needs the name of a row value"},
        {"@rows\n", "line 1: unknown section @rows"},
        {"<p>stray</p>\n@row\n", "line 1: text before the first section"},
        {"@row\n<p>[title]</p>\n<table><tr><td>[sec]</td></tr>\n",
         "line 3: <table> in @row is never closed"},
        {"@group artist\n<h2>[artist]</h2>\n<div>\n<table>\n@row\n<tr><td>[title]\n"
         "@groupend\n</table>\n",
         "line 3: <div> in @group is never closed"},
        {"@start\n<table>\n@row\n<tr><td>[title]\n", "line 2: <table> in @start is never closed"},
        {"@header\n<b>[page]\n@row\n", "line 2: <b> in @header is never closed"},
    };
    for (const Case& c : cases) {
        TReportLayout layout;
        QString error;
        EXPECT_FALSE(parse(c.text, layout, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

// What HTML lets a section leave open, or never opens, passes the check of closed elements.
TEST(ReportLayout, ElementsClosedAcrossSectionsOrByImpliedEnds) {
    // The cases cover a table opened in one section and closed in a later one, a ">" inside a
    // quoted attribute, <img> and <br> that have no end tag, an end tag in other case, cells, rows
    // and paragraphs with implied ends, and "<" or ">" in comments, plain text and style rules.
    const char* const layouts[] = {
        "@start\n<table>\n@row\n<tr><td>[title]<td>[sec]\n@finish\n</table>\n",
        "@row\n<div class=\"a>b\"><img src=\"x.png\"><br/><br>[title]</DIV><p>[sec]\n",
        "@row\n<!-- <div> -->a < b, [title]\n@style\np { }\n",
        "@group artist\n<table>\n@row\n<tr><td><span>[title]</span>\n@groupend\n</table>\n",
        "@start\n<style>td > div { }</style>\n@row\n[title]\n",
    };
    for (const char* text : layouts) {
        TReportLayout layout;
        QString error;
        EXPECT_TRUE(parse(text, layout, error)) << text << ": " << error.toStdString();
    }
}

TEST(ReportLayout, MissingOrUnknownNameInAFileIsNamed) {
    TReportLayout layout;
    QString error;
    const QString missing = NewTempDir() + "/report4";
    EXPECT_FALSE(LoadReportLayout(missing, layout, error));
    // Only the beginning is compared, so the message may go on after these words.
    EXPECT_TRUE(error.startsWith(missing + ": the layout file cannot be read"))
        << qPrintable(error);

    const QString broken = NewTempDir() + "/report1";
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("@row\n<p>[titel]</p>\n");
    // Closing writes out what QFile still buffers; without it the loader could find an empty file.
    f.close();
    EXPECT_FALSE(LoadReportLayout(broken, layout, error));
    // The loader puts the file's path before the parser's own message, which keeps its line
    // number.
    EXPECT_EQ(error, broken + ": line 2: unknown value [titel]");
}

// Every layout the program ships reads without error.
TEST(ReportLayout, ShippedLayoutsRead) {
    // Kinds are numbered from 1, with the count itself as the last one. EXPECT lets the loop go
    // on, so one run names each layout that fails.
    for (int kind = 1; kind <= ReportKindCount; ++kind) {
        TReportLayout layout;
        QString error;
        EXPECT_TRUE(LoadReportLayout(ReportLayoutPath(kind), layout, error)) << qPrintable(error);
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own, while cat and exec
// come from the base class.
class LayoutExpansion : public ReportFixture {};

TEST_F(LayoutExpansion, GroupsRowsAndTotalsInOrder) {
    TReportLayout layout;
    QString error;
    ASSERT_TRUE(parse(GroupedLayout, layout, error)) << qPrintable(error);
    TReportData data;
    ASSERT_EQ(BuildReportData(cat.Query, 1, TReportFilter(), data).Status, TReportStatus::Ok);
    // The new name holds the characters that HTML must escape. The report is built again
    // afterwards to pick it up; the data read before the change serves the cancelling check
    // further down.
    exec("update artists set name='Zed <& Co>' where code=3");
    TReportData escaped;
    ASSERT_EQ(BuildReportData(cat.Query, 1, TReportFilter(), escaped).Status, TReportStatus::Ok);
    QString html;
    ASSERT_EQ(ExpandReportBody(layout, escaped, {"Simple list", "1.2.2027"}, html).Status,
              TReportStatus::Ok);
    // Each group total is the sum of its rows: 00:30 + 01:00 + 01:30 gives Nina 00:03:00.00. The
    // three groups, 01:40, 03:00 and 05:00, add up to the 00:09:40.00 at the end.
    EXPECT_EQ(html, "<h1>Simple list 1.2.2027</h1>\n"
                    "<h2>Untitled 00:01:40.00</h2>\n<p>Delta 01:40 [1]</p>\n<hr>\n"
                    "<h2>Nina 00:03:00.00</h2>\n<p>c.mp3 00:30 [1]</p>\n"
                    "<p>Alpha 01:00 [1]</p>\n<p>Beta 01:30 [1]</p>\n<hr>\n"
                    "<h2>Zed &lt;&amp; Co&gt; 00:05:00.00</h2>\n<p>Hotel 05:00 [1]</p>\n<hr>\n"
                    "<p>5 songs, 00:09:40.00</p>\n\n");

    // No rows: the start and finish only, with empty row values.
    TReportData none;
    // This data does not come from BuildReportData, so its kind has to be set by hand.
    none.Kind = 1;
    ASSERT_EQ(ExpandReportBody(layout, none, {"Simple list", ""}, html).Status, TReportStatus::Ok);
    EXPECT_EQ(html, "<h1>Simple list </h1>\n<p>0 songs, 00:00:00.00</p>\n\n");

    TCountingProgress cancelling;
    cancelling.CancelAfter = 1;
    for (int i = 0; i < 3; ++i)
        data.Rows.insert(data.Rows.end(), data.Rows.begin(), data.Rows.end());
    EXPECT_EQ(ExpandReportBody(layout, data, {}, html, &cancelling).Status,
              TReportStatus::Cancelled);
    // The variable still held the previous report, so this shows that a cancelled run leaves
    // neither old nor partial text behind.
    EXPECT_TRUE(html.isEmpty());
}

// The spreadsheet holds the values of the group and row sections.
TEST_F(LayoutExpansion, TableForTheWorkbook) {
    TReportLayout layout;
    QString error;
    ASSERT_TRUE(LoadReportLayout(ReportLayoutPath(6), layout, error)) << qPrintable(error);
    TReportData data;
    ASSERT_EQ(BuildReportData(cat.Query, 6, TReportFilter(), data).Status, TReportStatus::Ok);
    const TXlsxTable table = ReportTable(layout, data);
    // The columns are the values named in the layout's group and row sections, so an edit to
    // shipped layout 6 can change this list.
    EXPECT_EQ(table.Header, (QStringList{"disk", "comment", "files", "filesize", "sec"}));
    ASSERT_EQ(table.RowCount, 2);
    // The file count stays a number that a spreadsheet can add up, while size and duration are the
    // formatted texts.
    EXPECT_EQ(table.Row(1), (QVariantList{"Nina / Blue (/media/cdrom/)", "Nina / Blue", qint64(1),
                                          "7 Kb", "05:00"}));
}

TEST(ReportPageValue, CutsLongValuesWithAnEllipsis) {
    const QString exact(ReportPageValueLength, QLatin1Char('a'));
    const QChar ellipsis(0x2026);
    EXPECT_EQ(ReportPageValue(QString()), QString());
    EXPECT_EQ(ReportPageValue(exact), exact);
    // The ellipsis counts towards the limit: one character too many costs two, and the result is
    // exactly as long as the limit.
    EXPECT_EQ(ReportPageValue(exact + 'b'), exact.left(ReportPageValueLength - 1) + ellipsis);
    // A character outside the basic plane at the cut goes whole, not half.
    const QString clef = QStringLiteral("\U0001D11E");
    // The clef takes two QChars, so the text is one over the limit. A plain cut after length - 1
    // would keep the clef's first half; leaving it out makes the result one shorter than the
    // limit.
    const QString surrogates = QString(ReportPageValueLength - 2, QLatin1Char('a')) + clef + "b";
    EXPECT_EQ(ReportPageValue(surrogates),
              QString(ReportPageValueLength - 2, QLatin1Char('a')) + ellipsis);
}

// A title of some megabytes: the page shows its beginning with an ellipsis, the rows and the
// catalogue keep it whole.
TEST_F(LayoutExpansion, ALongTitleIsCutForThePageOnly) {
    // The title is 3145731 characters long. The END mark sits at its very end, so finding it
    // proves that nothing was cut, and its absence that something was.
    const QString title = QString(3 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("END");
    exec(QStringLiteral("update tags set title='%1' where title='Hotel'").arg(title));
    TReportLayout layout;
    QString error;
    ASSERT_TRUE(parse(GroupedLayout, layout, error)) << qPrintable(error);
    TReportData data;
    ASSERT_EQ(BuildReportData(cat.Query, 1, TReportFilter(), data).Status, TReportStatus::Ok);
    QString html;
    ASSERT_EQ(ExpandReportBody(layout, data, {}, html).Status, TReportStatus::Ok);
    const QString cut = QString(ReportPageValueLength - 1, QLatin1Char('x')) + QChar(0x2026);
    EXPECT_TRUE(html.contains("<p>" + cut + " 05:00 [1]</p>")) << html.left(300).toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("xEND")));
    // Bounds the whole page, so a copy of the long title anywhere else in it would fail too.
    EXPECT_LT(html.size(), 10000);

    // The title is read back from the database after the report was made, to show that cutting it
    // for the page did not change the stored value.
    ASSERT_GE(cat.Query.ExecSQL(QStringLiteral("select title from tags where title like '%END'")),
              0);
    cat.Query.First();
    EXPECT_EQ(cat.Query.FieldAsString(u"title"), title);
}
