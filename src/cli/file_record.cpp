/*
 * Turns a file record into named values for printing. FileRecordFields builds the ordered list and
 * decides which keys exist; FileRecordJson packs that same list into an object, so a key is added
 * in one place only.
 */
#include "cli/file_record.h"

QList<QPair<QString, QJsonValue>> FileRecordFields(const TShellObjectData& r) {
    QList<QPair<QString, QJsonValue>> f = {
        {"name", r.FileName},
        {"path", r.FilePath},
        {"type", r.FileType},
        {"valid", r.Valid},
        {"track", r.Track},
        {"bpm", r.Bpm},
        {"title", r.Title},
        {"artist", r.Artist},
        {"album", r.Album},
        {"albumArtist", r.AlbumArtist},
        {"year", r.Year},
        {"genre", r.Genre},
        {"genreId", r.GenreID},
        {"comment", r.Comment},
        {"composer", r.Composer},
        {"origArtist", r.OrigArtist},
        {"copyright", r.Copyright},
        {"url", r.Url},
        {"encodedBy", r.EncodedBy},
        {"lyrics", r.Lyrics},
        {"pictures", r.ImagesCount},
        {"bitrate", r.Bitrate},
        {"vbr", r.Vbr},
        {"freq", r.Freq},
        {"duration", r.Duration},
        {"mode", r.Mode},
        {"version", r.Version},
        {"codec", r.Codec},
        {"width", r.Width},
        {"height", r.Height},
        {"fps", double(r.Fps)},
        {"videoBitrate", r.VideoBitrate},
        {"fileSize", r.FileSize},
    };
    // The code goes to the front and the other catalogue values to the end, so the keys in between
    // keep their order for both kinds of file.
    if (r.Code > 0) {
        f.prepend({QStringLiteral("code"), r.Code});
        f += {{"rating", r.Rating},
              {"mood", r.MoodName},
              {"tempo", r.TempoName},
              {"category", r.CategoryName},
              {"playCounter", r.PlayCounter}};
    }
    return f;
}

QJsonObject FileRecordJson(const TShellObjectData& r) {
    // QJsonObject keeps its keys sorted by name, so the order of the list reaches only direct
    // callers of FileRecordFields.
    QJsonObject o;
    for (const auto& [key, value] : FileRecordFields(r))
        o.insert(key, value);
    return o;
}
