#pragma once

#include <QDateTime>
#include <QString>
#include <string_view>

// Value formats of the catalogue.

// Day numbers: days since 30 December 1899, the time of day as the fraction.
double DateTimeToDayNumber(const QDateTime& dt);
QDateTime DayNumberToDateTime(double days);
// General notation, up to 15 significant digits, the user's decimal separator.
QString FormatDayNumber(double days);
// A whole number as stored: blanks and tabs around it and a leading '+' allowed. False for
// any other text (the empty one included) and for numbers past 64 bits.
bool ParseWholeNumber(std::string_view text, qint64& value);
// Parses with the user's decimal separator, retrying once with the first full stop made a comma.
bool ParseLocaleFloat(QStringView text, double& value);

// A size as the lists show it: bytes below 1 Kb, whole Kb below 1 Mb, else tenths of a Mb or Gb
// (rounded to the nearest, ties to the even one) with the user's decimal separator.
QString SizeText(qint64 bytes);

// Local text form of history dates: the user's short date and long time format.
QString FormatLocalDateTime(const QDateTime& dt);
bool ParseLocalDateTime(QStringView text, QDateTime& value);
