/*
 * Fetches one embedded picture of a row's file into memory; the status tells the caller why the
 * data is empty when no picture comes back.
 */
#include "editing/filepictures.h"

TPictureReader::TPictureReader() = default;

TFilePicture TPictureReader::Read(const TShellObjectData& row, int index) {
    TFilePicture picture;
    if (row.ImagesCount <= 0)
        return picture;
    // The adapter lets go of the file's pictures when it goes.
    const std::unique_ptr<TTaggedFile> file = TaggedFileOf(readers_, row.FilePath);
    if (!file || !file->HasPictures()) {
        picture.Status = TFilePicture::OtherFormat;
        return picture;
    }
    // Stands unless bytes arrive: a failed Open and an empty picture both end here.
    picture.Status = TFilePicture::Unreadable;
    if (file->Open()) {
        const AList found = file->Picture(index);
        picture.MIME = found.MIME;
        picture.Data = found.Data;
    }
    if (!picture.Data.isEmpty())
        picture.Status = TFilePicture::Found;
    return picture;
}
