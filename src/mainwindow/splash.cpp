/*
 * Paints the loading text and the version into the artwork once, in the constructor, and makes the
 * result the splash screen's pixmap.
 */
#include "mainwindow/splash.h"

#include "config/startup.h"
#include "widgets/artwork.h"

#include <QPainter>

TfmSplash::TfmSplash() {
    QPixmap pm = SplashPixmap();
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f(QStringLiteral("Sans Serif"), 10);
    p.setFont(f);
    p.setPen(QColor(220, 232, 244));
    // The strip is 28 pixels high and ends 12 above the lower edge; each text keeps 16 pixels from
    // its side.
    const QRect bottom(0, pm.height() - 40, pm.width() - 16, 28);
    p.drawText(bottom.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Loading..."));
    p.drawText(bottom, Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Version %1").arg(QLatin1String(ProductVersion)));
    p.end();
    setPixmap(pm);
    setObjectName(QStringLiteral("fmSplash"));
}
