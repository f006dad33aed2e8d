/*
 * Checks how TOptions is read from and written to a TSettingsKey: the defaults, a full round trip,
 * values out of range and settings left by older builds. Each key gets a product name of its own
 * from freshProduct, so tests don't see each other's values. Reading can also change the key, as
 * the LyricsTop case shows, where an old switch is moved to a new name.
 */
#include "config/options.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

namespace {
// The counter makes each call return a new name, so call it once and keep the result when two keys
// must share a store.
QString freshProduct() {
    static int n = 0;
    return QStringLiteral("OptionsTest-%1").arg(++n);
}
} // namespace

TEST(Options, FreshInstallationHasTheDocumentedDefaults) {
    TSettingsKey key(freshProduct());
    TOptions o;
    o.Read(key);
    EXPECT_EQ(o, TOptions());
    EXPECT_EQ(o.rgClick, 0);      // one click opens the tree
    EXPECT_EQ(o.rgFilesClick, 1); // double click plays
    EXPECT_EQ(o.rgPlay, InternalPlayer);
    EXPECT_TRUE(o.AutoCheck);
    EXPECT_FALSE(o.UseProxy);
    EXPECT_EQ(o.server, "server");
    EXPECT_EQ(o.port, "3128");
    EXPECT_EQ(o.LegacyCodePage, "Windows-1252");
    EXPECT_TRUE(o.LyricsOnTop);
    EXPECT_TRUE(o.SearchIgnoresAccents);
}

TEST(Options, RoundTripThroughTheSettingsFile) {
    const QString product = freshProduct();
    TOptions o;
    o.rgClick = 1;
    o.ShowLocation = false;
    o.RemoveData = true;
    o.CheckCD = true;
    o.UseWinterTime = true;
    o.RecycleBin = true;
    o.rgFilesClick = 2;
    o.LegacyCodePage = "Windows-1251";
    o.ShowLyrics = true;
    o.LyricsOnTop = false;
    o.PicturesTop = false;
    o.UseCDDB = false;
    o.UseProxy = true;
    o.server = "proxy.lan";
    o.port = "8080";
    o.rgPlay = 2;
    o.WinAmp = "/opt/winamp/";
    o.ExternalPlayer = "vlc";
    o.ExternalPlayerCommand = "vlc --one-instance --playlist-enqueue %U";
    o.ExplorerMenu = false;
    o.SearchIgnoresAccents = false;
    {
        // The block ends this key's life after the flush, so the key below has to get its values
        // from what was stored.
        TSettingsKey key(product);
        o.Write(key);
        ASSERT_TRUE(key.Flush());
    }
    TSettingsKey key(product);
    TOptions r;
    r.Read(key);
    EXPECT_EQ(r, o);
}

TEST(Options, ItemIndexesOutsideTheListSelectTheNearestItem) {
    TSettingsKey key(freshProduct());
    // Indexes are clamped: -3 becomes 0 and 99 becomes 2, while 4 for rgPlay ends at the internal
    // player. Text that is no boolean, or a code page of nothing but spaces, gives the default.
    key.WriteInteger("rgPlay", 4);
    key.WriteInteger("rgClick", -3);
    key.WriteInteger("rgFilesClick", 99);
    key.WriteString("UseProxy", "perhaps");
    key.WriteString("LegacyCodePage", "  ");
    TOptions o;
    o.Read(key);
    EXPECT_EQ(o.rgPlay, InternalPlayer);
    EXPECT_EQ(o.rgClick, 0);
    EXPECT_EQ(o.rgFilesClick, 2);
    EXPECT_FALSE(o.UseProxy);
    EXPECT_EQ(o.LegacyCodePage, "Windows-1252");
    // The retired second remote-player item plays with the external player, as the first does.
    key.WriteInteger("rgPlay", 1);
    o.Read(key);
    EXPECT_EQ(o.rgPlay, ExternalPlayerItem);
}

TEST(Options, OldBooleanLyricsTopIsTakenOverOnceAndCoordinatesAreLeftAlone) {
    // LyricsTop once held a true or false switch and now holds a window coordinate, so only the
    // word form may be moved. After the move the old name is deleted, or its text would be read as
    // a coordinate.
    TSettingsKey old(freshProduct());
    old.WriteString("LyricsTop", "false");
    TOptions o;
    o.Read(old);
    EXPECT_FALSE(o.LyricsOnTop);
    EXPECT_FALSE(old.ValueExists("LyricsTop")); // free again for the lyrics window's top edge
    EXPECT_EQ(old.ReadString("LyricsOnTop"), "false");

    // A window coordinate, even 0 or 1, is not mistaken for the switch.
    for (const char* coordinate : {"0", "1", "240"}) {
        TSettingsKey key(freshProduct());
        key.WriteString("LyricsTop", coordinate);
        TOptions c;
        c.Read(key);
        EXPECT_TRUE(c.LyricsOnTop) << coordinate;
        EXPECT_EQ(key.ReadString("LyricsTop"), coordinate);
    }

    // Once LyricsOnTop exists it wins.
    TSettingsKey both(freshProduct());
    both.WriteBool("LyricsOnTop", true);
    both.WriteString("LyricsTop", "false");
    TOptions b;
    b.Read(both);
    EXPECT_TRUE(b.LyricsOnTop);
}
