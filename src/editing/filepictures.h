#pragma once

// The pictures a file's tag carries, read into memory for showing: the first picture of the
// row under the cursor in the pictures window.

#include "readers/mediadata.h"
#include "readers/shellobject.h"

#include <QByteArray>
#include <QString>

// Pictures larger than this are decoded only when the user asks, not while the focus moves.
inline constexpr qint64 MaxPictureShownAtOnce = 16 * 1024 * 1024;

struct TFilePicture {
    enum TStatus {
        Found,      // Data and MIME hold the picture
        None,       // the row has no pictures: the area is cleared
        Unreadable, // the row has pictures, but the file (or that picture) could not be read
        OtherFormat // a format whose pictures are not shown: the area stays as it is
    };
    TStatus Status = None;
    QString MIME;
    QByteArray Data;
};

// Reads pictures with readers of its own, so that reading never disturbs a scan's readers.
class TPictureReader {
public:
    TPictureReader();
    // Picture index of the row's file (the formats whose pictures the tag editor handles).
    TFilePicture Read(const TShellObjectData& row, int index = 0);

private:
    TMediaReaders readers_;
};
