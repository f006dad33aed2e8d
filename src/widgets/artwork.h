#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

// The program's pictures, drawn rather than shipped so they stay sharp at any scale.
QPixmap ProgramPixmap(int size);
QIcon ProgramIcon();
QPixmap SplashPixmap();
// The tray animation: frames of the program picture with a turning highlight.
QList<QIcon> TrayFrames();
// The progress dialog's find-file animation.
QList<QPixmap> FindFileFrames();
