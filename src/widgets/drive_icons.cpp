/*
 * Paints the drive-type and visibility pictures in code and hands them out as icons that are built
 * once and then reused. DriveIcon and VisibilityIcon both go through iconOf, which calls a pixmap
 * function once per size and gathers the results in one icon. The drawing helpers receive the side
 * length and place everything at fractions of it, so the same numbers serve every size. The reused
 * icons live in function-local statics, and the hash in DriveIcon has no lock, so calls belong on
 * the GUI thread, after the application object exists.
 */
#include "widgets/drive_icons.h"

#include "store/schema.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

const QColor Outline(70, 80, 96);

void drawFixed(QPainter& p, qreal s) {
    // Gradient points are painter coordinates, not relative to the shape, so this range has to
    // follow the box if the box is moved.
    QLinearGradient body(0, s * 0.3, 0, s * 0.8);
    body.setColorAt(0, QColor(222, 226, 232));
    body.setColorAt(1, QColor(160, 168, 180));
    p.setPen(QPen(Outline, s / 24));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(s * 0.06, s * 0.32, s * 0.88, s * 0.42), s * 0.08, s * 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 200, 90));
    p.drawEllipse(QRectF(s * 0.74, s * 0.50, s * 0.10, s * 0.10));
    p.setBrush(QColor(110, 118, 130));
    p.drawRect(QRectF(s * 0.16, s * 0.52, s * 0.42, s * 0.06));
}

void drawRemovable(QPainter& p, qreal s) {
    // A stick: body and plug.
    p.setPen(QPen(Outline, s / 24));
    p.setBrush(QColor(200, 204, 212));
    // The plug goes first because the body, drawn later, covers its left end: the plug starts at
    // 0.64 of the side and the body reaches 0.66.
    p.drawRect(QRectF(s * 0.64, s * 0.40, s * 0.26, s * 0.22));
    QLinearGradient body(0, s * 0.3, 0, s * 0.72);
    body.setColorAt(0, QColor(80, 140, 220));
    body.setColorAt(1, QColor(30, 80, 160));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(s * 0.08, s * 0.30, s * 0.58, s * 0.42), s * 0.1, s * 0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 80, 96));
    p.drawRect(QRectF(s * 0.72, s * 0.46, s * 0.06, s * 0.05));
    p.drawRect(QRectF(s * 0.72, s * 0.53, s * 0.06, s * 0.05));
}

void drawNetwork(QPainter& p, qreal s) {
    drawFixed(p, s);
    // A cable going down to a wire.
    p.setPen(QPen(QColor(40, 110, 60), s / 12, Qt::SolidLine, Qt::FlatCap));
    // Starts at 0.74, the lower edge of the box from drawFixed (0.32 + 0.42); the two must move
    // together.
    p.drawLine(QPointF(s * 0.5, s * 0.74), QPointF(s * 0.5, s * 0.92));
    p.drawLine(QPointF(s * 0.18, s * 0.92), QPointF(s * 0.82, s * 0.92));
}

void drawDisc(QPainter& p, qreal s) {
    const QRectF r(s * 0.08, s * 0.08, s * 0.84, s * 0.84);
    QConicalGradient shine(r.center(), 30);
    shine.setColorAt(0.0, QColor(200, 230, 255));
    shine.setColorAt(0.25, QColor(235, 235, 240));
    shine.setColorAt(0.5, QColor(255, 225, 190));
    shine.setColorAt(0.75, QColor(225, 225, 235));
    // The last stop repeats the first colour so that no seam shows where the sweep closes.
    shine.setColorAt(1.0, QColor(200, 230, 255));
    p.setPen(QPen(Outline, s / 24));
    p.setBrush(shine);
    p.drawEllipse(r);
    p.setBrush(Qt::white);
    p.drawEllipse(r.center(), s * 0.12, s * 0.12);
}

void drawNote(QPainter& p, qreal s) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 120, 20));
    const QRectF stem(s * 0.68, s * 0.34, s * 0.08, s * 0.44);
    p.drawRect(stem);
    QPainterPath flag;
    flag.moveTo(stem.topRight());
    flag.cubicTo(QPointF(s * 0.92, s * 0.40), QPointF(s * 0.94, s * 0.52),
                 QPointF(s * 0.86, s * 0.60));
    flag.lineTo(stem.right(), stem.top() + s * 0.12);
    flag.closeSubpath();
    p.drawPath(flag);
    p.save();
    // Moves the origin to the centre of the note head so that the ellipse tilts about itself; save
    // and restore keep the rotation from reaching later drawing.
    p.translate(s * 0.62, s * 0.80);
    p.rotate(-20);
    p.drawEllipse(QRectF(-s * 0.14, -s * 0.09, s * 0.28, s * 0.18));
    p.restore();
}

QPixmap drivePixmap(int type, int size) {
    QPixmap pm(size, size);
    // A new pixmap has undefined content, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (type) {
    case dkRemovable:
        drawRemovable(p, s);
        break;
    case dkFixed:
        drawFixed(p, s);
        break;
    case dkNetwork:
        drawNetwork(p, s);
        break;
    case dkCDROM:
        drawDisc(p, s);
        break;
    case dkAudioCD:
        drawDisc(p, s);
        // The note comes second so that it lies on top of the disc.
        drawNote(p, s);
        break;
    default:
        break;
    }
    return pm;
}

QPixmap eyePixmap(bool open, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPainterPath lid;
    lid.moveTo(s * 0.06, s * 0.5);
    // A quadratic curve only gets halfway to its control point: with ends at 0.5 and control at
    // 0.08 the lid peaks at 0.29, and the lower one at 0.71, which leaves room for the pupil from
    // 0.35 to 0.65.
    lid.quadTo(s * 0.5, s * 0.08, s * 0.94, s * 0.5);
    lid.quadTo(s * 0.5, s * 0.92, s * 0.06, s * 0.5);
    const QColor ink = open ? QColor(30, 90, 160) : QColor(150, 150, 156);
    p.setPen(QPen(ink, s / 14));
    p.setBrush(open ? QColor(235, 244, 255) : QColor(238, 238, 240));
    p.drawPath(lid);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.15, s * 0.15);
    if (!open) {
        p.setPen(QPen(QColor(200, 50, 40), s / 10, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.14, s * 0.86), QPointF(s * 0.86, s * 0.14));
    }
    return pm;
}

QIcon iconOf(QPixmap (*draw)(int, int), int what) {
    QIcon icon;
    for (int size : {16, 22, 32, 48})
        icon.addPixmap(draw(what, size));
    return icon;
}

} // namespace

QIcon DriveIcon(int driveType) {
    switch (driveType) {
    case dkRemovable:
    case dkFixed:
    case dkNetwork:
    case dkCDROM:
    case dkAudioCD:
        break;
    default:
        // Stops here because drivePixmap would return a blank picture for such a type, and an icon
        // made from that would not be null.
        return QIcon();
    }
    static QHash<int, QIcon> cache;
    auto it = cache.find(driveType);
    if (it == cache.end())
        it = cache.insert(driveType, iconOf(drivePixmap, driveType));
    return *it;
}

QIcon VisibilityIcon(bool visible) {
    // The lambdas only fit eyePixmap to the signature iconOf expects; their first argument, the 0,
    // is ignored.
    static const QIcon shown = iconOf([](int, int size) { return eyePixmap(true, size); }, 0);
    static const QIcon hidden = iconOf([](int, int size) { return eyePixmap(false, size); }, 0);
    return visible ? shown : hidden;
}
