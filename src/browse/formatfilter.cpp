/*
 * One table ties each format button to its type codes, extensions and masks. A filter holds one
 * flag per button under the same index, and the functions here walk flags and table together to
 * build an SQL condition or test an extension.
 */
#include "browse/formatfilter.h"

namespace {

// Row order must equal TFormatButtonIndex, since rows are found by position alone. ".AVI" stands
// under btnWMV as an extension but not as a mask, so that button admits it in ExtensionShown only.
const TFormatButtonInfo ButtonTable[FormatButtonCount] = {
    {"btnMP3", {1}, {".MP3"}, {"*.mp3"}},
    {"btnWMA", {2}, {".WMA"}, {"*.wma"}},
    {"btnMP4", {12}, {".MP4", ".M4A"}, {"*.mp4", "*.m4a"}},
    {"btnOgg", {4}, {".OGG", ".OPUS"}, {"*.ogg", "*.opus"}},
    {"btnAPE", {3}, {".APE"}, {"*.ape"}},
    {"btnMPC", {13}, {".MPC", ".MPP", ".MP+"}, {"*.mpc", "*.mpp", "*.mp+"}},
    {"btnAAC", {14}, {".AAC"}, {"*.aac"}},
    {"btnFLAC", {15}, {".FLAC"}, {"*.flac"}},
    {"btnWavPack", {16}, {".WV"}, {"*.wv"}},
    {"btnWAV", {5}, {".WAV"}, {"*.wav"}},
    {"btnCDTrack", {6}, {".CDA"}, {"*.cda"}},
    {"btnAVI", {7}, {".AVI"}, {"*.avi"}},
    {"btnMPEG", {8}, {".MPG", ".MPEG", ".DAT"}, {"*.mpg", "*.mpeg", "*.dat"}},
    {"btnWMV", {11}, {".WMV", ".AVI", ".ASF"}, {"*.wmv", "*.asf"}},
    {"btnPLS", {9}, {".PLS"}, {"*.pls"}},
    {"btnM3U", {10}, {".M3U", ".M3U8"}, {"*.m3u", "*.m3u8"}},
};

} // namespace

const TFormatButtonInfo& FormatButtonInfo(int button) {
    // The index is not checked: test for the -1 of FormatButtonIndex before calling.
    return ButtonTable[button];
}

int FormatButtonIndex(const QString& name) {
    for (int i = 0; i < FormatButtonCount; ++i)
        if (name == QLatin1String(ButtonTable[i].Name))
            return i;
    return -1;
}

TFormatFilter TFormatFilter::AllDown() {
    TFormatFilter f;
    f.Down.fill(true);
    return f;
}

TFormatFilter TFormatFilter::FromNames(const QStringList& downNames) {
    TFormatFilter f;
    // Overrides the default of true, so a list without "btnAbsent" turns it off.
    f.AbsentDown = downNames.contains(QStringLiteral("btnAbsent"));
    for (const QString& n : downNames)
        if (const int i = FormatButtonIndex(n); i >= 0)
            f.Down[size_t(i)] = true;
    return f;
}

QString FormatCondition(const TFormatFilter& filter) {
    QString codes;
    for (int i = 0; i < FormatButtonCount; ++i)
        if (filter.Down[size_t(i)])
            for (int t : ButtonTable[i].Types)
                codes += QString::number(t) + QLatin1Char(',');
    // MP3 and MP4 down give "1,12,", cut to "1,12"; an empty list has no comma to cut.
    codes.chop(codes.endsWith(QLatin1Char(',')) ? 1 : 0);
    return QStringLiteral("and f.type in (") + codes + QLatin1Char(')');
}

bool ExtensionShown(const QString& ext, const TFormatFilter& filter) {
    // The comparison is exact: ".mp3" does not match ".MP3".
    for (int i = 0; i < FormatButtonCount; ++i)
        if (filter.Down[size_t(i)] && ButtonTable[i].Extensions.contains(ext))
            return true;
    return false;
}
