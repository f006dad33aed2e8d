#include "config/language.h"
#include "config/startup.h"
#include "mainwindow/main_window.h"
#include "mainwindow/single_instance.h"
#include "mainwindow/splash.h"
#include "platform/localtime.h"
#include "widgets/artwork.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Answered before any window system is asked for, and by this process, not the running one.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    if (const QString answer = StandardOptionAnswer(raw); !answer.isEmpty()) {
        std::fputs(answer.toLocal8Bit().constData(), stdout);
        return 0;
    }
    PinLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvalis"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvalis"));
    QApplication::setDesktopFileName(QStringLiteral("corvalis"));
    QApplication::setWindowIcon(ProgramIcon());

    const QStringList args = WithAbsoluteAddFolder(app.arguments().mid(1));

    // One catalogue, one writer: a second start hands its command line over and ends.
    TSingleInstance instance;
    if (!instance.Listen()) {
        if (instance.SendToRunning(args))
            return 0;
        // No answer from the socket's owner: go on alone rather than not at all.
    }

    // Command lines that arrive while the window is being built wait for it.
    QList<QStringList> early;
    auto keep = QObject::connect(&instance, &TSingleInstance::ArgumentsReceived,
                                 [&early](const QStringList& a) { early << a; });

    TfmSplash splash;
    splash.show();
    app.processEvents();

    Tfm fm(ParseCommandLine(args));
    QObject::disconnect(keep);
    QObject::connect(&instance, &TSingleInstance::ArgumentsReceived, &fm, &Tfm::HandleCommandLine);
    fm.LoadStartLanguage();
    if (fm.Settings.Maximize)
        fm.showMaximized();
    else
        fm.show();
    splash.finish(&fm);
    for (const QStringList& a : early)
        fm.HandleCommandLine(a);
    // The first activation may run a command-line scan before the loop starts; a window closed
    // during it has no loop left to end.
    if (!fm.isVisible())
        return 0;
    return app.exec();
}
