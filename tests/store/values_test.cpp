/*
 * Checks the conversions between stored values and their texts: day numbers, floats, local and ISO
 * dates, and byte sizes. Most tests write a value and parse it back, or compare it with a table of
 * expected texts. Those that depend on the locale switch QLocale's process-wide default, which the
 * formatters and parsers follow, and put the saved one back at the end.
 */
#include "store/values.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

// Day 0 is midnight on 30 December 1899 and the fraction is the time of day: 1 January 1900 at
// 06:00 is two days and a quarter, 2.25.
TEST(Values, DayNumbers) {
    struct Case {
        QDateTime dt;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(6, 0)), 2.25},
        {QDateTime(QDate(2026, 12, 15), QTime(12, 0)), 46371.5},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeToDayNumber(c.dt), c.days);
        EXPECT_EQ(DayNumberToDateTime(c.days), c.dt);
    }
    // A number far beyond the range of dates must give an invalid QDateTime, not a wrapped one.
    EXPECT_FALSE(DayNumberToDateTime(1e300).isValid());
}

TEST(Values, DayNumbersAreWrittenWithTheUserSeparatorAndReadWithEither) {
    const QString text = FormatDayNumber(46371.5);
    const QChar sep = QLocale().decimalPoint().at(0);
    EXPECT_EQ(text, QStringLiteral("46371") + sep + QLatin1Char('5'));
    double v = 0;
    ASSERT_TRUE(ParseLocaleFloat(text, v));
    EXPECT_DOUBLE_EQ(v, 46371.5);
    ASSERT_TRUE(ParseLocaleFloat(u"46371.5", v));
    EXPECT_DOUBLE_EQ(v, 46371.5);
    EXPECT_FALSE(ParseLocaleFloat(u"12.5.5x", v));
    // No group separators: a large day number stays one number.
    EXPECT_EQ(FormatDayNumber(1234567.125).size(), 11);
}

TEST(Values, FloatsReadWithEitherSeparatorInEveryLocale) {
    // A lone comma is a decimal separator even in en_US, where it normally groups thousands:
    // "1,234" is 1.234, not 1234. A text with both separators is refused rather than guessed at.
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"46371.5", true, 46371.5},
        {"46371,5", true, 46371.5},
        {"-3,25", true, -3.25},
        {" 7 ", true, 7},
        {"0", true, 0},
        {"1,234", true, 1.234},
        {"1e3", true, 1000},
        {"12.5.5x", false, 0},
        {"1.234,5", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
    };
    const QLocale saved;
    for (const char* locale : {"en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        for (const auto& c : cases) {
            double v = -1;
            EXPECT_EQ(ParseLocaleFloat(QString::fromLatin1(c.text), v), c.ok)
                << locale << " " << c.text;
            if (c.ok) {
                EXPECT_DOUBLE_EQ(v, c.value) << locale << " " << c.text;
            }
        }
        // Day numbers as written read back bit for bit, as the locale itself reads them.
        QLocale loc;
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        // Thirty values, from a third up to about 2.5 million, most with long fractions.
        for (double d = 1.0 / 3; d < 3.0e6; d = d * 1.7 + 0.123456789) {
            double v = 0;
            ASSERT_TRUE(ParseLocaleFloat(FormatDayNumber(d), v));
            // Compared with the locale's own reading of the text, not with d, so digits dropped by
            // formatting don't count as a parsing error. EXPECT_EQ allows no rounding difference
            // at all.
            EXPECT_EQ(v, loc.toDouble(FormatDayNumber(d))) << FormatDayNumber(d).toStdString();
        }
    }
    QLocale::setDefault(saved);
}

TEST(Values, LocalDateTimeRoundTripsToTheSecond) {
    // The values expose mix-ups: 21:05:09 would come back as 09:05:09 if the half of the day were
    // lost, and 4 March as 3 April if day and month were swapped.
    const QDateTime dt(QDate(2026, 3, 4), QTime(21, 5, 9));
    const QString text = FormatLocalDateTime(dt);
    QDateTime back;
    ASSERT_TRUE(ParseLocalDateTime(text, back)) << text.toStdString();
    EXPECT_EQ(back, dt);
    EXPECT_FALSE(ParseLocalDateTime(u"not a date", back));
}

TEST(Values, IsoDatesAreOneTextInDateOrder) {
    // Midnight is written as the date alone. Milliseconds are cut off, not rounded: 0.4 s past
    // midnight still counts as midnight, and 9.999 s stays 09. The year is padded to four digits,
    // and an invalid date gives an empty text.
    const struct {
        QDateTime dt;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2023, 3, 7), QTime(0, 0)), "2023-03-07"},
        {QDateTime(QDate(2023, 3, 7), QTime(0, 0, 0, 400)), "2023-03-07"},
        {QDateTime(QDate(2023, 3, 7), QTime(0, 0, 1)), "2023-03-07 00:00:01"},
        {QDateTime(QDate(2023, 10, 5), QTime(22, 5, 9, 999)), "2023-10-05 22:05:09"},
        {QDateTime(QDate(999, 12, 31), QTime(23, 0)), "0999-12-31 23:00:00"},
        {QDateTime(), ""},
    };
    QStringList texts;
    for (const auto& c : cases) {
        EXPECT_EQ(IsoDateTimeText(c.dt), QLatin1String(c.text));
        if (c.dt.isValid())
            texts << IsoDateTimeText(c.dt);
    }
    // Plain text order must equal date order. Padding puts 0999 before 2023, and a bare date,
    // being a prefix of the same day's later texts, sorts ahead of them.
    QStringList sorted = texts;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{"0999-12-31 23:00:00", "2023-03-07", "2023-03-07",
                                   "2023-03-07 00:00:01", "2023-10-05 22:05:09"}));
}

// Catalogues travel between machines and users: what one locale writes, every other reads back.
TEST(Values, LocaleTextsRoundTripBetweenLocales) {
    // The list mixes decimal commas and points with locales that have their own digits, such as
    // fa_IR, or their own minus sign, such as sv_SE.
    const char* const locales[] = {"C",     "en_US", "de_DE", "tr_TR", "ru_RU", "sv_SE",
                                   "ar_EG", "fa_IR", "ur_PK", "hi_IN", "bn_BD"};
    // The forms older builds wrote dates in (the short date and long time of their locale).
    const QSet<QString> dateWriters = {"C", "en_US", "de_DE", "tr_TR", "ru_RU"};
    // No value has more than 15 significant digits, so the 15-digit texts can be compared exactly
    // after reading. 1e-05 brings in the exponent form.
    const double days[] = {46371.5, 0, 1234567.125, -1.25, 45123.0416666667, 1e-05};
    const QDateTime dates[] = {QDateTime(QDate(2023, 3, 7), QTime(0, 0)),
                               QDateTime(QDate(2023, 10, 5), QTime(22, 5, 9))};
    const QLocale saved;
    for (const char* writer : locales) {
        QLocale::setDefault(QLocale(QLatin1String(writer)));
        QLocale older; // how builds before ASCII digits wrote day numbers
        older.setNumberOptions(QLocale::OmitGroupSeparator);
        struct Written {
            QString now, older;
        };
        QList<Written> numbers;
        for (double d : days) {
            // Both texts are made while the writer's locale is the default; the reader loop below
            // changes it.
            numbers.append({FormatDayNumber(d), older.toString(d, 'g', 15)});
            const QString& text = numbers.last().now;
            // ASCII whatever the locale; the separator is the user's comma or a full stop.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?[0-9]+([.,][0-9]+)?(e[-+][0-9]+)?$"))
                            .match(text)
                            .hasMatch())
                << writer << " " << text.toStdString();
            // "0" and "1e-05" have no separator to check.
            if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('.'))) {
                EXPECT_EQ(text.contains(QLatin1Char(',')), QLocale().decimalPoint() == ",")
                    << writer;
            }
        }
        QStringList isoDates, localDates;
        for (const QDateTime& dt : dates) {
            isoDates << IsoDateTimeText(dt);
            localDates << FormatLocalDateTime(dt);
        }
        // Every locale reads every writer's texts, its own included: 121 pairs.
        for (const char* reader : locales) {
            SCOPED_TRACE(std::string(writer) + " -> " + reader);
            QLocale::setDefault(QLocale(QLatin1String(reader)));
            for (qsizetype i = 0; i < numbers.size(); ++i) {
                for (const QString& text : {numbers.at(i).now, numbers.at(i).older}) {
                    // -7 is not among the values, so a parser that reports success without storing
                    // a result is caught.
                    double v = -7;
                    EXPECT_TRUE(ParseLocaleFloat(text, v)) << text.toStdString();
                    EXPECT_EQ(v, days[i]) << text.toStdString();
                }
            }
            for (qsizetype i = 0; i < isoDates.size(); ++i) {
                QDateTime back;
                EXPECT_TRUE(ParseDateTimeText(isoDates.at(i), back));
                EXPECT_EQ(back, dates[i]);
                // ISO texts must pass for all pairs, local ones only where both locales are in
                // dateWriters: 25 of the 121.
                if (!dateWriters.contains(QLatin1String(writer)) ||
                    !dateWriters.contains(QLatin1String(reader)))
                    continue;
                // Cleared so that the date just read from the ISO text can't stand in for a failed
                // local parse.
                back = QDateTime();
                EXPECT_TRUE(ParseDateTimeText(localDates.at(i), back))
                    << localDates.at(i).toStdString();
                EXPECT_EQ(back, dates[i]) << localDates.at(i).toStdString();
            }
        }
    }
    QLocale::setDefault(saved);
}

// Kilobytes are cut to whole numbers (1536 is 1.5 but gives 1), while Mb and Gb are rounded to
// tenths and lose a zero tenth: 3565158 is just under 3.4 Mb and still gives 3.4. Gb is the
// largest unit. Multiplying the last size by ten before dividing would overflow 64 bits.
TEST(Values, SizeTexts) {
    struct Case {
        qint64 bytes;
        const char* text; // with "." for the user's decimal separator
    } sizes[] = {
        {0, "0"},
        {1023, "1023"},
        {1536, "1 Kb"},
        {1048575, "1023 Kb"},
        {1048576, "1 Mb"},
        {3565158, "3.4 Mb"},
        {1048576 + 262144, "1.2 Mb"}, // 12.5 tenths: the tie goes to the even 12
        {1610612736, "1.5 Gb"},
        {qint64(1) << 40, "1024 Gb"},
        {5000000000000000000, "4656612873.1 Gb"}, // the full 64-bit range, no overflow
    };
    const QLocale saved;
    for (const char* locale : {"en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QLatin1String(locale)));
        const QString sep = QLocale().decimalPoint();
        for (const Case& c : sizes)
            EXPECT_EQ(SizeText(c.bytes), QString::fromLatin1(c.text).replace('.', sep))
                << locale << " " << c.bytes;
    }
    QLocale::setDefault(saved);
}
