#include "editing/filepictures.h"

TPictureReader::TPictureReader() = default;

TFilePicture TPictureReader::Read(const TShellObjectData& row, int index) {
    TFilePicture picture;
    if (row.ImagesCount <= 0)
        return picture;
    const QString ext = row.Ext.toUpper();
    picture.Status = TFilePicture::Unreadable;
    if (ext == QLatin1String(".MP3")) {
        id3v2_.SetFileName(row.FilePath);
        const QList<AList>& images = id3v2_.Images();
        if (index >= 0 && index < images.size()) {
            picture.MIME = images[index].MIME;
            picture.Data = images[index].Data;
        }
        // A large picture need not stay in the reader after it was copied out.
        id3v2_.SetFileName(QString());
    } else if (ext == QLatin1String(".WMA")) {
        if (wma_.Open(row.FilePath) && index >= 0 && index < wma_.ImagesCount()) {
            picture.MIME = wma_.Image(index).MIME;
            picture.Data = wma_.Image(index).Data;
        }
        wma_.Open(QString());
    } else if (ext == QLatin1String(".MP4") || ext == QLatin1String(".M4A")) {
        if (mp4_.ReadMetaData(row.FilePath.toUtf8().constData())) {
            picture.Data = mp4_.ImageData(index);
            char mime[64] = {};
            mp4_.GetMIME(index, mime, int(sizeof mime));
            picture.MIME = QString::fromUtf8(mime);
        }
        mp4_.ReadMetaData("");
    } else {
        picture.Status = TFilePicture::OtherFormat;
        return picture;
    }
    if (!picture.Data.isEmpty())
        picture.Status = TFilePicture::Found;
    return picture;
}
