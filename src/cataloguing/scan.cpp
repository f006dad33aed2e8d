#include "cataloguing/scan.h"

#include "cataloguing/import.h"
#include "cataloguing/progress.h"
#include "config/language.h"
#include "store/mysqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

const QList<TScanType>& ScanTypes() {
    static const QList<TScanType> types = {
        {QStringLiteral("MP3"), {QStringLiteral("*.mp3")}, 1},
        {QStringLiteral("WMA"), {QStringLiteral("*.wma")}, 2},
        {QStringLiteral("MP4/M4a"), {QStringLiteral("*.mp4"), QStringLiteral("*.m4a")}, 12},
        {QStringLiteral("MPC/MPP/MP+"),
         {QStringLiteral("*.mpc"), QStringLiteral("*.mpp"), QStringLiteral("*.mp+")},
         13},
        {QStringLiteral("OGG"), {QStringLiteral("*.ogg"), QStringLiteral("*.opus")}, 4},
        {QStringLiteral("APE"), {QStringLiteral("*.ape")}, 3},
        {QStringLiteral("AAC"), {QStringLiteral("*.aac")}, 14},
        {QStringLiteral("FLAC"), {QStringLiteral("*.flac")}, 15},
        {QStringLiteral("WavPack"), {QStringLiteral("*.wv")}, 16},
        {QStringLiteral("WAV"), {QStringLiteral("*.wav")}, 5},
        {QStringLiteral("CDA (Audio CD)"), {QStringLiteral("*.cda")}, 6},
        {QStringLiteral("AVI Video"), {QStringLiteral("*.avi")}, 7},
        {QStringLiteral("MPEG Video"), {QStringLiteral("*.mp*g"), QStringLiteral("*.dat")}, 8},
        {QStringLiteral("WMV Video"), {QStringLiteral("*.wmv")}, 11},
        {QStringLiteral("M3U Playlists"), {QStringLiteral("*.m3u")}, 10},
        {QStringLiteral("PLS Playlists"), {QStringLiteral("*.pls")}, 9},
    };
    return types;
}

QList<bool> DefaultScanTypeChecks() {
    QList<bool> checks(ScanTypes().size(), true);
    checks[ScanTypeWAV] = false;
    return checks;
}

QList<bool> ScanTypeChecksFromList(const QString& list, QStringList* unknown) {
    QList<bool> checks(ScanTypes().size(), false);
    for (QString word : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        word = word.trimmed().toLower();
        if (word.startsWith(QLatin1Char('.')))
            word = word.mid(1);
        bool found = false;
        for (int i = 0; i < ScanTypes().size(); ++i) {
            const TScanType& t = ScanTypes()[i];
            bool match = t.Entry.toLower() == word ||
                         t.Entry.section(QLatin1Char(' '), 0, 0).toLower() == word;
            for (const QString& m : t.Masks)
                match =
                    match || m.mid(2) == word ||
                    QRegularExpression(QRegularExpression::wildcardToRegularExpression(m.mid(2)))
                        .match(word)
                        .hasMatch();
            if (match) {
                checks[i] = true;
                found = true;
            }
        }
        if (!found && unknown)
            unknown->append(word);
    }
    return checks;
}

QString ShortFolderText(const QString& folder) {
    if (folder.size() <= 40)
        return folder;
    return folder.left(30) + QStringLiteral("...") + folder.right(10);
}

TScanner::TScanner(TImporter& importer, TMySQLite& query, TMediaReaders& readers,
                   TProgress& progress)
    : importer_(importer), query_(query), readers_(readers), progress_(progress) {}

void TScanner::compileMasks() {
    masks_.clear();
    for (int i = 0; i < ScanTypes().size(); ++i) {
        if (i >= Checked.size() || !Checked[i])
            continue;
        for (const QString& m : ScanTypes()[i].Masks) {
            // "*.ext" is a plain end of the name; a regular expression per name and mask
            // cost more than the rest of the walk.
            const QString tail = m.mid(1);
            const bool plain = m.startsWith(QLatin1String("*.")) &&
                               !tail.contains(QLatin1Char('*')) &&
                               !tail.contains(QLatin1Char('?')) && !tail.contains(QLatin1Char('['));
            masks_.append({i, m, plain ? tail : QString(),
                           QRegularExpression(QRegularExpression::wildcardToRegularExpression(m),
                                              QRegularExpression::CaseInsensitiveOption)});
        }
    }
}

void TScanner::beginBatch() {
    if (inBatch_)
        return;
    inBatch_ = query_.ExecSQL(QStringLiteral("begin")) >= 0;
    batchCount_ = 0;
    batchClock_.start();
}

void TScanner::commitBatch(bool force) {
    if (!inBatch_)
        return;
    if (!force && batchCount_ < BatchFiles && batchClock_.elapsed() < BatchMilliseconds)
        return;
    if (query_.ExecSQL(QStringLiteral("commit")) < 0) {
        query_.ExecSQL(QStringLiteral("rollback"));
        importer_.ForgetScanCache();
    }
    inBatch_ = false;
}

int TScanner::ScanPath(const QString& folder, int diskCode) {
    if (StopRequested)
        return 0;
    Collected.clear();
    compileMasks();

    const QString collecting = LangText(ltSearchingFilesIn) + folder;
    progress_.PhaseText = collecting;
    progress_.SetHint(collecting);
    progress_.StartProgress(1);
    if (!StopRequested)
        CollectTree(folder, false);
    progress_.FinishProgress(false);

    progress_.PhaseText = LangText(ltAddingFilesFrom) + folder;
    progress_.StartProgress(int(Collected.size()));
    importer_.ForgetScanCache();
    importer_.CacheDuringScan = true;
    for (const QString& name : std::as_const(Collected)) {
        beginBatch();
        importer_.ImportFile(name, false, diskCode);
        ++batchCount_;
        commitBatch(false);
        progress_.StepProgress();
        if (!progress_.Running) {
            StopRequested = true;
            break;
        }
    }
    commitBatch(true);
    importer_.CacheDuringScan = false;
    progress_.FinishProgress(false);
    return 0;
}

int TScanner::CollectTree(const QString& folder, bool countOnly) {
    if (masks_.isEmpty())
        compileMasks();
    QSet<QString> visited;
    return collectTree(folder, countOnly, visited);
}

int TScanner::collectTree(const QString& path, bool countOnly, QSet<QString>& visited) {
    QString folder = path;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!countOnly && OnDescription)
        OnDescription(LangText(ltSearchingFilesIn) + ShortFolderText(folder));

    const QFileInfo info(folder);
    if (!info.isDir() || !info.isExecutable() || !info.isReadable())
        return 0;
    // A folder reached again through a link is walked once.
    const QString canonical = info.canonicalFilePath();
    if (visited.contains(canonical))
        return 0;
    visited.insert(canonical);

    progress_.KeepResponsive();

    int count = 0;
    const QDir dir(folder);
    const QStringList subfolders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        if (!progress_.Running)
            break;
        count += collectTree(folder + name + QLatin1Char('/'), countOnly, visited);
    }
    count += CollectFolderFiles(folder, countOnly);
    return count;
}

int TScanner::CollectFolderFiles(const QString& path, bool countOnly) {
    if (masks_.isEmpty())
        compileMasks();
    QString folder = path;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QDir dir(folder);
    const QStringList files =
        dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    int count = 0;
    for (const TMask& m : std::as_const(masks_)) {
        const bool dat = m.mask == QLatin1String("*.dat");
        for (const QString& name : files) {
            if (!progress_.Running)
                break;
            if (m.tail.isEmpty() ? !m.re.match(name).hasMatch()
                                 : !name.endsWith(m.tail, Qt::CaseInsensitive))
                continue;
            ++count;
            if (countOnly)
                continue;
            if (dat && !IsMpegDataFile(readers_, folder + name))
                continue;
            Collected.append(folder + name);
        }
    }
    return count;
}

void TScanner::FinishSession() {
    if (progress_.Background || !progress_.SessionActive) {
        progress_.Background = false;
        progress_.StartProgress(1);
        progress_.FinishProgress(true);
    }
    progress_.SessionActive = false;
    progress_.Background = false;
}

QString FolderScanProblem(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT
                   ? QStringLiteral("The folder does not exist: ") + folder
                   : QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + folder;
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("Not a folder: ") + folder;
    // Listing needs read and search rights; the effective ids decide, as for the walk itself.
    if (::access(native.constData(), R_OK | X_OK) != 0)
        return QStringLiteral("The folder cannot be read (") +
               QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral("): ") + folder;
    return QString();
}
