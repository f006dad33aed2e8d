/*
 * These tests pin down how cover pictures move between files on disk, the AList record and ID3v2.3
 * APIC frames. A record is built into a frame and parsed back, hand-made bodies probe the parser
 * alone, and real files go through loading and then saving. A small JFIF header stands in for a
 * JPEG wherever content matters more than a file name.
 */
#include "readers/pictures.h"

#include "readers/bytes.h"

#include "testenv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The path comes back even when the file could not be opened, so a failed write surfaces only in
// the caller's own checks.
QString WriteTemp(const QString& name, const QByteArray& data) {
    const QString path = NewTempDir() + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
    return path;
}

// The explicit length is needed because the array holds a zero byte at index 4, where a length
// taken from the C string would stop.
const QByteArray kJfif("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01", 12);

} // namespace

TEST(Pictures, MimeByExtension) {
    const struct {
        const char* name;
        QByteArray data;
        const char* mime;
    } cases[] = {
        {"a.jpg", "x", "image/jpg"},
        {"a.JPEG", "x", "image/jpg"},
        {"a.gif", "GIF89a....", "image/gif"},
        {"a.Gif", kJfif, "image/jpg"},
        {"a.bmp", "BM", "image/bmp"},
        {"a.PNG", "x", "image/png"},
        {"a.webp", kJfif, "application/octet-stream"},
        {"noext", "x", "application/octet-stream"},
    };
    // JPEG content overrules the .Gif ending, yet the same bytes under .webp stay
    // application/octet-stream.
    for (const auto& c : cases)
        EXPECT_EQ(pictures::MimeForFile(QString::fromLatin1(c.name), c.data), QLatin1String(c.mime))
            << c.name;
}

TEST(Pictures, ApicRoundTripInBothEncodings) {
    const TCodePage cp;
    const struct {
        QString desc;
        int encoding; // Latin-1 only for plain ASCII: readers with another code page see the same
                      // text
    } cases[] = {{QStringLiteral("Front"), 0},
                 {QStringLiteral("Front \u00e9"), 1},
                 {QStringLiteral("\u041e\u0431\u043b\u043e\u0436\u043a\u0430"), 1},
                 {QString(), 0}};
    for (const auto& c : cases) {
        AList in;
        in.MIME = QStringLiteral("image/png");
        in.Description = c.desc;
        in.PictureType = 4;
        in.Data = QByteArray("\x00\x01\x00\x89PNG", 7); // leading zeros must stay data
        const QByteArray frame = pictures::ApicFrameV23(in);
        ASSERT_EQ(frame.left(4), QByteArray("APIC"));
        // The size field leaves out the 10-byte frame header; the body after it opens with the
        // encoding byte.
        EXPECT_EQ(qsizetype(bytes::BE32(bytes::U8(frame) + 4)), frame.size() - 10);
        EXPECT_EQ(uint8_t(frame[10]), c.encoding) << c.desc.toStdString();
        AList out;
        ASSERT_TRUE(pictures::ParseApicBody(QByteArrayView(frame).sliced(10), cp, &out));
        EXPECT_EQ(out.MIME, in.MIME);
        EXPECT_EQ(out.Description, in.Description);
        EXPECT_EQ(out.PictureType, 4);
        EXPECT_EQ(out.Data, in.Data);
    }
}

TEST(Pictures, ParsesEveryTextEncodingAndRefusesShortBodies) {
    AList p;
    // UTF-16BE description whose characters hold zero bytes, then data.
    const QByteArray be("\x02image/jpeg\x00\x03\x00"
                        "F\x00r\x00\x00\xFF\xD8",
                        21);
    // The description is 00 46, 00 72, then the terminator 00 00. A search for a single zero byte
    // would end it before the "F", so the terminator must be sought in whole two-byte units.
    ASSERT_TRUE(pictures::ParseApicBody(be, TCodePage(), &p));
    EXPECT_EQ(p.Description, QStringLiteral("Fr"));
    EXPECT_EQ(p.Data, QByteArray("\xFF\xD8"));
    const QByteArray utf8("\x03image/png\x00\x03\xC3\xA9\x00\x89P", 17);
    ASSERT_TRUE(pictures::ParseApicBody(utf8, TCodePage(), &p));
    EXPECT_EQ(p.Description, QStringLiteral("\u00e9"));
    EXPECT_EQ(p.Data, QByteArray("\x89P"));
    // The first two bodies end inside the MIME text. The third has a UTF-16 unit 41 00 but no 00
    // 00 pair to close its description.
    for (const QByteArray& bad : {QByteArray("\x00im", 3), QByteArray("\x00image/png", 10),
                                  QByteArray("\x01image/png\x00\x03\x41\x00", 14)})
        EXPECT_FALSE(pictures::ParseApicBody(bad, TCodePage(), &p)) << bad.toHex().constData();
}

TEST(Pictures, LoadAndSaveFiles) {
    const QString jpg = WriteTemp(QStringLiteral("c.jpg"), kJfif);
    AList p;
    QString error;
    // Starting from true shows that a successful load clears the flag.
    bool tooBig = true;
    ASSERT_TRUE(pictures::LoadFile(jpg, QStringLiteral("d"), 100, &p, &error, &tooBig));
    EXPECT_FALSE(tooBig);
    EXPECT_EQ(p.MIME, QStringLiteral("image/jpg"));
    EXPECT_EQ(p.PictureType, pictures::kFrontCover);
    EXPECT_EQ(p.Data, kJfif);
    // The limit is 11 bytes for a 12-byte file.
    EXPECT_FALSE(pictures::LoadFile(jpg, {}, kJfif.size() - 1, &p, &error, &tooBig));
    EXPECT_TRUE(tooBig);
    EXPECT_FALSE(
        pictures::LoadFile(jpg + QStringLiteral(".missing"), {}, 100, &p, &error, &tooBig));
    EXPECT_FALSE(tooBig);

    const QString out = NewTempDir() + QStringLiteral("/out.jpg");
    // The record still holds the picture from the first load, since the two failed loads left its
    // data alone.
    EXPECT_EQ(pictures::SaveToFile(p, out, &error), 0);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kJfif);
    EXPECT_NE(pictures::SaveToFile(p, NewTempDir() + QStringLiteral("/no/such/dir.jpg"), &error),
              0);
    EXPECT_FALSE(error.isEmpty());
}
