#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// One registry key of the original platform: an INI file under the XDG config folder.
// A missing value, or a value of the wrong kind, reads as the caller's default.
class TSettingsKey {
public:
    enum class Scope { User, System };

    // product: the last element of Software\Tolvane\<product>; section: a sub-key such as
    // "Columns" (empty for the key itself).
    explicit TSettingsKey(const QString& product = QStringLiteral("Corvalis"),
                          const QString& section = QString(), Scope scope = Scope::User);
    ~TSettingsKey();

    TSettingsKey(const TSettingsKey&) = delete;
    TSettingsKey& operator=(const TSettingsKey&) = delete;

    bool ValueExists(const QString& name) const;
    QString ReadString(const QString& name, const QString& def = QString()) const;
    int ReadInteger(const QString& name, int def = 0) const;
    bool ReadBool(const QString& name, bool def = false) const;
    double ReadFloat(const QString& name, double def = 0.0) const;

    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    void WriteBool(const QString& name, bool value);
    void WriteFloat(const QString& name, double value);
    void DeleteValue(const QString& name);

    // Names of the values held directly in this key.
    QStringList ValueNames() const;

    // Writes pending changes to disk; false when the file could not be written.
    bool Flush();
    QString FileName() const;

    // $XDG_CONFIG_HOME/Tolvane/<product>.conf, or the first system config folder's copy.
    static QString SettingsFilePath(const QString& product, Scope scope = Scope::User);

private:
    QString key(const QString& name) const;

    std::unique_ptr<QSettings> settings_;
    QString section_;
};
