#pragma once

#include <QDateTime>
#include <QString>
#include <string_view>

// Value formats of the catalogue.

// Day numbers: days since 30 December 1899, the time of day as the fraction.
double DateTimeToDayNumber(const QDateTime& dt);
QDateTime DayNumberToDateTime(double days);
// General notation, up to 15 significant digits, with the user's decimal separator when that is a
// comma; digits and signs are ASCII in every locale.
QString FormatDayNumber(double days);
// A whole number as stored: blanks and tabs around it and a leading '+' allowed. False for
// any other text (the empty one included) and for numbers past 64 bits.
bool ParseWholeNumber(std::string_view text, qint64& value);
// Parses with the user's decimal separator, retrying once with the first full stop made a comma;
// also reads the native digits and signs that older builds wrote in some locales.
bool ParseLocaleFloat(QStringView text, double& value);

// A size as the lists show it: bytes below 1 Kb, whole Kb below 1 Mb, else tenths of a Mb or Gb
// (rounded to the nearest, ties to the even one) with the user's decimal separator.
QString SizeText(qint64 bytes);

// history.date_w: ISO 8601, yyyy-MM-dd with " HH:mm:ss" unless the time is midnight. The same
// text in every locale, and its text order is date order.
QString IsoDateTimeText(const QDateTime& dt);
// Any date text the catalogue may hold: the ISO form first, then the local text forms.
bool ParseDateTimeText(QStringView text, QDateTime& value);

// Local text form: the user's short date (four-digit year) and long time format.
QString FormatLocalDateTime(const QDateTime& dt);
// Reads local date-time text as older builds and other programs wrote it: the user's locale
// first, so that it decides between "3/7/23" and "7/3/23", then the system's, C, en_US and
// de_DE. Four-digit years before two-digit ones, which fall in 1950-2049.
bool ParseLocalDateTime(QStringView text, QDateTime& value);
// A date-time as the lists show it: the short date, with the short time unless midnight.
QString ShortDateTimeText(const QDateTime& dt);
