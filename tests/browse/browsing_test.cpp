/*
 * Checks the text RowCountText makes of a row count, with its digit grouping, its singular and its
 * wording for none.
 */
#include "browse/browsing.h"

#include <QLocale>
#include <gtest/gtest.h>

// The count follows the locale's grouping; none and one read as words.
TEST(RowCountText, CountsInTheLocalesGrouping) {
    // A default-built QLocale is a copy of the current default, kept here to be put back at the
    // end.
    const QLocale before;
    const struct {
        QLocale::Language language;
        qint64 rows;
        bool found;
        const char* text;
    } cases[] = {
        {QLocale::English, 20930, false, "20,930 files"},
        {QLocale::English, 700, true, "700 files found"},
        {QLocale::English, 0, true, "No files found"},
        {QLocale::English, 0, false, "No files"},
        {QLocale::English, 1, true, "1 file found"},
        {QLocale::German, 1000000, false, "1.000.000 files"},
    };
    for (const auto& c : cases) {
        // RowCountText takes no locale argument, so the default is switched for each case.
        QLocale::setDefault(QLocale(c.language));
        EXPECT_EQ(RowCountText(c.rows, c.found).toStdString(), c.text);
    }
    QLocale::setDefault(before);
}
