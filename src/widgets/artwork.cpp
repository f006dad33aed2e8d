/*
 * Paints the program's pictures at run time and adapts icons and labels for the widgets. The
 * application icon, the splash picture and the tray frames share programPicture, which layers a
 * rounded background, a disc and a pair of notes, with measures that are fractions of the
 * requested size; callers vary just the size and the angle of the disc's shine. The folder
 * animation, the disabled icons and the caption label are built independently of it. The functions
 * hold no state between calls, but pixmaps need a running QGuiApplication.
 */
#include "widgets/artwork.h"

#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

namespace {

// A negative highlightAngle leaves out the shine; zero is a valid angle and keeps it. Angles are
// in degrees, counter-clockwise from three o'clock.
void drawDisc(QPainter& p, const QRectF& r, qreal highlightAngle) {
    QRadialGradient disc(r.center(), r.width() / 2);
    disc.setColorAt(0.0, QColor(250, 250, 252));
    disc.setColorAt(0.7, QColor(214, 222, 232));
    disc.setColorAt(1.0, QColor(170, 182, 198));
    p.setPen(QPen(QColor(90, 104, 124), r.width() / 48));
    p.setBrush(disc);
    p.drawEllipse(r);
    if (highlightAngle >= 0) {
        QConicalGradient shine(r.center(), highlightAngle);
        // The first and last stops share one colour because they meet at the same angle; different
        // colours would show as a hard seam. The gold stop at 0.5 lies opposite the blue one.
        shine.setColorAt(0.0, QColor(120, 200, 255, 170));
        shine.setColorAt(0.12, QColor(255, 255, 255, 0));
        shine.setColorAt(0.5, QColor(255, 210, 120, 120));
        shine.setColorAt(0.62, QColor(255, 255, 255, 0));
        shine.setColorAt(1.0, QColor(120, 200, 255, 170));
        p.setPen(Qt::NoPen);
        p.setBrush(shine);
        p.drawEllipse(
            r.adjusted(r.width() * 0.05, r.width() * 0.05, -r.width() * 0.05, -r.width() * 0.05));
    }
    // This is a radius, so the hole is 32% of the disc across: a disc 100 wide gets a hole 32
    // wide.
    const qreal hole = r.width() * 0.16;
    p.setPen(QPen(QColor(90, 104, 124), r.width() / 64));
    p.setBrush(QColor(40, 70, 110));
    p.drawEllipse(r.center(), hole, hole);
}

// Both axes are scaled by the width alone, so the box has to be square for the notes to fill it as
// intended.
void drawNote(QPainter& p, const QRectF& box) {
    // A beamed pair of notes, the catalogue's mark.
    const qreal w = box.width();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 176, 32));
    QPainterPath beam;
    beam.moveTo(box.left() + w * 0.30, box.top() + w * 0.18);
    beam.lineTo(box.left() + w * 0.86, box.top() + w * 0.06);
    beam.lineTo(box.left() + w * 0.86, box.top() + w * 0.18);
    beam.lineTo(box.left() + w * 0.30, box.top() + w * 0.30);
    beam.closeSubpath();
    p.drawPath(beam);
    // Each stem starts inside the beam and ends near the centre of its head, so no gap shows. Its
    // right edge matches the head's before tilting: 0.30 + 0.07 equals 0.24 + 0.13.
    p.drawRect(QRectF(box.left() + w * 0.30, box.top() + w * 0.20, w * 0.07, w * 0.56));
    p.drawRect(QRectF(box.left() + w * 0.79, box.top() + w * 0.10, w * 0.07, w * 0.54));
    // The origin moves to the head's centre first, so the tilt turns the ellipse about itself.
    // Restoring afterwards keeps the second head from inheriting this shift and rotation.
    p.save();
    p.translate(box.left() + w * 0.24, box.top() + w * 0.78);
    p.rotate(-20);
    p.drawEllipse(QRectF(-w * 0.13, -w * 0.09, w * 0.26, w * 0.18));
    p.restore();
    p.save();
    p.translate(box.left() + w * 0.73, box.top() + w * 0.66);
    p.rotate(-20);
    p.drawEllipse(QRectF(-w * 0.13, -w * 0.09, w * 0.26, w * 0.18));
    p.restore();
}

QPixmap programPicture(int size, qreal highlightAngle) {
    QPixmap pm(size, size);
    // A new pixmap's content is undefined, so it is cleared before painting; the margin and
    // rounded corners stay transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    QLinearGradient bg(r.topLeft(), r.bottomRight());
    bg.setColorAt(0.0, QColor(36, 120, 170));
    bg.setColorAt(1.0, QColor(18, 56, 104));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, size * 0.2, size * 0.2);
    drawDisc(p, QRectF(size * 0.10, size * 0.16, size * 0.62, size * 0.62), highlightAngle);
    drawNote(p, QRectF(size * 0.42, size * 0.36, size * 0.50, size * 0.50));
    return pm;
}

} // namespace

QPixmap ProgramPixmap(int size) {
    return programPicture(size, 40);
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is painted afresh, not scaled from one picture, so outlines and edges are computed
    // for the pixels they land on.
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(ProgramPixmap(size));
    return icon;
}

QPixmap SplashPixmap() {
    const int w = 520, h = 300;
    QPixmap pm(w, h);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, w, h);
    bg.setColorAt(0.0, QColor(22, 74, 122));
    bg.setColorAt(0.6, QColor(18, 48, 92));
    bg.setColorAt(1.0, QColor(10, 24, 52));
    p.fillRect(pm.rect(), bg);
    // Faint grooves of a record across the background.
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    // The centre lies 40 below the bottom edge, so only upper arcs show. Radii run 40, 49 and so
    // on up to 418, and the smallest circle just reaches the edge.
    for (int r = 40; r < 420; r += 9)
        p.drawEllipse(QPointF(w - 60, h + 40), r, r);
    p.drawPixmap(36, 64, programPicture(150, 40));
    QFont title(QStringLiteral("Sans Serif"), 34, QFont::Bold);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(210, 70, 300, 60), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Corvalis"));
    QFont sub(QStringLiteral("Sans Serif"), 13);
    p.setFont(sub);
    p.setPen(QColor(255, 196, 80));
    p.drawText(QRect(212, 128, 300, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Pro"));
    p.setPen(QColor(200, 220, 240));
    p.drawText(QRect(212, 156, 300, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Your media collection, catalogued"));
    p.setPen(QColor(255, 255, 255, 60));
    // An outline one pixel wide extends one pixel past its rectangle on the right and bottom.
    // Shrinking 520 by 300 to 519 by 299 keeps all four sides inside the pixmap.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    return pm;
}

QList<QIcon> TrayFrames() {
    QList<QIcon> frames;
    // Eight steps of 45 degrees make one full turn: the last frame stands at 315, so going back to
    // the first continues the motion.
    for (int i = 0; i < 8; ++i)
        frames << QIcon(programPicture(32, i * 45.0));
    return frames;
}

QList<QPixmap> FindFileFrames() {
    QList<QPixmap> frames;
    const int w = 64, h = 48;
    for (int i = 0; i < 8; ++i) {
        QPixmap pm(w, h);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // A folder, and a magnifier walking over it.
        p.setPen(QPen(QColor(150, 110, 30), 1));
        p.setBrush(QColor(250, 206, 90));
        p.drawRoundedRect(QRectF(4, 14, 44, 28), 3, 3);
        p.drawRoundedRect(QRectF(4, 10, 18, 8), 2, 2);
        // Dividing by the frame count keeps the end of the circle out of the list, since it would
        // repeat frame 0. The lens starts at (44, 26) and, with y pointing down, reaches (30, 33)
        // in frame 2.
        const qreal t = i / 8.0 * 2 * M_PI;
        const QPointF c(30 + 14 * qCos(t), 26 + 7 * qSin(t));
        p.setPen(QPen(QColor(60, 60, 70), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(7, 7), c + QPointF(14, 14));
        p.setPen(QPen(QColor(60, 60, 70), 2));
        p.setBrush(QColor(190, 230, 255, 180));
        p.drawEllipse(c, 9, 9);
        frames << pm;
    }
    return frames;
}

// Supplies explicit disabled pictures, so Qt does not have to derive them from the normal ones. A
// null icon comes back unchanged, and sizes or states without a picture are skipped.
QIcon FadedWhenDisabled(const QIcon& icon) {
    if (icon.isNull())
        return icon;
    QIcon result;
    for (const int size : {16, 22, 24, 32, 48}) {
        for (const QIcon::State state : {QIcon::Off, QIcon::On}) {
            const QPixmap normal = icon.pixmap(QSize(size, size), QIcon::Normal, state);
            if (normal.isNull())
                continue;
            result.addPixmap(normal, QIcon::Normal, state);
            // Sized from the pixmap received, since an icon may deliver a smaller one than was
            // asked for.
            QImage faded(normal.size(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter p(&faded);
            p.setOpacity(0.3);
            p.drawImage(0, 0,
                        normal.toImage()
                            .convertToFormat(QImage::Format_Grayscale8)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied));
            // An image accepts one active painter at a time, so this one must end before the mask
            // painter begins.
            p.end();
            // Grey conversion drops the alpha: the picture's own shape is put back.
            QImage shape = normal.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter mask(&faded);
            // Multiplies what is already there by the alpha of the shape. An opaque pixel keeps
            // its 0.3, a half-transparent one drops to 0.15, and the area outside the picture
            // becomes clear again.
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            mask.drawImage(0, 0, shape);
            mask.end();
            result.addPixmap(QPixmap::fromImage(faded), QIcon::Disabled, state);
        }
    }
    return result;
}

// The label has no parent, so the caller must put it in a layout or parent widget, or delete it.
// Its font is scaled from the default: 10 points become 11.5.
QLabel* CaptionLabel(const char* objectName) {
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(objectName));
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    label->setFont(bold);
    return label;
}
