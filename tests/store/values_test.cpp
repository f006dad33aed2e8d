#include "store/values.h"

#include <QLocale>
#include <gtest/gtest.h>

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
        for (double d = 1.0 / 3; d < 3.0e6; d = d * 1.7 + 0.123456789) {
            double v = 0;
            ASSERT_TRUE(ParseLocaleFloat(FormatDayNumber(d), v));
            EXPECT_EQ(v, loc.toDouble(FormatDayNumber(d))) << FormatDayNumber(d).toStdString();
        }
    }
    QLocale::setDefault(saved);
}

TEST(Values, LocalDateTimeRoundTripsToTheSecond) {
    const QDateTime dt(QDate(2026, 3, 4), QTime(21, 5, 9));
    const QString text = FormatLocalDateTime(dt);
    QDateTime back;
    ASSERT_TRUE(ParseLocalDateTime(text, back)) << text.toStdString();
    EXPECT_EQ(back, dt);
    EXPECT_FALSE(ParseLocalDateTime(u"not a date", back));
}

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
