#pragma once

// Attached pictures of the tag components that carry them (ID3v2 APIC frames, the ASF picture
// attributes, MP4 cover atoms): the picture item, loading and extracting picture files, and
// the ID3v2.3 APIC frame that the ID3v2 and WMA writers share.

#include "readers/textcodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

// One picture, owned by its component's picture list.
struct AList {
    QString MIME;
    QString Description;
    uint8_t PictureType = 3;
    QByteArray Data;

    qint64 DataSize() const { return Data.size(); }
};

namespace pictures {

constexpr uint8_t kFrontCover = 3;

// True when bytes 6..9 are "JFIF" (a JPEG whatever its name says).
bool HasJfifMark(QByteArrayView data);

// MIME type of a picture file by its extension, upper-cased: ".JPG"/".JPEG" image/jpg, ".GIF"
// image/gif (image/jpg when the data carries the JFIF mark), ".BMP" image/bmp, ".PNG"
// image/png, anything else application/octet-stream.
QString MimeForFile(const QString& fileName, QByteArrayView data);

// Loads a picture file as a front cover with the given description. Files larger than maxSize
// bytes are not read (sizeTooBig set, when given); false with *error on any failure.
bool LoadFile(const QString& fileName, const QString& description, qint64 maxSize, AList* item,
              QString* error, bool* sizeTooBig = nullptr);

// Writes the picture data to a new file. Returns 0, or the failure's code (errno) with its
// message in *error.
int SaveToFile(const AList& item, const QString& fileName, QString* error);

// ID3v2.3 APIC frame (header and body): encoding 0 for a plain ASCII description, else encoding 1
// (UTF-16 with byte-order mark), so that every reader sees the same text whatever its code page.
QByteArray ApicFrameV23(const AList& item);

// APIC frame body of any text encoding: MIME type, picture type, description (its terminator
// depends on the encoding) and the data. False when the body is too short to hold them.
bool ParseApicBody(QByteArrayView body, const TCodePage& codePage, AList* item);

} // namespace pictures
