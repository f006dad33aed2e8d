#pragma once

#include "editing/filepictures.h"
#include "editing/lyrics_window.h"

#include <QImage>

class QLabel;

// The first picture of the file last clicked in a grid, scaled to fit the window.
class TfmImage : public TSideWindow {
    Q_OBJECT
public:
    explicit TfmImage(QWidget* parent = nullptr);

    void ShowRow(const TShellObjectData& row) override;
    // Decodes the picture held back for its size.
    void ShowHeldPicture();

    // What the area shows now: a picture, a text, or nothing.
    bool HasPicture() const { return !image_.isNull(); }
    QImage Picture() const { return image_; }
    QString Text() const;
    bool PictureHeldBack() const { return !held_.isEmpty(); }

    // Pictures larger than this wait for a click on the area.
    qint64 MaxShownAtOnce = MaxPictureShownAtOnce;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clear();
    void decode(const QByteArray& data, const QString& mime);
    void draw();

    TPictureReader reader_;
    QImage image_;
    QByteArray held_;
    QString heldMime_;

    QLabel* Image = nullptr;
};
