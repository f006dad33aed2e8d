/*
 * Works out where the companion programs are installed and passes a start file to one of them, all
 * through settings keys. ProductPath prefers the path stored in a product's own key and otherwise
 * joins CommonFolder with the executable's name.
 */
#include "config/products.h"

#include "platform/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

// The converter's key was once spelled "converter": its stored path is taken over once.
void takeOverOldConverterKey() {
    const QString old = TSettingsKey::SettingsFilePath(QStringLiteral("converter"));
    // If both names lead to the same path there is nothing to move, and the removal below would
    // delete the settings in use.
    if (old == TSettingsKey::SettingsFilePath(QStringLiteral("Converter")) || !QFile::exists(old))
        return;
    QString path;
    {
        const TSettingsKey oldKey(QStringLiteral("converter"));
        path = oldKey.ReadString(QStringLiteral("ExecPath"));
    }
    TSettingsKey key(QStringLiteral("Converter"));
    // A path already stored under the new name wins; the old file is then removed without being
    // copied.
    if (!path.isEmpty() && !key.ValueExists(QStringLiteral("ExecPath"))) {
        key.WriteString(QStringLiteral("ExecPath"), path);
        // The old file goes only after the new one is stored, so a failed write is tried again at
        // the next call.
        if (!key.Flush())
            return;
    }
    QFile::remove(old);
}

} // namespace

QString CommonFolder() {
    // applicationDirPath needs an application object, so the built-in folder stands in when none
    // exists yet.
    const TSettingsKey key(QStringLiteral("Tresset"), QString(), TSettingsKey::Scope::System);
    // The programs are installed side by side, so a relocated install finds its own.
    QString folder =
        key.ReadString(QStringLiteral("ExecPath"), QCoreApplication::instance()
                                                       ? QCoreApplication::applicationDirPath()
                                                       : QStringLiteral(TRESSET_DEFAULT_FOLDER));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString ProductPath(const TProduct& product) {
    // This has to come before the key is read, or the first call would miss the path stored under
    // the old spelling.
    if (QLatin1String(product.Key) == QLatin1String("Converter"))
        takeOverOldConverterKey();
    const TSettingsKey key(QLatin1String(product.Key));
    const QString own = key.ReadString(QStringLiteral("ExecPath"));
    if (!own.isEmpty())
        return own;
    return CommonFolder() + QLatin1String(product.Executable);
}

bool SetTagwellStartFile(const QString& filePath) {
    const QFileInfo file(filePath);
    TSettingsKey key(QStringLiteral("Tagwell"));
    // For example "/music/a/b.ogg" is stored as the folder "/music/a/" and the file name "b.ogg".
    key.WriteString(QStringLiteral("StartDir"), file.path() + QLatin1Char('/'));
    key.WriteString(QStringLiteral("StartFile"), file.fileName());
    return key.Flush();
}
