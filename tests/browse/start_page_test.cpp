/*
 * Checks that the start page turns entries into links only for the window names it is given, while
 * the surrounding text stays.
 */
#include "browse/start_page.h"
#include "config/language.h"
#include "platform/folders.h"

#include <gtest/gtest.h>

TEST(StartPage, OnlyLinksToWindowsThatExistAreOffered) {
    ASSERT_TRUE(Language().LoadFile(ProgramFolder() + "English.lng"));
    const QString all = StartPageHtml(
        false, false,
        {"disk", "folder", "search", "duplicates", "statistics", "reports", "playlists"});
    for (const char* link : {"mode:disk", "mode:statistics", "mode:reports", "mode:playlists"})
        EXPECT_TRUE(all.contains(QLatin1String(link))) << link;

    const QString some = StartPageHtml(true, true, {"disk", "folder", "search", "reports"});
    // The name "duplicates" is not in the list, so its half of the line remains as plain words
    // while "search" keeps its link.
    EXPECT_TRUE(
        some.contains("<a href=\"mode:search\">Search the catalogue</a> or find duplicates"));
    EXPECT_TRUE(some.contains("<a href=\"mode:reports\">Print reports</a> or manage playlists"));
    EXPECT_FALSE(some.contains("mode:duplicates"));
    EXPECT_FALSE(some.contains("mode:playlists"));
    // A line with no link left is not shown at all; the list and the texts around it are.
    EXPECT_FALSE(some.contains("Statistics of the catalogue"));
    EXPECT_TRUE(some.contains("<ul>"));
    EXPECT_TRUE(some.contains("</ul>"));
    EXPECT_TRUE(some.contains("The catalogue is empty"));
    EXPECT_TRUE(some.contains("Press F1"));
    // The language is shared by the whole process, so the loaded texts are dropped for later
    // tests.
    Language().Clear();
}
