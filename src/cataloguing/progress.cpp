/*
 * Holds the arithmetic and time text that progress displays share, and empty default bodies for
 * the hooks an implementation may leave alone.
 */
#include "cataloguing/progress.h"

TProgress::~TProgress() = default;

void TProgress::SetHint(const QString&) {}

void TProgress::KeepResponsive() {}

int ProgressPercent(qint64 position, qint64 maximum) {
    if (maximum <= 0 || position <= 0)
        return 0;
    if (position >= maximum)
        return 100;
    return static_cast<int>(position * 100 / maximum);
}

qint64 ProgressSecondsLeft(qint64 elapsedSeconds, int percent) {
    if (percent <= 0)
        return -1;
    // 30 seconds spent at 25 percent give 30 * 75 / 25 = 90 seconds left.
    return elapsedSeconds * (100 - percent) / percent;
}

QString FormatElapsed(qint64 seconds) {
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
