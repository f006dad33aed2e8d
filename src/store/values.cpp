#include "store/values.h"

#include <QCalendar>
#include <QList>
#include <QLocale>
#include <charconv>
#include <cmath>

namespace {
const QDate DayZero(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;

QLocale userLocale() {
    QLocale loc; // the user's locale unless a test set another default
    loc.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return loc;
}
} // namespace

double DateTimeToDayNumber(const QDateTime& dt) {
    const QDateTime local = dt.toLocalTime();
    const double days = double(DayZero.daysTo(local.date()));
    const double frac = double(local.time().msecsSinceStartOfDay()) / MsPerDay;
    // Before day zero the fraction still counts forward from midnight, with the sign of the day.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime DayNumberToDateTime(double days) {
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    const double whole = std::trunc(days);
    const double frac = std::fabs(days - whole);
    qint64 ms = qint64(std::llround(frac * MsPerDay));
    QDate date = DayZero.addDays(qint64(whole));
    if (ms >= qint64(MsPerDay)) {
        ms -= qint64(MsPerDay);
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

bool ParseWholeNumber(std::string_view v, qint64& value) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    if (v.size() > 1 && v.front() == '+' && v[1] != '-' && v[1] != '+')
        v.remove_prefix(1);
    if (v.empty())
        return false;
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    return ec == std::errc() && p == v.data() + v.size();
}

QString FormatDayNumber(double days) {
    // Locales with their own digits or minus sign would write text no other locale reads back.
    QString text = QString::number(days, 'g', 15);
    if (QLocale().decimalPoint() == QLatin1String(","))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString SizeText(qint64 bytes) {
    const QLocale loc = userLocale();
    auto tenths = [&loc](double v) { return loc.toString(std::nearbyint(v) * 0.1, 'g', 15); };
    if (bytes / (qint64(1) << 30) >= 1)
        return tenths(double(bytes) / 104857.6 / 1024) + QStringLiteral(" Gb");
    if (bytes / (qint64(1) << 20) >= 1)
        return tenths(double(bytes) / 104857.6) + QStringLiteral(" Mb");
    if (bytes / 1024 >= 1)
        return QString::number(bytes / 1024) + QStringLiteral(" Kb");
    return QString::number(bytes);
}

namespace {
// Digits with at most one '.' or ',' between digits: what catalogues hold nearly always. Read
// without building a locale, which costs more than the whole rest of a row.
bool parsePlainDecimal(QStringView t, double& value) {
    char buf[40];
    std::size_t n = 0;
    qsizetype i = 0;
    if (!t.isEmpty() && t[0] == QLatin1Char('-'))
        buf[n++] = '-', ++i;
    bool separator = false, digitBefore = false, digitAfter = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (n + 1 >= sizeof buf)
            return false;
        if (c >= u'0' && c <= u'9') {
            (separator ? digitAfter : digitBefore) = true;
            buf[n++] = char(c);
        } else if ((c == u'.' || c == u',') && !separator && digitBefore) {
            separator = true;
            buf[n++] = '.';
        } else {
            return false;
        }
    }
    if (!digitBefore || (separator && !digitAfter))
        return false;
    const auto [end, error] = std::from_chars(buf, buf + n, value);
    return error == std::errc() && end == buf + n;
}

// A number in the digits and signs of its locale (Arabic, Persian, Devanagari ...) in ASCII.
QString asciiNumber(QString t) {
    t.replace(QStringLiteral("\u0627\u0633"), QStringLiteral("e")); // Arabic exponent
    QString out;
    out.reserve(t.size());
    for (const QChar c : std::as_const(t)) {
        if (c.unicode() < 0x80)
            out += c;
        else if (c.digitValue() >= 0)
            out += QLatin1Char(char('0' + c.digitValue()));
        else if (c == QChar(0x066B)) // Arabic decimal separator
            out += QLatin1Char('.');
        else if (c == QChar(0x2212))
            out += QLatin1Char('-');
        else if (c.category() != QChar::Other_Format) // direction marks go
            out += c;
    }
    out.replace(QStringLiteral("\u00D710^"), QStringLiteral("e"));
    return out;
}
} // namespace

bool ParseLocaleFloat(QStringView text, double& value) {
    if (parsePlainDecimal(text.trimmed(), value))
        return true;
    const QLocale loc = userLocale();
    bool ok = false;
    const QString t = text.trimmed().toString();
    value = loc.toDouble(t, &ok);
    if (ok)
        return true;
    // Catalogues travel between machines with either separator: swap the first one and retry.
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    if (dot >= 0 || comma >= 0) {
        QString retry = t;
        if (dot >= 0)
            retry[dot] = QLatin1Char(',');
        else
            retry[comma] = QLatin1Char('.');
        value = loc.toDouble(retry, &ok);
        if (ok)
            return true;
    }
    // Read as C would, with either separator: exponents that another locale writes its own way
    // ("1×10^−05"), and the digits and signs older builds wrote in some locales.
    QString ascii = asciiNumber(t);
    if (const qsizetype at = ascii.indexOf(QLatin1Char(','));
        at >= 0 && !ascii.contains(QLatin1Char('.')))
        ascii[at] = QLatin1Char('.');
    value = QLocale::c().toDouble(ascii, &ok);
    if (!ok)
        value = 0;
    return ok;
}

namespace {
// The locale's short date, with a four-digit year so that no century is lost.
QString shortDateFormat(const QLocale& loc) {
    QString f = loc.dateFormat(QLocale::ShortFormat);
    if (!f.contains(QLatin1String("yyyy")))
        f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

// The locale's long time without a time-zone name.
QString longTimeFormat(const QLocale& loc) {
    QString f = loc.timeFormat(QLocale::LongFormat);
    f.remove(QLatin1Char('t'));
    return f.trimmed();
}
} // namespace

QString FormatLocalDateTime(const QDateTime& dt) {
    const QLocale loc;
    return loc.toString(dt, shortDateFormat(loc) + QLatin1Char(' ') + longTimeFormat(loc));
}

namespace {
// Blanks of any width as one plain blank: newer locale data puts a narrow no-break space before
// "AM" where older data and other programs put a plain one.
QString plainBlanks(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out += c;
        else if (!out.isEmpty() && !out.endsWith(QLatin1Char(' ')))
            out += QLatin1Char(' ');
    }
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

// A locale's format made lenient for reading: one or two digits for day, month and hour, the
// year as four or two digits, no time-zone name.
QString readingFormat(QStringView format, bool fourDigitYear) {
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == QLatin1Char('\'')) {
            const qsizetype close = format.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype end = close < 0 ? format.size() : close + 1;
            out += format.mid(i, end - i);
            i = end;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        i += run;
        if (c == QLatin1Char('y'))
            out += fourDigitYear ? QLatin1String("yyyy") : QLatin1String("yy");
        else if ((c == QLatin1Char('d') || c == QLatin1Char('M')) && run <= 2)
            out += c;
        else if (c == QLatin1Char('H') || c == QLatin1Char('h'))
            out += c;
        else if (c != QLatin1Char('t'))
            out += QString(run, c);
    }
    return plainBlanks(out);
}

// Two-digit years fall in 1950-2049: the texts are dates older builds wrote, so a fixed window
// gives every machine, in any year, the same reading. They are read in the Julian calendar,
// whose every fourth year is a leap year: "29.02.00", read as 1900 first, is 2000's leap day.
bool parseTwoDigitYear(const QLocale& loc, const QString& text, const QString& format,
                       QDateTime& value) {
    const QCalendar julian(QCalendar::System::Julian);
    const QDateTime dt = loc.toDateTime(text, format, julian);
    if (!dt.isValid())
        return false;
    const QCalendar::YearMonthDay parts = julian.partsFromDate(dt.date());
    const QDate date(parts.year < 1950 ? parts.year + 100 : parts.year, parts.month, parts.day);
    if (!date.isValid())
        return false;
    value = QDateTime(date, dt.time());
    return value.isValid();
}

bool parseInLocale(const QLocale& loc, const QString& text, QDateTime& value) {
    const QString date = loc.dateFormat(QLocale::ShortFormat);
    const QString times[] = {
        QLatin1Char(' ') + loc.timeFormat(QLocale::LongFormat),
        QLatin1Char(' ') + loc.timeFormat(QLocale::ShortFormat),
        QString(),
    };
    for (const bool fourDigitYear : {true, false}) {
        for (const QString& time : times) {
            const QString format = readingFormat(QString(date + time), fourDigitYear);
            if (fourDigitYear) {
                const QDateTime dt = loc.toDateTime(text, format);
                if (dt.isValid()) {
                    value = dt;
                    return true;
                }
            } else if (parseTwoDigitYear(loc, text, format, value)) {
                return true;
            }
        }
    }
    return false;
}
} // namespace

bool ParseLocalDateTime(QStringView text, QDateTime& value) {
    const QString t = plainBlanks(text);
    // A date has at least two numbers (the day and the year): anything less ("0", an empty
    // cell) is turned away before the many formats are tried.
    int numbers = 0;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (t.at(i).isDigit() && (i == 0 || !t.at(i - 1).isDigit()))
            ++numbers;
    if (numbers < 2)
        return false;
    QList<QLocale> locales = {QLocale(), QLocale::system(), QLocale::c(),
                              QLocale(QLocale::English, QLocale::UnitedStates),
                              QLocale(QLocale::German, QLocale::Germany)};
    for (qsizetype i = 0; i < locales.size(); ++i) {
        bool seen = false;
        for (qsizetype j = 0; j < i; ++j)
            seen = seen || locales.at(j).name() == locales.at(i).name();
        if (!seen && parseInLocale(locales.at(i), t, value))
            return true;
    }
    return false;
}

bool ParseDateTimeText(QStringView text, QDateTime& value) {
    const QString t = plainBlanks(text);
    if (t.size() >= 10 && t.at(4) == QLatin1Char('-')) {
        for (const QStringView format : {u"yyyy-MM-dd", u"yyyy-MM-dd HH:mm:ss",
                                         u"yyyy-MM-dd'T'HH:mm:ss", u"yyyy-MM-dd HH:mm"}) {
            const QDateTime dt = QDateTime::fromString(t, format);
            if (dt.isValid()) {
                value = dt;
                return true;
            }
        }
    }
    return ParseLocalDateTime(t, value);
}

QString IsoDateTimeText(const QDateTime& dt) {
    if (!dt.isValid())
        return QString();
    const QDateTime local = dt.toLocalTime();
    const QString day = local.date().toString(u"yyyy-MM-dd");
    const QTime time = local.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return day;
    return day + QLatin1Char(' ') + time.toString(u"HH:mm:ss");
}

QString ShortDateTimeText(const QDateTime& dt) {
    const QLocale loc;
    const QString day = loc.toString(dt.date(), QLocale::ShortFormat);
    const QTime time = dt.time();
    if (time.hour() == 0 && time.minute() == 0 && time.second() == 0)
        return day;
    return day + QLatin1Char(' ') + loc.toString(time, QLocale::ShortFormat);
}
