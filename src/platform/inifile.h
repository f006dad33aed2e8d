#pragma once

#include <QList>
#include <QPair>
#include <QString>

// A Windows-style INI file ("[section]", "key=value"), as the CD player's database is kept:
// section and key names match without regard to case, order and spelling of what was read are
// kept, and a save replaces the file in one step.
class TIniFile {
public:
    explicit TIniFile(const QString& path);

    // Reads the file; a missing file is an empty one. False when it exists but cannot be read.
    bool Load();
    // Writes every section atomically; false (the old file kept) when that fails.
    bool Save() const;

    QString ReadString(const QString& section, const QString& key,
                       const QString& def = QString()) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    bool SectionExists(const QString& section) const;
    // Drops a section with all its keys.
    void EraseSection(const QString& section);
    QString FileName() const { return path_; }

private:
    struct TSection {
        QString Name;
        QList<QPair<QString, QString>> Values;
    };
    TSection* find(const QString& section);
    const TSection* find(const QString& section) const;

    QString path_;
    QList<TSection> sections_;
};

// $XDG_CONFIG_HOME/Tolvane/cdplayer.ini, where the discs' titles are kept.
QString CdPlayerIniPath();
