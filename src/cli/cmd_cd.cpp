#include "cataloguing/audiocd.h"
#include "cli/cli.h"
#include "platform/cddisc.h"
#include "readers/cdtrack.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString minutes(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int CmdCd(const QStringList& arguments) {
    QStringList args = arguments;
    const bool json = TakeFlag(args, QStringLiteral("--json"));
    QString device = TakeOption(args, QStringLiteral("--device"));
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
    QString source;
    const TCddbEntry names = DiscTitles(disc, &source);
    const int length = toc.LeadOut.Minutes * 60 + toc.LeadOut.Seconds;

    if (json) {
        QJsonArray tracks;
        for (int i = 0; i < toc.Count; ++i) {
            const int end = i + 1 < toc.Count ? disc.StartFrames[i + 1] : disc.LeadOutFrames;
            tracks.append(QJsonObject{{"number", i + 1},
                                      {"startFrames", disc.StartFrames[i]},
                                      {"lengthFrames", end - disc.StartFrames[i]},
                                      {"audio", disc.Audio.value(i)},
                                      {"title", names.Tracks.value(i).Title},
                                      {"artist", names.Tracks.value(i).Artist}});
        }
        const QJsonObject o{{"device", device},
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
        cliOut() << QJsonDocument(o).toJson(QJsonDocument::Indented);
        return 0;
    }
    cliOut() << "Device:  " << device << Qt::endl
             << "Disc id: " << CddbDiscIdText(toc) << Qt::endl
             << "Length:  " << minutes(length) << " (" << toc.Count << " tracks)" << Qt::endl;
    if (!source.isEmpty())
        cliOut() << "Names:   " << names.Artist << " / " << names.Title << " (from " << source
                 << ")" << Qt::endl;
    for (int i = 0; i < toc.Count; ++i) {
        const int end = i + 1 < toc.Count ? disc.StartFrames[i + 1] : disc.LeadOutFrames;
        const TTOC& t = names.Tracks.value(i);
        const bool own = !t.Artist.isEmpty() && t.Artist != names.Artist;
        cliOut() << QStringLiteral("%1  %2  %3%4")
                        .arg(i + 1, 2)
                        .arg(minutes((end - disc.StartFrames[i]) / 75), 6)
                        .arg(own ? t.Artist + QStringLiteral(" - ") : QString(),
                             disc.Audio.value(i) ? t.Title : QStringLiteral("(data)"))
                 << Qt::endl;
    }
    return 0;
}
