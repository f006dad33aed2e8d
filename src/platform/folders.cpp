/*
 * Works out where the shipped files and the user's data live. Both folder functions return a path
 * ending in a slash, so the other functions simply append a name.
 */
#include "platform/folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramFolder() {
    // Read on each call, ahead of the cached folder below, so a later change of the variable takes
    // effect.
    const QByteArray env = qgetenv("CORVALIS_PROGRAM_DIR");
    if (!env.isEmpty())
        return QDir(QString::fromLocal8Bit(env)).absolutePath() + QLatin1Char('/');

    static const QString folder = [] {
        // This runs once and its answer is kept: a first call made before the application object
        // exists fixes the folder from the current directory.
        const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                            : QDir::currentPath();
        const QString installed =
            QDir(exeDir).absoluteFilePath(QStringLiteral("../share/corvalis"));
        if (QFileInfo::exists(installed + QStringLiteral("/data.par")))
            return QDir(installed).canonicalPath() + QLatin1Char('/');
        return exeDir + QLatin1Char('/');
    }();
    return folder;
}

QString DataFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString folder = base + QStringLiteral("/Corvalis/");
    QDir().mkpath(folder);
    return folder;
}

QString DefaultCataloguePath() {
    return DataFolder() + QStringLiteral("media.qvr");
}

QString ResolveCataloguePath(const QString& name) {
    if (name.startsWith(QLatin1Char('/')))
        return name;
    return DataFolder() + name;
}

QString ProgramFile(const QString& fileName) {
    return ProgramFolder() + fileName;
}
