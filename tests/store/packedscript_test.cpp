/*
 * Checks the packing of scripts in both directions, in memory through UnpackScriptData and from a
 * file through UnpackScript. Texts must survive the round trip, bytes laid out by hand must decode
 * to known texts, and damaged input must be refused.
 */
#include "store/packedscript.h"
#include "storetest.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// The file is closed when f goes out of scope, so its content is on disk before the caller opens
// the path.
QString writeFile(const QByteArray& bytes) {
    const QString path = NewTempDir() + QStringLiteral("/script.par");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}
} // namespace

TEST(PackedScript, RoundTripsTexts) {
    QByteArray binary;
    // Uses every byte value, zero included.
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    const QByteArray texts[] = {
        QByteArray("create table t (a);\ninsert into t values ('x');"),
        QByteArray("ab"),
        binary.repeated(3),
        QByteArray(100000, 'a') + "b",
    };
    for (const QByteArray& text : texts) {
        const QByteArray packed = PackScript(text);
        QByteArray back;
        ASSERT_TRUE(UnpackScriptData(packed, back));
        EXPECT_EQ(back, text);
        EXPECT_EQ(UnpackScript(writeFile(packed)), text);
    }
}

TEST(PackedScript, HandMadeFilesDecodeAsTheLayoutSays) {
    // "aab": W=2, one inner node 256 = {a on 0, b on 1}; bits 0 0 1.
    const QByteArray twoSymbols("\x03\x00\x00\x00\x02\x00\x61\x00\x62\x00\x20", 11);
    QByteArray text;
    // 0x20 is 00100000, read from the top bit; the length of 3 stops the decoding before the
    // padding.
    ASSERT_TRUE(UnpackScriptData(twoSymbols, text));
    EXPECT_EQ(text, QByteArray("aab"));

    // One symbol: the byte, then its repeat count.
    const QByteArray single("\x05\x00\x00\x00\x01\x00\x3b\x05\x00\x00\x00", 11);
    ASSERT_TRUE(UnpackScriptData(single, text));
    EXPECT_EQ(text, QByteArray(";;;;;"));
    EXPECT_EQ(PackScript(QByteArray(";;;;;")), single);
}

TEST(PackedScript, DamagedFilesGiveError) {
    const QByteArray good = PackScript("select * from data; update data set version=48;");
    // Children are stored low byte first: 10 01 is 272, beyond the only inner node 256, and 00 01
    // is 256 itself.
    const QByteArray damaged[] = {
        QByteArray(),
        good.left(5),
        good.left(good.size() - 3),                                     // bits cut short
        QByteArray("\xff\xff\xff\x7f\x02\x00\x61\x00\x62\x00\x20", 11), // absurd length
        QByteArray("\x03\x00\x00\x00\x02\x00\x61\x00\x10\x01\x20", 11), // child beyond the tree
        QByteArray("\x03\x00\x00\x00\x02\x00\x00\x01\x00\x01\x20", 11), // root is its own child
        QByteArray("\x03\x00\x00\x00\x00\x00", 6),                      // no symbols
    };
    for (const QByteArray& bytes : damaged) {
        QByteArray text;
        EXPECT_FALSE(UnpackScriptData(bytes, text)) << bytes.toHex().toStdString();
        // Failure comes back as ordinary text; only UnpackScriptData has a separate result for it.
        EXPECT_EQ(UnpackScript(writeFile(bytes)), QByteArray("Error"));
    }
    EXPECT_EQ(UnpackScript(QStringLiteral("/nonexistent/update48.par")), QByteArray("Error"));
}
