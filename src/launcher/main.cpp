/*
 * Starts the Qt application, sets its names and icon, shows one launcher window and returns the
 * event loop's exit code.
 */
#include "launcher/launcher_window.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tresset"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tresset"));
    QApplication::setDesktopFileName(QStringLiteral("tresset"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tresset")));
    TfmLauncher fm;
    fm.show();
    return app.exec();
}
