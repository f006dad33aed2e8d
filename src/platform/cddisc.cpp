#include "platform/cddisc.h"

#include "platform/filenames.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>

namespace {

QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

} // namespace

TCdDisc ReadCdDisc(const QString& device) {
    TCdDisc disc;
    // DRIVER_UNKNOWN: libcdio takes a device, or an image by its ending (.cue, .toc, .nrg).
    CdIo_t* cd = cdio_open(NativePath(device).constData(), DRIVER_UNKNOWN);
    if (!cd) {
        disc.Error = QStringLiteral("No disc can be read from %1").arg(device);
        return disc;
    }
    const track_t first = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        disc.Error = QStringLiteral("The disc in %1 has no table of contents").arg(device);
        cdio_destroy(cd);
        return disc;
    }
    for (track_t t = first; t < first + count; ++t) {
        // Logical block addresses count the lead-in, as the CDDB offsets do.
        disc.StartFrames << int(cdio_get_track_lba(cd, t));
        disc.Audio << (cdio_get_track_format(cd, t) == TRACK_FORMAT_AUDIO);
    }
    disc.LeadOutFrames = int(cdio_get_track_lba(cd, CDIO_CDROM_LEADOUT_TRACK));
    if (cdtext_t* cdText = cdio_get_cdtext(cd)) {
        for (int n = 0; n <= count; ++n) {
            const track_t track = n == 0 ? 0 : track_t(first + n - 1);
            disc.Titles << text(cdtext_get_const(cdText, CDTEXT_FIELD_TITLE, track));
            disc.Performers << text(cdtext_get_const(cdText, CDTEXT_FIELD_PERFORMER, track));
        }
    }
    cdio_destroy(cd);
    disc.Ok = true;
    return disc;
}

QStringList CdDevices() {
    QStringList list;
    if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
        for (char** d = devices; *d; ++d)
            list << PathFromNative(QByteArray(*d));
        cdio_free_device_list(devices);
    }
    for (const QString& extra :
         QString::fromLocal8Bit(qgetenv("CORVALIS_CD_DEVICES")).split(QLatin1Char(':')))
        if (!extra.isEmpty() && !list.contains(extra))
            list << extra;
    return list;
}
