#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <variant>

// A value for one '?' of a statement. Whole numbers go in as integers and texts as text, so the
// engine compares and stores them as it did the literals they stand for.
using TSqlValue = std::variant<qint64, double, QString>;

// A failure as a user reads it: the engine's short text, then its own reason when that says more
// ("SQL logic error: no such table: x").
inline QString EngineErrorText(const QString& message, const QString& detail) {
    if (detail.isEmpty() || detail == message)
        return message;
    return message.isEmpty() ? detail : message + QStringLiteral(": ") + detail;
}

// A statement as lines of program text and the values of its '?' marks, in the order the marks
// appear (across every statement of the text). Values never become statement text.
struct TSqlStatement {
    QStringList Lines;
    QList<TSqlValue> Values;

    bool IsEmpty() const { return Lines.isEmpty(); }
    bool operator==(const TSqlStatement&) const = default;
    // Appends a line of program text without marks.
    TSqlStatement& operator<<(const QString& line) {
        Lines << line;
        return *this;
    }
    // Appends a line and the values of its marks.
    TSqlStatement& Add(const QString& line, std::initializer_list<TSqlValue> values) {
        Lines << line;
        for (const TSqlValue& v : values)
            Values << v;
        return *this;
    }
    TSqlStatement& Append(const TSqlStatement& other) {
        Lines << other.Lines;
        Values << other.Values;
        return *this;
    }
};
