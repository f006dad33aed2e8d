/*
 * These tests drive the audio layer through its BASS-style calls, from opening an output to
 * streams, CD drives and CD text, and look only at what the calls return. Tests that need real
 * playback open device 1 first and skip themselves where that fails; the rest run on a machine
 * without sound too. A stream test goes through init, create, play and free in that order, because
 * a handle means nothing before the device is open. Sounds come from ffmpeg or from stored
 * fixtures, and ffprobe gives the length to compare with.
 */
#include "../cataloguing/cueimage.h"
#include "editing/audio.h"
#include "platform/cddisc.h"
#include "testenv.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Asks Qt rather than the layer under test, so the expected result of opening a device has an
// independent source.
bool machineHasSound() {
    return !QMediaDevices::audioOutputs().isEmpty();
}

// A two-second tone made by ffmpeg.
QString makeTone() {
    const QString file = NewTempDir() + "/tone.wav";
    QProcess::execute("ffmpeg",
                      {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=440:duration=2", "-ac", "2", "-ar", "44100", file});
    return file;
}

} // namespace

TEST(AudioLayer, ReportsVersionTwoPointThree) {
    // The high word holds major and minor as one byte each: 515 is 0x0203, so 2 and 3.
    EXPECT_EQ(BASS_GetVersion() >> 16, 515u);
}

TEST(AudioLayer, InitialisesOnlyWithAnOutputAndRefusesStreamsWithout) {
    // Device 1 is the one the other tests open; 0 and 99 are refused whether or not the machine
    // has sound.
    const bool ok = BASS_Init(1, 44100, 0, nullptr, nullptr);
    EXPECT_EQ(ok, machineHasSound());
    EXPECT_FALSE(BASS_Init(0, 44100, 0, nullptr, nullptr));
    EXPECT_FALSE(BASS_Init(99, 44100, 0, nullptr, nullptr));
    if (!ok) {
        // The file is a valid tone, so the zero handle is due to the missing output and not to the
        // input.
        EXPECT_EQ(BASS_StreamCreateFile(false, makeTone(), 0, 0, 0), 0u);
        EXPECT_FALSE(BASS_Free());
    }
    BASS_Free();
}

TEST(AudioLayer, PlaysATone) {
    if (!BASS_Init(1, 44100, 0, nullptr, nullptr))
        GTEST_SKIP() << "no audio output on this machine";
    const HSTREAM h = BASS_StreamCreateFile(false, makeTone(), 0, 0, 0);
    ASSERT_NE(h, 0u);
    // The tolerance of 0.1 s leaves room for a decoder that rounds the length.
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h)), 2.0, 0.1);
    EXPECT_TRUE(BASS_ChannelPlay(h, false));
    // Positions are bytes of 16-bit stereo: 44100 * 2 channels * 2 bytes = 176400, one second into
    // the two-second tone.
    EXPECT_TRUE(BASS_ChannelSetPosition(h, 176400));
    EXPECT_TRUE(BASS_ChannelStop(h));
    EXPECT_TRUE(BASS_StreamFree(h));
    // The first free ended the handle, so a second one must report failure.
    EXPECT_FALSE(BASS_StreamFree(h));
    BASS_Free();
}

// ffprobe's length of a file in seconds.
double probedSeconds(const QString& file) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
    p.waitForFinished(30000);
    // The csv option leaves a bare number. Output that is no number turns into 0, which then fails
    // the comparison with a real length.
    return p.readAllStandardOutput().trimmed().toDouble();
}

// Every audio format the catalogue plays with the built-in player decodes, with its length.
TEST(AudioLayer, EveryAudioFormatDecodesAndGarbageDoesNot) {
    if (!BASS_Init(1, 44100, 0, nullptr, nullptr))
        GTEST_SKIP() << "no audio output on this machine";
    // An MP3 without a VBR header learns its length while it plays; it must play long enough.
    const QString mp3 = NewTempDir() + "/plain.mp3";
    QProcess::execute("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                 "sine=frequency=440:duration=4", "-ac", "2", "-ar", "44100",
                                 "-write_xing", "0", mp3});
    struct Case {
        QString file;
        // The create functions share one signature, so each case can name the one its format
        // needs.
        HSTREAM (*create)(bool, const QString&, std::uint32_t, std::uint32_t, std::uint32_t);
        double seconds; // 0: ffprobe's length
    } const cases[] = {
        {mp3, BASS_StreamCreateFile, 0},
        {TestDataPath("readers/flac/padding.flac"), BASS_FLAC_StreamCreateFile, 0},
        {TestDataPath("readers/ogg/stereo.ogg"), BASS_StreamCreateFile, 0},
        {TestDataPath("readers/mp4/tagged.m4a"), BASS_StreamCreateFile, 0},
        {TestDataPath("readers/wav/pcm16_stereo.wav"), BASS_StreamCreateFile, 0},
        // ffprobe leaves the 0.29 s preroll in; the header's play time without it is the length.
        {TestDataPath("readers/asf/tagged.wma"), BASS_WMA_StreamCreateFile, 0.51},
        {TestDataPath("readers/wavpack/lossless.wv"), BASS_StreamCreateFile, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QString& file = c.file;
        const HSTREAM h = c.create(false, file, 0, 0, 0);
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(BASS_ChannelPlay(h, false));
        // A length known at once skips the wait. Otherwise events are processed for up to 4 s, and
        // a length still at 0 fails the check below.
        QDeadlineTimer deadline(4000);
        while (BASS_ChannelGetLength(h) == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h)),
                    c.seconds > 0 ? c.seconds : probedSeconds(file), 0.05);
        EXPECT_TRUE(BASS_StreamFree(h));
    }
    // Debian's GStreamer has no Musepack or Monkey's Audio demuxer: such files give no stream
    // (AAC is always handed to the desktop's program).
    EXPECT_EQ(BASS_MPC_StreamCreateFile(false, TestDataPath("readers/mpc/sv7.mpc"), 0, 0, 0), 0u);
    EXPECT_EQ(
        BASS_APE_StreamCreateFile(false, TestDataPath("readers/ape/v399_normal.ape"), 0, 0, 0), 0u);
    // Bytes that no decoder takes give no stream (the player says "Error creating stream!").
    const QString garbage = NewTempDir() + "/noise.mp3";
    // The .mp3 name makes sure that the content, and not the extension, decides the refusal.
    QFile::copy(TestDataPath("readers/mp3/garbage.bin"), garbage);
    EXPECT_EQ(BASS_StreamCreateFile(false, garbage, 0, 0, 0), 0u);
    BASS_Free();
}

TEST(AudioLayer, UnknownHandlesAndFilesFailQuietly) {
    // No device is opened in this test: an unknown handle must be answered the same way without
    // one.
    EXPECT_EQ(BASS_ChannelIsActive(12345), BASS_ACTIVE_STOPPED);
    EXPECT_FALSE(BASS_ChannelPlay(12345, false));
    EXPECT_FALSE(BASS_ChannelStop(12345));
    EXPECT_FALSE(BASS_ChannelSetPosition(12345, 0));
    EXPECT_FALSE(BASS_StreamFree(12345));
    EXPECT_EQ(BASS_StreamCreateFile(false, NewTempDir() + "/missing.mp3", 0, 0, 0), 0u);
    EXPECT_EQ(BASS_FLAC_StreamCreateFile(true, "x", 0, 0, 0), 0u);
    // Handle 0 has no format of its own, so the result follows 16-bit stereo at 44100 Hz: 441000 /
    // 176400 = 2.5.
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(0, 441000), 2.5);
}

TEST(AudioLayer, CdDrivesPastTheLastOneAreNotThere) {
    EXPECT_TRUE(BASS_CD_GetDriveDescription(10).isEmpty());
    EXPECT_EQ(BASS_CD_GetDriveLetter(10), -1);
    EXPECT_EQ(BASS_CD_GetTracks(10), -1);
    EXPECT_TRUE(BASS_CD_GetID(10, BASS_CDID_TEXT).isEmpty());
    EXPECT_FALSE(BASS_CD_Release(10));
}

TEST(AudioLayer, AnImageListedAsADriveGivesItsTracksAndCdText) {
    const QString cue = WriteCueImage(NewTempDir(), true);
    qputenv("CORVALIS_CD_DEVICES", cue.toLocal8Bit());
    // The position in the device list is the drive number. It is looked up because other drives
    // may come before the image.
    const int drive = int(CdDevices().indexOf(cue));
    ASSERT_GE(drive, 0);
    EXPECT_EQ(BASS_CD_GetDrivePath(std::uint32_t(drive)), cue);
    // Entry 0 of the text list below is the album, so four entries belong to three tracks.
    EXPECT_EQ(BASS_CD_GetTracks(std::uint32_t(drive)), 3);
    EXPECT_EQ(
        BASS_CD_GetID(std::uint32_t(drive), BASS_CDID_TEXT),
        CdTextList({{0, "Album", "Band"}, {1, "One", ""}, {2, "Two", "Guest"}, {3, "Three", ""}}));
    // The variable belongs to the whole process; left set, it would show the image to later tests.
    qunsetenv("CORVALIS_CD_DEVICES");
}

TEST(AudioLayer, CdTextListHasKeyedTextsAndEndsWithAnEmptyOne) {
    const QByteArray list =
        CdTextList({{0, "Album", "Band"}, {1, "Opening", ""}, {2, "", "Guest"}});
    // The length is given because the texts contain NULs, at which a plain conversion would stop.
    // With their NULs the four entries take 13 + 16 + 15 + 17 = 61 bytes, and the closing NUL
    // makes 62. Empty texts are left out, but the numbers stay: entry 2 has a performer and no
    // title.
    EXPECT_EQ(list, QByteArray(
                        "TITLE0=Album\0PERFORMER0=Band\0TITLE1=Opening\0PERFORMER2=Guest\0\0", 62));
    // With no text at all even the closing NUL is absent.
    EXPECT_TRUE(CdTextList({}).isEmpty());
    EXPECT_TRUE(CdTextList({{1, "", ""}}).isEmpty());
}
