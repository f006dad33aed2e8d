/*
 * Reads the table of contents of an audio CD or image, optionally asks a CDDB service for its
 * names, and prints the tracks as text or JSON. The order matters: the disc is read first, the
 * table built from its frames identifies it to the service, and the chosen entry is stored before
 * DiscTitles looks for names. Wrong arguments, including a match number beyond the answers, exit
 * with 2; drive, disc and service failures exit with 1.
 */
#include "cataloguing/audiocd.h"
#include "cataloguing/cddb.h"
#include "cli/cli.h"
#include "platform/cddisc.h"
#include "readers/cdtrack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Minutes are not carried into hours: 245 seconds give "4:05" and 3725 give "62:05".
QString minutes(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int CmdCd(const QStringList& arguments) {
    QStringList args = arguments;
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    QString device = TakeOption(args, QStringLiteral("--device"));
    const bool cddb = TakeFlag(args, QStringLiteral("--cddb"));
    const QString server = TakeOption(args, QStringLiteral("--server"));
    const QString matchText = TakeOption(args, QStringLiteral("--match"));
    bool matchOk = true;
    // Without --match the first answer is used. Text that is no number clears matchOk, and "0" is
    // caught by the range test below.
    const int matchNumber = matchText.isEmpty() ? 1 : matchText.toInt(&matchOk);
    if (!matchOk || matchNumber < 1) {
        cliErr() << "corvalis-cli cd: --match takes a match number from 1" << Qt::endl;
        return 2;
    }
    if (!args.isEmpty()) {
        cliErr() << "corvalis-cli cd: unexpected argument " << args.first() << Qt::endl;
        return 2;
    }
    if (device.isEmpty()) {
        const QStringList devices = CdDevices();
        if (devices.isEmpty()) {
            cliErr() << "corvalis-cli cd: no CD drive found (name one with --device, or an image)"
                     << Qt::endl;
            return 1;
        }
        device = devices.first();
    }
    const TCdDisc disc = ReadCdDisc(device);
    if (!disc.Ok) {
        cliErr() << "corvalis-cli cd: " << disc.Error << Qt::endl;
        return 1;
    }
    const TCdToc toc = CdTocFromFrames(disc.StartFrames, disc.LeadOutFrames);
    // Asking the CDDB service stores its names in the CD player's database, where a disc without
    // CD-Text takes them from.
    QJsonArray matches;
    if (cddb) {
        TCddbSettings settings = TCddbSettings::FromSettings();
        if (!server.isEmpty())
            settings.Server = server;
        TCddbClient client(settings);
        TCddbQueryAnswer answer;
        if (!client.Query(toc, &answer)) {
            cliErr() << "corvalis-cli cd: " << client.LastError << Qt::endl;
            return 1;
        }
        for (const TCddbMatch& m : std::as_const(answer.Matches)) {
            // Appended before printing, so that size() is already the number counted from 1 which
            // --match expects.
            matches.append(m.Line());
            if (!json)
                cliOut() << "Match " << matches.size() << ": " << Shown(m.Line()) << Qt::endl;
        }
        // An empty answer is excluded here, as the default number 1 would exceed it: an unknown
        // disc is no error, and the listing goes on without new names.
        if (matchNumber > answer.Matches.size() && !answer.Matches.isEmpty()) {
            cliErr() << "corvalis-cli cd: there are " << answer.Matches.size() << " matches"
                     << Qt::endl;
            return 2;
        }
        if (answer.Matches.isEmpty()) {
            if (!json)
                cliOut() << "The CDDB service knows no such disc" << Qt::endl;
        } else if (!ReadCddbEntry(client, device + QLatin1Char('/'),
                                  answer.Matches[matchNumber - 1].Line())) {
            cliErr() << "corvalis-cli cd: " << client.LastError << Qt::endl;
            return 1;
        }
    }
    // Must follow the CDDB step, or names just stored would be missed. If source stays empty, the
    // text output leaves out its Names line.
    QString source;
    const TCddbEntry names = DiscTitles(disc, &source);
    // The position of the lead-out in whole seconds; its odd frames are dropped.
    const int length = toc.LeadOut.Minutes * 60 + toc.LeadOut.Seconds;

    if (json) {
        QJsonArray tracks;
        for (int i = 0; i < toc.Count; ++i) {
            // A track ends where the next one starts, and the last at the lead-out. With starts
            // 150 and 15150 and a lead-out at 30150, both tracks are 15000 frames long.
            const int end = i + 1 < toc.Count ? disc.StartFrames[i + 1] : disc.LeadOutFrames;
            tracks.append(QJsonObject{{"number", i + 1},
                                      {"startFrames", disc.StartFrames[i]},
                                      {"lengthFrames", end - disc.StartFrames[i]},
                                      {"audio", disc.Audio.value(i)},
                                      {"title", names.Tracks.value(i).Title},
                                      {"artist", names.Tracks.value(i).Artist}});
        }
        QJsonObject o{{"device", device},
                      {"discId", CddbDiscIdText(toc)},
                      {"discKey", DiscKeyOf(CddbDiscId(toc))},
                      {"tracks", tracks},
                      {"leadOutFrames", disc.LeadOutFrames},
                      {"seconds", length},
                      {"artist", names.Artist},
                      {"title", names.Title},
                      {"genre", names.Genre},
                      {"year", names.Year},
                      {"namesFrom", source}};
        // Present only when the service was asked, so an empty array means that it knew no match.
        if (cddb)
            o.insert(QStringLiteral("matches"), matches);
        cliOut() << QJsonDocument(o).toJson(QJsonDocument::Indented);
        return 0;
    }
    cliOut() << "Device:  " << device << Qt::endl
             << "Disc id: " << CddbDiscIdText(toc) << Qt::endl
             << "Length:  " << minutes(length) << " (" << toc.Count << " tracks)" << Qt::endl;
    if (!source.isEmpty())
        cliOut() << "Names:   " << Shown(names.Artist) << " / " << Shown(names.Title) << " (from "
                 << source << ")" << Qt::endl;
    for (int i = 0; i < toc.Count; ++i) {
        const int end = i + 1 < toc.Count ? disc.StartFrames[i + 1] : disc.LeadOutFrames;
        // value() gives an empty entry when there are fewer names than tracks. It returns a
        // temporary, which this const reference keeps alive until the end of the loop body.
        const TTOC& t = names.Tracks.value(i);
        // The artist is shown per track only where it differs from the disc's, as on a
        // compilation.
        const bool own = !t.Artist.isEmpty() && t.Artist != names.Artist;
        // A CD has 75 frames a second, so 15000 frames print as "3:20". The last arg() call fills
        // both texts in one pass, so an artist name containing "%4" is not taken for a place
        // marker.
        cliOut() << QStringLiteral("%1  %2  %3%4")
                        .arg(i + 1, 2)
                        .arg(minutes((end - disc.StartFrames[i]) / 75), 6)
                        .arg(own ? Shown(t.Artist) + QStringLiteral(" - ") : QString(),
                             disc.Audio.value(i) ? Shown(t.Title) : QStringLiteral("(data)"))
                 << Qt::endl;
    }
    return 0;
}
