/*
 * Shows the first picture of the row it is given, scaled to the window. ShowRow either decodes the
 * picture at once or, above a size limit, holds its raw bytes until a click on the label calls
 * ShowHeldPicture. The decoded image is kept at full size so that each resize can draw from it.
 */
#include "editing/image_window.h"

#include "config/language.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

TfmImage::TfmImage(QWidget* parent)
    : TSideWindow(QStringLiteral("Image"), QRect(0, 300, 200, 200), parent) {
    setObjectName(QStringLiteral("fmImage"));
    setProperty("formClass", QStringLiteral("TfmImage"));
    setWindowTitle(QStringLiteral("Album art"));
    Image = new QLabel;
    Image->setObjectName(QStringLiteral("Image"));
    Image->setAlignment(Qt::AlignCenter);
    Image->setWordWrap(true);
    Image->setMinimumSize(16, 16);
    // The pixmap must not drive the label's size, or a drawn picture would keep the window from
    // shrinking.
    Image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Image->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image);
}

QString TfmImage::Text() const {
    return Image->text();
}

void TfmImage::clear() {
    image_ = QImage();
    held_.clear();
    heldMime_.clear();
    Image->clear();
}

void TfmImage::ShowRow(const TShellObjectData& row) {
    TFilePicture picture = reader_.Read(row, 0);
    switch (picture.Status) {
    case TFilePicture::OtherFormat:
        return;
    case TFilePicture::None:
    case TFilePicture::Unreadable:
        clear();
        return;
    case TFilePicture::Found:
        break;
    }
    clear();
    if (picture.Data.size() > MaxShownAtOnce) {
        // Decoding a huge picture for every row the focus passes would stall the grid.
        held_ = std::move(picture.Data);
        heldMime_ = picture.MIME;
        // 20971520 bytes show as "20.0 MiB".
        Image->setText(LangText(ltLargePicture) + QLatin1Char(' ') +
                       QString::number(double(held_.size()) / (1024 * 1024), 'f', 1) +
                       QStringLiteral(" MiB"));
        return;
    }
    decode(picture.Data, picture.MIME);
}

void TfmImage::ShowHeldPicture() {
    if (held_.isEmpty())
        return;
    const QByteArray data = std::move(held_);
    const QString mime = heldMime_;
    // Emptied before decoding, so a second click finds nothing held and does no work.
    held_.clear();
    heldMime_.clear();
    decode(data, mime);
}

void TfmImage::decode(const QByteArray& data, const QString& mime) {
    if (!image_.loadFromData(data)) {
        image_ = QImage();
        Image->setText(LangText(ltUnknownPicture) + mime);
        return;
    }
    draw();
}

void TfmImage::draw() {
    if (image_.isNull())
        return;
    // Scaling starts from the full image, so repeated resizes lose no quality: 1000 x 500 in a 200
    // x 200 label is drawn at 200 x 100.
    Image->setPixmap(QPixmap::fromImage(
        image_.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool TfmImage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image && event->type() == QEvent::MouseButtonRelease)
        ShowHeldPicture();
    // Drawn again at the new size from the picture kept decoded.
    else if (watched == Image && event->type() == QEvent::Resize)
        draw();
    return TSideWindow::eventFilter(watched, event);
}
