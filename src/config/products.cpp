#include "config/products.h"

#include "platform/settings.h"

QString CommonFolder() {
    const TSettingsKey key(QStringLiteral("Tresset"), QString(), TSettingsKey::Scope::System);
    QString folder =
        key.ReadString(QStringLiteral("ExecPath"), QStringLiteral(TRESSET_DEFAULT_FOLDER));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString ProductPath(const TProduct& product) {
    const TSettingsKey key(QLatin1String(product.Key));
    const QString own = key.ReadString(QStringLiteral("ExecPath"));
    if (!own.isEmpty())
        return own;
    return CommonFolder() + QLatin1String(product.Executable);
}
