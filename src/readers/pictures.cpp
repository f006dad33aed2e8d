/*
 * Turns picture files and ID3v2 APIC frames into AList items and back. LoadFile fills an item from
 * disk, taking its type from MimeForFile, which asks HasJfifMark about files named as GIF;
 * SaveToFile writes the item's bytes alone. ApicFrameV23 builds a complete frame, while
 * ParseApicBody expects the body without the 10-byte header. No state is kept between calls.
 */
#include "readers/pictures.h"

#include "platform/safefile.h"

#include "readers/bytes.h"

#include <QFile>
#include <QFileInfo>

namespace pictures {

bool HasJfifMark(QByteArrayView data) {
    return data.size() > 9 && data.sliced(6, 4) == QByteArrayView("JFIF");
}

QString MimeForFile(const QString& fileName, QByteArrayView data) {
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        return QStringLiteral("image/jpg");
    if (ext == QLatin1String("GIF"))
        return HasJfifMark(data) ? QStringLiteral("image/jpg") : QStringLiteral("image/gif");
    if (ext == QLatin1String("BMP"))
        return QStringLiteral("image/bmp");
    if (ext == QLatin1String("PNG"))
        return QStringLiteral("image/png");
    return QStringLiteral("application/octet-stream");
}

bool LoadFile(const QString& fileName, const QString& description, qint64 maxSize, AList* item,
              QString* error, bool* sizeTooBig) {
    if (sizeTooBig)
        *sizeTooBig = false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    if (f.size() > maxSize) {
        if (sizeTooBig)
            *sizeTooBig = true;
        *error = QStringLiteral("Picture file is too big");
        return false;
    }
    QByteArray data = f.read(maxSize + 1);
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    // The item is filled only after the checks above have passed, so a failed load leaves it as it
    // was. The type has to be worked out before the bytes are moved into the item.
    item->MIME = MimeForFile(fileName, data);
    item->Description = description;
    item->PictureType = kFrontCover;
    item->Data = std::move(data);
    return true;
}

int SaveToFile(const AList& item, const QString& fileName, QString* error) {
    if (const TResult r = WriteFileSafely(fileName, item.Data); !r) {
        *error = r.Message();
        return int(QFileDevice::WriteError);
    }
    return 0;
}

QByteArray ApicFrameV23(const AList& item) {
    // One character outside ASCII switches the whole description to 16-bit text; an empty
    // description stays plain and is just its terminator.
    bool latin = true;
    for (const QChar c : item.Description)
        latin = latin && c.unicode() < 0x80;
    QByteArray body;
    body.append(char(latin ? 0 : 1));
    body.append(item.MIME.toLatin1());
    body.append('\0');
    body.append(char(item.PictureType));
    if (latin) {
        body.append(item.Description.toLatin1());
        body.append('\0');
    } else {
        body.append("\xFF\xFE", 2);
        for (const QChar c : item.Description) {
            body.append(char(c.unicode() & 0xFF));
            body.append(char(c.unicode() >> 8));
        }
        body.append("\0\0", 2);
    }
    body.append(item.Data);
    QByteArray frame("APIC\0\0\0\0\0\0", 10);
    // The size leaves out the 10 header bytes and is a plain big-endian number, as version 2.3 has
    // it. With image/png, the description "Cover" and 100 data bytes the body is 1 + 9 + 1 + 1 + 6
    // + 100 = 118 bytes.
    bytes::PutBE32(reinterpret_cast<uint8_t*>(frame.data()) + 4, uint32_t(body.size()));
    return frame + body;
}

bool ParseApicBody(QByteArrayView body, const TCodePage& codePage, AList* item) {
    if (body.size() < 4)
        return false;
    const uint8_t encoding = uint8_t(body[0]);
    const qsizetype mimeEnd = body.indexOf('\0', 1);
    if (mimeEnd < 0 || mimeEnd + 1 >= body.size())
        return false;
    // MIME and picture type are stored before the end of the description is found, so a false
    // return can leave the item partly filled.
    item->MIME = QString::fromLatin1(body.sliced(1, mimeEnd - 1));
    item->PictureType = uint8_t(body[mimeEnd + 1]);
    const qsizetype descStart = mimeEnd + 2;
    const bool wide = encoding == 1 || encoding == 2;
    qsizetype descEnd = -1;
    if (wide) {
        // The terminator of 16-bit text is a zero pair on a character boundary.
        for (qsizetype i = descStart; i + 1 < body.size(); i += 2) {
            // Little-endian "A" with its terminator is 41 00 00 00: steps of two find the end at
            // offset 2, where a bytewise search would stop at 1 and split the letter.
            if (body[i] == '\0' && body[i + 1] == '\0') {
                descEnd = i;
                break;
            }
        }
    } else {
        descEnd = body.indexOf('\0', descStart);
    }
    if (descEnd < 0)
        return false;
    const QByteArrayView desc = body.sliced(descStart, descEnd - descStart);
    switch (encoding) {
    case 1:
        item->Description = text::DecodeUtf16(desc);
        break;
    case 2:
        item->Description = text::DecodeUtf16BE(desc);
        break;
    case 3:
        item->Description = text::DecodeUtf8(desc);
        break;
    default:
        item->Description = codePage.Decode(desc);
        break;
    }
    item->Data = body.sliced(descEnd + (wide ? 2 : 1)).toByteArray();
    return true;
}

} // namespace pictures
