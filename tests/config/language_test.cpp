/*
 * Checks the numbered interface texts read from .lng files, the list of languages on offer and the
 * conversion of menu captions and dialog filters. TLanguageTable parses a file line by line and
 * merges it over what it already holds, so a partial translation keeps the earlier texts. The last
 * test ties the table to the program: it gathers the text numbers found in the relabelling table
 * and the sources and demands an English text for each.
 */
#include "config/language.h"
#include "config/relabel.h"
#include "platform/folders.h"
#include "testenv.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

namespace {

// The ASSERT only leaves this helper, so a test goes on after a failed write. The file is closed
// on return, which puts the bytes on disk before anything loads it.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(LanguageTable, ParsesLinesAsTheFormatSays) {
    struct Case {
        const char* line;
        bool ok;
        int number;
        const char* text;
    };
    // The number must start the line, consist of digits alone, touch the equals sign and lie from
    // 0 to 1000. The first equals sign ends it, so "8=a=b" gives the text "a=b", and an empty text
    // is allowed. The line with the web address is refused although its number is good.
    const Case cases[] = {
        {"12=Search", true, 12, "Search"},
        {" 12=Search", false, 0, ""},
        {"12 =Search", false, 0, ""},
        {"1000=Last", true, 1000, "Last"},
        {"1001=Too far", false, 0, ""},
        {"-1=Negative", false, 0, ""},
        {"+5=Signed", false, 0, ""},
        {"0=Zero", true, 0, "Zero"},
        {"7=", true, 7, ""},
        {"8=a=b", true, 8, "a=b"},
        {"9=&Find!", true, 9, "&Find!"},
        {"10=See https://example.org", false, 0, ""},
        {"// comment", false, 0, ""},
        {"no equals sign", false, 0, ""},
        {"=orphan", false, 0, ""},
        {"x1=letters", false, 0, ""},
        {"99999999999=overflow", false, 0, ""},
    };
    for (const Case& c : cases) {
        // Starts at a value no line can give, so a parse that reports success without setting the
        // number is caught. After a refused line, number and text aren't looked at.
        int n = -5;
        QString text;
        EXPECT_EQ(TLanguageTable::ParseLine(QString::fromUtf8(c.line), n, text), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(n, c.number) << c.line;
            EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.line;
        }
    }
}

TEST(LanguageTable, LoadingMergesIntoTheTextsOfThePreviousLanguage) {
    const QString dir = NewTempDir();
    writeFile(dir + "/Full.lng",
              "\xEF\xBB\xBF// full\r\n3=Collection\r\n4=Search\r\n5=Dublicates\r\n");
    // Just the first line is usable: 4 is replaced, while "5 =Doppelt" is refused for the space
    // before the equals sign and 5 keeps its old text. Bad lines don't make the load fail.
    writeFile(dir + "/Part.lng", "4=Suche\nbroken line\n5 =Doppelt\n");
    TLanguageTable t;
    ASSERT_TRUE(t.LoadFile(dir + "/Full.lng"));
    EXPECT_EQ(t.Text(3), "Collection"); // BOM and CR LF do not leak into texts
    EXPECT_EQ(t.Text(5), "Dublicates");
    ASSERT_TRUE(t.LoadFile(dir + "/Part.lng"));
    EXPECT_EQ(t.Text(3), "Collection");
    EXPECT_EQ(t.Text(4), "Suche");
    EXPECT_EQ(t.Text(5), "Dublicates");
    // Numbers outside 0 to 1000 give an empty text instead of reading beyond the table.
    EXPECT_EQ(t.Text(-1), "");
    EXPECT_EQ(t.Text(1001), "");
}

TEST(LanguageTable, MissingFileLeavesTheTableAlone) {
    TLanguageTable t;
    t.SetText(3, "Collection");
    EXPECT_FALSE(t.LoadFile(NewTempDir() + "/Nowhere.lng"));
    EXPECT_EQ(t.Text(3), "Collection");
}

TEST(LanguageTable, ReadsEightBitFilesThatAreNotUtf8) {
    const QString dir = NewTempDir();
    // A lone FC byte isn't valid UTF-8 and has to be read as ü from an eight-bit code page. The
    // literal is split because b and e are hex digits and would otherwise join the \xFC escape.
    writeFile(dir + "/Old.lng", "3=Sammlung \xFC"
                                "ber\n");
    TLanguageTable t;
    ASSERT_TRUE(t.LoadFile(dir + "/Old.lng"));
    EXPECT_EQ(t.Text(3), QString::fromUtf8("Sammlung \xC3\xBC"
                                           "ber"));
}

TEST(LanguageMenu, ListsAtMostTwentyLanguagesWithoutHiddenFiles) {
    const QString dir = NewTempDir();
    // Writes Lang00 to Lang22, three more than the list may hold.
    for (int i = 0; i < 23; ++i)
        writeFile(dir + QStringLiteral("/Lang%1.lng").arg(i, 2, 10, QLatin1Char('0')), "3=x\n");
    writeFile(dir + "/.Hidden.lng", "3=x\n");
    writeFile(dir + "/Readme.txt", "");
    const QStringList names = AvailableLanguages(dir);
    EXPECT_EQ(names.size(), 20);
    EXPECT_FALSE(names.contains(".Hidden"));
    EXPECT_FALSE(names.contains(""));

    const QString two = NewTempDir();
    // The language name ends at the first dot, so the v2 part is dropped along with the extension.
    writeFile(two + "/Português.v2.lng", "3=x\n");
    EXPECT_EQ(AvailableLanguages(two), QStringList{QString::fromUtf8("Português")});
}

TEST(LanguageTexts, FiltersAndAcceleratorsConvert) {
    // Pairs of description and pattern divided by | become Qt's form divided by ;; with spaces
    // between patterns. The pattern is added in brackets only if the description doesn't already
    // show it so.
    EXPECT_EQ(DialogFilterFromLanguage("Corvalis database (*.qvr)|*.qvr"),
              "Corvalis database (*.qvr)");
    EXPECT_EQ(DialogFilterFromLanguage("*.qvr|*.qvr"), "*.qvr (*.qvr)");
    EXPECT_EQ(DialogFilterFromLanguage("CSV|*.csv|Pictures|*.jpg;*.png"),
              "CSV (*.csv);;Pictures (*.jpg *.png)");
    // A single & before a letter or digit is an access key mark and goes, while && becomes one &.
    // An & before a space or at the end is plain text and stays. In "&&&Save" the first two give &
    // and the third marks the S. Titles also lose closing dots, whether three full stops or one
    // ellipsis character.
    const struct {
        const char* caption;
        const char* stripped;
        const char* title;
    } cases[] = {
        {"&Rating", "Rating", "Rating"},
        {"Lyrics && pictures", "Lyrics & pictures", "Lyrics & pictures"},
        {"Zezo Vez Uzavir & Media Properties", "Zezo Vez Uzavir & Media Properties",
         "Zezo Vez Uzavir & Media Properties"},
        {"E&xit&", "Exit&", "Exit&"},
        {"Track &1", "Track 1", "Track 1"},
        {"&Export", "Export", "Export"},
        {"&New database...", "New database...", "New database"},
        {"Options\u2026", "Options\u2026", "Options"},
        {"&&&Save", "&Save", "&Save"},
    };
    for (const auto& c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        EXPECT_EQ(StripAccelerators(caption), QString::fromUtf8(c.stripped)) << c.caption;
        EXPECT_EQ(WindowTitleText(caption), QString::fromUtf8(c.title)) << c.caption;
    }
}

// Every language text the program shows must exist in English: the numbers of the relabelling
// table and every LangText(n) in the sources.
TEST(EnglishLanguageFile, HasATextForEveryNumberTheProgramUses) {
    TLanguageTable english;
    ASSERT_TRUE(english.LoadFile(ProgramFolder() + "English.lng")) << qPrintable(ProgramFolder());

    std::set<int> used;
    for (const TRelabelEntry& e : RelabelTable())
        used.insert(e.text);
    // The numbers the code names in config/language.h, and any number still written out.
    const QRegularExpression call(
        QStringLiteral(R"(\bLangText\(\s*(\d+)\s*\)|\blt[A-Z]\w*\s*=\s*(\d+))"));
    // Searches every .cpp and .h file below the source folder fixed at compile time. The pattern
    // finds literal calls of LangText and constants whose names begin with lt and a capital.
    QDirIterator it(QStringLiteral(CORVALIS_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    int calls = 0;
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto m = call.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch hit = m.next();
            // The two alternatives of the pattern have a group each, so the empty one tells which
            // of them matched.
            used.insert((hit.captured(1).isEmpty() ? hit.captured(2) : hit.captured(1)).toInt());
            ++calls;
        }
    }
    // With a wrong folder or a pattern that no longer fits, nothing would be found in the sources
    // and their numbers would go unchecked. This makes that a failure.
    EXPECT_GT(calls, 0);
    for (int n : used)
        EXPECT_FALSE(english.Text(n).isEmpty()) << "language text " << n << " has no English text";
}
