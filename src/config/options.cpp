/*
 * Moves the user's preferences between a TOptions and a settings key. Read replaces every field,
 * taking a default where the key has no usable value, and brings values stored in older forms up
 * to date; Write stores every field under the name Read looks for. Read can itself change the key,
 * when it takes over the old lyrics switch, so it needs a writable one. A field added to the
 * structure has to be added to both methods, or it will not survive a restart.
 */
#include "config/options.h"

#include "platform/settings.h"

#include <algorithm>

namespace {
// Keeps the index inside a list of count items: with three items a stored 9 gives 2 and a stored
// -1 gives 0. The count must be at least 1, as std::clamp needs a lower bound that is not above
// the upper one.
int itemIndex(const TSettingsKey& key, const QString& name, int def, int count) {
    return std::clamp(key.ReadInteger(name, def), 0, count - 1);
}
} // namespace

void TOptions::Read(TSettingsKey& key) {
    // A fresh object supplies the defaults, so they are set in one place, the member initialisers,
    // and whatever this object held before has no influence on the result.
    const TOptions d;
    rgClick = itemIndex(key, QStringLiteral("rgClick"), d.rgClick, ClickItems);
    ShowLocation = key.ReadBool(QStringLiteral("ShowLocation"), d.ShowLocation);
    ShowPopupHints = key.ReadBool(QStringLiteral("ShowPopupHints"), d.ShowPopupHints);
    RemoveData = key.ReadBool(QStringLiteral("RemoveData"), d.RemoveData);
    AutoCheck = key.ReadBool(QStringLiteral("AutoCheck"), d.AutoCheck);
    CheckCD = key.ReadBool(QStringLiteral("CheckCD"), d.CheckCD);
    UseWinterTime = key.ReadBool(QStringLiteral("UseWinterTime"), d.UseWinterTime);
    RecycleBin = key.ReadBool(QStringLiteral("RecycleBin"), d.RecycleBin);
    rgFilesClick = itemIndex(key, QStringLiteral("rgFilesClick"), d.rgFilesClick, FilesClickItems);
    LegacyCodePage = key.ReadString(QStringLiteral("LegacyCodePage"), d.LegacyCodePage).trimmed();
    // A stored value of nothing but blanks counts as missing. The name is not compared with
    // LegacyCodePages, so one that is not on that list is kept.
    if (LegacyCodePage.isEmpty())
        LegacyCodePage = d.LegacyCodePage;

    ShowLyrics = key.ReadBool(QStringLiteral("ShowLyrics"), d.ShowLyrics);
    // The new name has priority: once it exists, "LyricsTop" is neither read nor deleted, whatever
    // it holds.
    if (key.ValueExists(QStringLiteral("LyricsOnTop"))) {
        LyricsOnTop = key.ReadBool(QStringLiteral("LyricsOnTop"), d.LyricsOnTop);
    } else {
        // Only the words a boolean was written as: 0 or 1 could be a window coordinate.
        const QString old = key.ReadString(QStringLiteral("LyricsTop")).trimmed().toLower();
        if (old == QLatin1String("true") || old == QLatin1String("false")) {
            LyricsOnTop = old == QLatin1String("true");
            // Deleting the old value frees the name for the window's coordinate, and writing the
            // new one keeps this branch from running at the next Read.
            key.DeleteValue(QStringLiteral("LyricsTop"));
            key.WriteBool(QStringLiteral("LyricsOnTop"), LyricsOnTop);
        } else {
            LyricsOnTop = d.LyricsOnTop;
        }
    }
    ShowPictures = key.ReadBool(QStringLiteral("ShowPictures"), d.ShowPictures);
    PicturesTop = key.ReadBool(QStringLiteral("PicturesTop"), d.PicturesTop);

    UseCDText = key.ReadBool(QStringLiteral("UseCDText"), d.UseCDText);
    UseCDDB = key.ReadBool(QStringLiteral("UseCDDB"), d.UseCDDB);
    CloseCDDB = key.ReadBool(QStringLiteral("CloseCDDB"), d.CloseCDDB);
    UseFirstDisk = key.ReadBool(QStringLiteral("UseFirstDisk"), d.UseFirstDisk);
    UseProxy = key.ReadBool(QStringLiteral("UseProxy"), d.UseProxy);
    server = key.ReadString(QStringLiteral("server"), d.server);
    port = key.ReadString(QStringLiteral("port"), d.port);

    rgPlay = itemIndex(key, QStringLiteral("rgPlay"), d.rgPlay, PlayItems);
    // The two remote-player items became one: the retired second one reads as the first.
    if (rgPlay == 1)
        rgPlay = ExternalPlayerItem;
    ExternalPlayer = key.ReadString(QStringLiteral("ExternalPlayer"), d.ExternalPlayer);
    ExternalPlayerCommand =
        key.ReadString(QStringLiteral("ExternalPlayerCommand"), d.ExternalPlayerCommand);
    WinAmp = key.ReadString(QStringLiteral("WinAmp"), d.WinAmp);
    ExplorerMenu = key.ReadBool(QStringLiteral("ExplorerMenu"), d.ExplorerMenu);
    SearchIgnoresAccents =
        key.ReadBool(QStringLiteral("SearchIgnoresAccents"), d.SearchIgnoresAccents);
}

// Values go out as they stand, without range checks, since Read brings them into range. A name
// spelled differently here than in Read would make that setting fall back to its default at the
// next start. Nothing is returned, so a failed write is not reported from here.
void TOptions::Write(TSettingsKey& key) const {
    key.WriteInteger(QStringLiteral("rgClick"), rgClick);
    key.WriteBool(QStringLiteral("ShowLocation"), ShowLocation);
    key.WriteBool(QStringLiteral("ShowPopupHints"), ShowPopupHints);
    key.WriteBool(QStringLiteral("RemoveData"), RemoveData);
    key.WriteBool(QStringLiteral("AutoCheck"), AutoCheck);
    key.WriteBool(QStringLiteral("CheckCD"), CheckCD);
    key.WriteBool(QStringLiteral("UseWinterTime"), UseWinterTime);
    key.WriteBool(QStringLiteral("RecycleBin"), RecycleBin);
    key.WriteInteger(QStringLiteral("rgFilesClick"), rgFilesClick);
    key.WriteString(QStringLiteral("LegacyCodePage"), LegacyCodePage);
    key.WriteBool(QStringLiteral("ShowLyrics"), ShowLyrics);
    key.WriteBool(QStringLiteral("LyricsOnTop"), LyricsOnTop);
    key.WriteBool(QStringLiteral("ShowPictures"), ShowPictures);
    key.WriteBool(QStringLiteral("PicturesTop"), PicturesTop);
    key.WriteBool(QStringLiteral("UseCDText"), UseCDText);
    key.WriteBool(QStringLiteral("UseCDDB"), UseCDDB);
    key.WriteBool(QStringLiteral("CloseCDDB"), CloseCDDB);
    key.WriteBool(QStringLiteral("UseFirstDisk"), UseFirstDisk);
    key.WriteBool(QStringLiteral("UseProxy"), UseProxy);
    key.WriteString(QStringLiteral("server"), server);
    key.WriteString(QStringLiteral("port"), port);
    key.WriteInteger(QStringLiteral("rgPlay"), rgPlay);
    key.WriteString(QStringLiteral("WinAmp"), WinAmp);
    key.WriteString(QStringLiteral("ExternalPlayer"), ExternalPlayer);
    key.WriteString(QStringLiteral("ExternalPlayerCommand"), ExternalPlayerCommand);
    key.WriteBool(QStringLiteral("ExplorerMenu"), ExplorerMenu);
    key.WriteBool(QStringLiteral("SearchIgnoresAccents"), SearchIgnoresAccents);
}

// Options store the chosen name and not its position, so reordering this list leaves saved
// settings valid. The first entry is also the default of LegacyCodePage.
QStringList LegacyCodePages() {
    return {QStringLiteral("Windows-1252"), QStringLiteral("Windows-1250"),
            QStringLiteral("Windows-1251"), QStringLiteral("Windows-1253"),
            QStringLiteral("Windows-1254"), QStringLiteral("Windows-1255"),
            QStringLiteral("Windows-1256"), QStringLiteral("Windows-1257"),
            QStringLiteral("Windows-1258"), QStringLiteral("Windows-874"),
            QStringLiteral("Shift_JIS"),    QStringLiteral("GBK"),
            QStringLiteral("Big5"),         QStringLiteral("EUC-KR"),
            QStringLiteral("KOI8-R"),       QStringLiteral("IBM866"),
            QStringLiteral("ISO-8859-1"),   QStringLiteral("ISO-8859-2")};
}
