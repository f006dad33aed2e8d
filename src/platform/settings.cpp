/*
 * Keeps typed values in an INI file through QSettings, with the section as an optional group.
 * Reads and writes build the full name through key(), so both sides map a caller's name alike.
 * Numbers and booleans are parsed from the stored text here, which lets unreadable text give the
 * caller's default instead of zero. Writes change the QSettings object, and Flush() saves them and
 * tells whether that worked.
 */
#include "platform/settings.h"

#include <QStandardPaths>
#include <limits>

QString TSettingsKey::SettingsFilePath(const QString& product, Scope scope) {
    QString base;
    if (scope == Scope::User) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    } else {
        // The variable is a colon-separated list and only its first folder is used:
        // "/opt/xdg:/etc/xdg" gives "/opt/xdg".
        const QByteArray dirs = qgetenv("XDG_CONFIG_DIRS");
        base = dirs.isEmpty() ? QStringLiteral("/etc/xdg")
                              : QString::fromLocal8Bit(dirs).section(QLatin1Char(':'), 0, 0);
    }
    return base + QStringLiteral("/Tolvane/") + product + QStringLiteral(".conf");
}

TSettingsKey::TSettingsKey(const QString& product, const QString& section, Scope scope)
    : settings_(
          std::make_unique<QSettings>(SettingsFilePath(product, scope), QSettings::IniFormat)),
      section_(section) {
    settings_->setFallbacksEnabled(false);
}

TSettingsKey::~TSettingsKey() = default;

QString TSettingsKey::key(const QString& name) const {
    // QSettings treats '/' and '\' as group separators; value names are flat within a key.
    QString n = name;
    // "a/b" is stored as "a_b", so those two names reach the same value.
    n.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return section_.isEmpty() ? n : section_ + QLatin1Char('/') + n;
}

bool TSettingsKey::ValueExists(const QString& name) const {
    return settings_->contains(key(name));
}

QString TSettingsKey::ReadString(const QString& name, const QString& def) const {
    const QVariant v = settings_->value(key(name));
    // QSettings returns an INI value with unquoted commas as a string list, for which toString()
    // would give no usable text.
    if (!v.isValid() || v.typeId() == QMetaType::QStringList)
        return def;
    return v.toString();
}

int TSettingsKey::ReadInteger(const QString& name, int def) const {
    const QVariant v = settings_->value(key(name));
    if (!v.isValid())
        return def;
    bool ok = false;
    // Parsed as 64 bits so that the range check sees the real number: "3000000000" gives the
    // default instead of wrapping to a negative int.
    const qlonglong n = v.toString().trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return def;
    return static_cast<int>(n);
}

bool TSettingsKey::ReadBool(const QString& name, bool def) const {
    const QVariant v = settings_->value(key(name));
    if (!v.isValid())
        return def;
    const QString s = v.toString().trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    return def;
}

double TSettingsKey::ReadFloat(const QString& name, double def) const {
    const QVariant v = settings_->value(key(name));
    if (!v.isValid())
        return def;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : def;
}

void TSettingsKey::WriteString(const QString& name, const QString& value) {
    settings_->setValue(key(name), value);
}

void TSettingsKey::WriteInteger(const QString& name, int value) {
    settings_->setValue(key(name), value);
}

void TSettingsKey::WriteBool(const QString& name, bool value) {
    settings_->setValue(key(name), value);
}

void TSettingsKey::WriteFloat(const QString& name, double value) {
    // 17 significant digits bring any finite double back exactly.
    settings_->setValue(key(name), QString::number(value, 'g', 17));
}

void TSettingsKey::DeleteValue(const QString& name) {
    settings_->remove(key(name));
}

QStringList TSettingsKey::ValueNames() const {
    if (section_.isEmpty())
        return settings_->childKeys();
    settings_->beginGroup(section_);
    QStringList names = settings_->childKeys();
    // Without this, later names would get the section twice, as in "Columns/Columns/Width".
    settings_->endGroup();
    return names;
}

bool TSettingsKey::Flush() {
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

QString TSettingsKey::FileName() const {
    return settings_->fileName();
}
