/*
 * Converts between bytes in a named code page and QString, and decodes the UTF-8, UTF-16 and
 * fixed-width fields found in tags. A TCodePage settles its kind once, in the constructor, and
 * Decode and Encode then branch on that kind. An unknown name falls back to Windows-1252 and is
 * marked not valid, so decoding still works. The last functions apply a code page to file names.
 */
#include "readers/textcodec.h"

#include "platform/filenames.h"

#include "platform/settings.h"
#include "readers/codepages_data.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

// Holds only the converter's name; Decode and Encode build a new converter from it for each call,
// so no state passes from one text to the next.
struct TCodePage::SystemCodec {
    QByteArray name;
};

// Also the fallback for unknown names, so Windows-1252 must stay resolvable by the constructor
// below; otherwise the two would call each other without end.
TCodePage::TCodePage() : TCodePage(QStringLiteral("Windows-1252")) {}

TCodePage::TCodePage(const QString& name) {
    const QString n = name.trimmed().toLower();
    // Accepts "1251", "cp1251", "ms-1251" and "windows-1251" alike. A number missing from the
    // built-in table falls through to the checks below.
    static const QRegularExpression windowsPage(
        QStringLiteral("^(?:windows-?|cp|ms-?)?(\\d{3,4})$"));
    const QRegularExpressionMatch m = windowsPage.match(n);
    if (m.hasMatch()) {
        const int number = m.captured(1).toInt();
        for (int i = 0; i < codepages::kPageCount; ++i) {
            if (codepages::kPages[i].number == number) {
                kind_ = Kind::Table;
                upper_ = codepages::kPages[i].upperHalf;
                name_ = QStringLiteral("Windows-%1").arg(number);
                return;
            }
        }
    }
    if (n == QLatin1String("iso-8859-1") || n == QLatin1String("latin1") ||
        n == QLatin1String("latin-1")) {
        kind_ = Kind::Latin1;
        name_ = QStringLiteral("ISO-8859-1");
        return;
    }
    if (n == QLatin1String("utf-8") || n == QLatin1String("utf8")) {
        kind_ = Kind::Utf8;
        name_ = QStringLiteral("UTF-8");
        return;
    }
    // Other pages (ISO-8859-x, KOI8-R, CP866, the East Asian multi-byte pages) through the
    // system converters, when they know the name.
    const QByteArray sysName = name.trimmed().toLatin1();
    // Both directions must be available, since a page that can be read but not written would fail
    // later in Encode.
    if (!sysName.isEmpty() && QStringDecoder(sysName.constData()).isValid() &&
        QStringEncoder(sysName.constData()).isValid()) {
        kind_ = Kind::System;
        system_ = std::make_shared<SystemCodec>(SystemCodec{sysName});
        name_ = name.trimmed();
        return;
    }
    *this = TCodePage();
    // Set after the assignment, which replaces the whole object and would overwrite the flag.
    valid_ = false;
}

QString TCodePage::Decode(QByteArrayView bytes) const {
    switch (kind_) {
    case Kind::Table: {
        QString out(bytes.size(), Qt::Uninitialized);
        QChar* d = out.data();
        for (char c : bytes) {
            // The cast avoids negative values where char is signed. Bytes below 0x80 are ASCII;
            // the others index the upper half, so 0xE9 reads entry 0x69.
            const uint8_t b = uint8_t(c);
            *d++ = b < 0x80 ? QChar(b) : QChar(upper_[b - 0x80]);
        }
        return out;
    }
    case Kind::Latin1:
        return QString::fromLatin1(bytes);
    case Kind::Utf8:
        return QString::fromUtf8(bytes);
    case Kind::System: {
        QStringDecoder dec(system_->name.constData());
        return dec.decode(bytes);
    }
    }
    return {};
}

QByteArray TCodePage::Encode(QStringView text) const {
    switch (kind_) {
    case Kind::Table: {
        QByteArray out;
        out.reserve(text.size());
        for (QChar ch : text) {
            const char16_t u = ch.unicode();
            if (u < 0x80) {
                out.append(char(u));
                continue;
            }
            // A character without an entry in the upper half becomes a question mark. The loop
            // sees UTF-16 units, so one outside the basic plane yields two.
            char b = '?';
            for (int i = 0; i < 128; ++i) {
                if (upper_[i] == u) {
                    b = char(0x80 + i);
                    break;
                }
            }
            out.append(b);
        }
        return out;
    }
    case Kind::Latin1: {
        QByteArray out;
        out.reserve(text.size());
        for (QChar ch : text)
            out.append(ch.unicode() < 0x100 ? char(ch.unicode()) : '?');
        return out;
    }
    case Kind::Utf8:
        return text.toUtf8();
    case Kind::System: {
        QStringEncoder enc(system_->name.constData());
        return enc.encode(text);
    }
    }
    return {};
}

bool TCodePage::CanEncode(QStringView text) const {
    bool ascii = true;
    for (QChar ch : text) {
        if (ch.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Checked by round trip: a replaced character comes back as "?" and no longer equals the text.
    // Pure ASCII skips the conversion.
    return ascii || Decode(Encode(text)) == text;
}

QString LegacyCodePageName() {
    TSettingsKey key;
    const QString name =
        key.ReadString(QStringLiteral("LegacyCodePage"), QStringLiteral("Windows-1252"));
    // Covers a setting that exists but is blank; the default passed to ReadString does not cover
    // that case.
    return name.trimmed().isEmpty() ? QStringLiteral("Windows-1252") : name;
}

TCodePage LegacyCodePage() {
    return TCodePage(LegacyCodePageName());
}

namespace text {

// Stops at the first malformed or cut-off sequence and returns the text decoded so far. Example:
// C3 A9 has one extra byte, so 0x03 << 6 | 0x29 gives 0xE9.
QString DecodeUtf8(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            out.append(QChar(b));
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            cp = b & 0x07;
        } else
            break;
        // i + extra is the index of the sequence's last byte, so this stops before reading past
        // the end.
        if (i + extra >= n)
            break;
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        if (!ok || cp > 0x10FFFF)
            break;
        // Code points from 0x10000 up do not fit one QChar and need a surrogate pair, which
        // fromUcs4 creates.
        if (cp >= 0x10000) {
            const char32_t c[1] = {cp};
            out.append(QString::fromUcs4(c, 1));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += extra + 1;
    }
    return out;
}

QByteArray EncodeUtf8(QStringView text) {
    return text.toUtf8();
}

// A byte order mark overrides littleEndian and is removed: FF FE 41 00 gives "A" whatever the
// caller passed.
QString DecodeUtf16(QByteArrayView bytes, bool littleEndian) {
    if (bytes.size() >= 2) {
        const uint8_t a = uint8_t(bytes[0]), b = uint8_t(bytes[1]);
        if (a == 0xFF && b == 0xFE) {
            littleEndian = true;
            bytes = bytes.sliced(2);
        } else if (a == 0xFE && b == 0xFF) {
            littleEndian = false;
            bytes = bytes.sliced(2);
        }
    }
    // An odd last byte is dropped by the division.
    const qsizetype count = bytes.size() / 2;
    QString out(count, Qt::Uninitialized);
    QChar* d = out.data();
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (qsizetype i = 0; i < count; ++i, p += 2)
        *d++ = QChar(char16_t(littleEndian ? (p[1] << 8 | p[0]) : (p[0] << 8 | p[1])));
    return out;
}

QString DecodeUtf16BE(QByteArrayView bytes) {
    return DecodeUtf16(bytes, false);
}

// Removes trailing spaces and zero bytes in any mixture and keeps leading ones. The result is a
// view into the caller's bytes, so it is usable only while they exist.
QByteArrayView TrimFixedField(QByteArrayView field) {
    qsizetype n = field.size();
    while (n > 0 && (field[n - 1] == ' ' || field[n - 1] == '\0'))
        --n;
    return field.first(n);
}

} // namespace text

QString ReadableFileName(const QString& path, const TCodePage& codePage) {
    return ReadableName(path, [&](QByteArrayView bytes) { return codePage.Decode(bytes); });
}

void SetFileNameCodePage(const TCodePage& codePage) {
    // The code page is captured by value, so the decoder does not depend on how long the caller's
    // object lives.
    SetFileNameDecoder([codePage](QByteArrayView bytes) { return codePage.Decode(bytes); });
}
