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

// The icon with a disabled look that cannot be mistaken for the enabled one: faded to a third
// (theme icons of grey line art look almost the same when the style merely greys them).
QIcon FadedWhenDisabled(const QIcon& icon);

class QLabel;
// The bold heading label at the top of the dialogs, named for the language table.
QLabel* CaptionLabel(const char* objectName);
