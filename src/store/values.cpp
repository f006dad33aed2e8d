#include "store/values.h"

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
    return userLocale().toString(days, 'g', 15);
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
    if (dot < 0 && comma < 0)
        return false;
    QString retry = t;
    if (dot >= 0)
        retry[dot] = QLatin1Char(',');
    else
        retry[comma] = QLatin1Char('.');
    value = loc.toDouble(retry, &ok);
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

bool ParseLocalDateTime(QStringView text, QDateTime& value) {
    const QLocale loc;
    const QString t = text.trimmed().toString();
    if (t.isEmpty())
        return false;
    const QString shortDate = shortDateFormat(loc);
    const QString formats[] = {
        shortDate + QLatin1Char(' ') + longTimeFormat(loc),
        shortDate + QLatin1Char(' ') + loc.timeFormat(QLocale::ShortFormat),
        loc.dateTimeFormat(QLocale::ShortFormat),
    };
    for (const QString& f : formats) {
        const QDateTime dt = loc.toDateTime(t, f);
        if (dt.isValid()) {
            value = dt;
            return true;
        }
    }
    const QDate d = loc.toDate(t, shortDate);
    if (d.isValid()) {
        value = QDateTime(d, QTime(0, 0));
        return true;
    }
    return false;
}
