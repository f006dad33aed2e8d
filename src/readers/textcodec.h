#pragma once

// Text conversions of the tag readers. Everything inside the program is QString; 8-bit tag
// texts (ID3v1, Lyrics3, ID3v2 encoding 0, old APE tags ...) are decoded with the legacy code
// page the user chose (setting LegacyCodePage, default Windows-1252). Readers receive the code
// page as a TCodePage value; none of them reads the setting itself.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>

class TCodePage {
public:
    // Windows-1252.
    TCodePage();
    // "Windows-1251", "windows-1251", "cp1251", "1251", "ISO-8859-1", "UTF-8", or any name the
    // system converters know. Unknown names give Windows-1252 with IsValid() false.
    explicit TCodePage(const QString& name);

    static TCodePage Default() { return TCodePage(); }

    bool IsValid() const { return valid_; }
    QString Name() const { return name_; }

    QString Decode(QByteArrayView bytes) const;
    // Characters the page lacks become '?'.
    QByteArray Encode(QStringView text) const;
    // True when Encode would give the text back unchanged through Decode.
    bool CanEncode(QStringView text) const;

private:
    enum class Kind { Table, Latin1, Utf8, System };
    struct SystemCodec;

    Kind kind_ = Kind::Table;
    const char16_t* upper_ = nullptr; // Table: characters of bytes 0x80..0xFF
    std::shared_ptr<SystemCodec> system_;
    QString name_;
    bool valid_ = true;
};

// The LegacyCodePage setting of the program's settings file ("Windows-1252" when unset).
QString LegacyCodePageName();
TCodePage LegacyCodePage();

namespace text {

// Strict UTF-8: decoding stops at the first byte that breaks a sequence (or at a sequence cut
// off by the end) and the rest is dropped. Four-byte sequences are decoded as well.
QString DecodeUtf8(QByteArrayView bytes);
QByteArray EncodeUtf8(QStringView text);

// UTF-16 with an optional byte-order mark; without one, littleEndian decides. An odd trailing
// byte is dropped.
QString DecodeUtf16(QByteArrayView bytes, bool littleEndian = true);
QString DecodeUtf16BE(QByteArrayView bytes);

// Removes trailing blanks and zero bytes (fixed-width 8-bit fields).
QByteArrayView TrimFixedField(QByteArrayView field);

} // namespace text

// A path or name for showing: bytes of a name that was not UTF-8 decoded with the code page
// (the one of the readers' setting when none is given).
QString ReadableFileName(const QString& path, const TCodePage& codePage);
// ReadableFileName(path) without a page (platform/filenames.h) uses this one from now on.
void SetFileNameCodePage(const TCodePage& codePage);
