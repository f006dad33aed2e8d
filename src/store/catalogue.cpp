#include "store/catalogue.h"

#include "platform/filenames.h"

#include "platform/folders.h"
#include "platform/logging.h"
#include "store/packedscript.h"
#include "store/schema.h"
#include "store/searchtext.h"
#include "store/transaction.h"
#include "store/values.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Runs a script as one transaction, so a failing statement leaves the catalogue as it was
// instead of half upgraded.
TResult runScript(TMySQLite& q, const QByteArray& text) {
    TTransaction t(q);
    if (TResult begun = t.Begin(); !begun)
        return begun;
    if (q.ExecSQL(QString::fromUtf8(text)) < 0) {
        QString error = q.LastError();
        if (!q.LastErrorDetail().isEmpty())
            error += QStringLiteral(" (") + q.LastErrorDetail() + QLatin1Char(')');
        return TResult::Failure(error.isEmpty() ? QStringLiteral("Error") : error);
    }
    return t.Commit();
}

// Rewrites history dates that older builds wrote as their locale's text (which another locale, or
// the same one reading a two-digit year, got wrong) into the ISO form. A text that reads as no
// date stays as it is.
TResult historyDatesToIso(TMySQLite& q) {
    if (q.ExecSQL(QStringLiteral("select code, date_w from history")) < 0)
        return TResult::Failure(q.LastError());
    QList<std::pair<qint64, QString>> rewrites;
    for (int i = 0; i < q.RecordCount(); ++i, q.Next()) {
        const QString stored = q.FieldAsString(u"date_w");
        QDateTime date;
        if (ParseDateTimeText(stored, date) && IsoDateTimeText(date) != stored)
            rewrites.append({q.FieldAsInteger(u"code"), IsoDateTimeText(date)});
    }
    for (const auto& [code, text] : rewrites)
        if (q.ExecSQL(TSqlStatement{{QStringLiteral("update history set date_w=? where code=?")},
                                    {text, code}}) < 0)
            return TResult::Failure(q.LastError());
    return TResult::Success();
}

// Older builds stored a bit rate of 0 for lossless and unannounced-rate audio (FLAC, Ogg). Those
// rows get a record version below the current one, so the next rescan reads them again.
TResult rereadRatelessAudio(TMySQLite& q) {
    if (q.ExecSQL(TSqlStatement{
            {QStringLiteral("update files set version=? where version>=? and type in (?, ?) and "
                            "code in (select code from info where bitrate is null or "
                            "bitrate in ('', '0', 'VBR 0'))")},
            {qint64(CurrentRecordVersion - 1), qint64(CurrentRecordVersion), qint64(ftFLAC),
             qint64(ftOGG)}}) < 0)
        return TResult::Failure(q.LastError());
    return TResult::Success();
}

// Passes over the data that SQL scripts cannot make (they need the user's locale). Each runs
// once, in its own transaction, after the schema steps; the pragma user_version counts those a
// catalogue has had. data.version stays the schema's, so older builds still open the file.
using TDataPass = TResult (*)(TMySQLite&);
constexpr TDataPass DataPasses[] = {historyDatesToIso, rereadRatelessAudio, CreateSearchText};

// A pass that fails leaves the catalogue as it was, and is tried again at the next open: the
// readers take the older forms meanwhile.
void runDataPasses(TMySQLite& q) {
    if (q.ExecSQL(QStringLiteral("pragma user_version")) < 1)
        return;
    for (int done = q.FieldAsInteger(u"user_version"); done < int(std::size(DataPasses)); ++done) {
        TTransaction t(q);
        TResult r = t.Begin();
        if (r)
            r = DataPasses[done](q);
        if (r && q.ExecSQL(QStringLiteral("pragma user_version=%1").arg(done + 1)) < 0)
            r = TResult::Failure(q.LastError());
        if (r)
            r = t.Commit();
        if (!r) {
            qCDebug(lcStore) << "data pass" << done + 1 << "failed:" << r.Message();
            return;
        }
        qCDebug(lcStore) << "data pass" << done + 1 << "done";
    }
}

// Why the file at path cannot be a catalogue, judged from its first page; empty when it may be.
QString headerProblem(const QString& path) {
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return errno == EINVAL ? QStringLiteral("not a regular file")
                               : QString::fromLocal8Bit(std::strerror(errno));
    unsigned char head[100] = {};
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    const QByteArray start(reinterpret_cast<const char*>(head), int(std::max<ssize_t>(got, 0)));
    if (start.startsWith("** This file contains an SQLite 2"))
        return QStringLiteral("an SQLite 2 database, which this version cannot open");
    if (!start.startsWith(QByteArray("SQLite format 3", 16)))
        return QStringLiteral("not a catalogue (the file is no SQLite 3 database)");
    if (got < 100)
        return QStringLiteral("the file is truncated");
    const auto be32 = [&](int at) {
        return quint32(head[at]) << 24 | quint32(head[at + 1]) << 16 | quint32(head[at + 2]) << 8 |
               quint32(head[at + 3]);
    };
    qint64 pageSize = qint64(head[16]) << 8 | head[17];
    if (pageSize == 1)
        pageSize = 65536;
    // The page count in the header counts only when the engine that wrote it vouched for it.
    const quint32 pages = be32(28);
    if (pages > 0 && be32(24) == be32(92) && qint64(st.st_size) < pages * pageSize)
        return QStringLiteral("the file is truncated (%1 of %2 bytes)")
            .arg(qint64(st.st_size))
            .arg(pages * pageSize);
    return QString();
}

// The program creates no views, and no triggers but the search text's. Any other came from
// elsewhere and would run their own statements on the program's reads and writes: the catalogue is
// refused and left as it is (dropping them would change a file of unknown origin). Empty when there
// are none, or when the schema cannot be read (the open fails on that later).
QString foreignSchemaObject(TMySQLite& q) {
    const int n = q.ExecSQL(QStringLiteral("select type, name, sql from sqlite_master where type "
                                           "in ('trigger', 'view') order by type, name"));
    for (int i = 0; i < n; ++i, q.Next()) {
        const QString type = q.FieldAsString(u"type"), name = q.FieldAsString(u"name");
        // The search text's own triggers only mark codes stale; one that differs is foreign.
        if (type == QLatin1String("trigger") && IsSearchTextTrigger(name, q.FieldAsString(u"sql")))
            continue;
        return QStringLiteral("the catalogue holds a %1 this program did not create (%2), which "
                              "could change or delete its data; it is not opened")
            .arg(type, name);
    }
    return QString();
}

// Writes need the file and, for the engine's journal, its folder.
bool writable(const QString& path) {
    return ::access(NativePath(path).constData(), W_OK) == 0 &&
           ::access(NativePath(QFileInfo(path).absolutePath()).constData(), W_OK | X_OK) == 0;
}

bool templateFilesPresent() {
    return QFileInfo::exists(ProgramFile(QStringLiteral("blank.dat"))) &&
           QFileInfo::exists(ProgramFile(QStringLiteral("data.par")));
}
} // namespace

QString CatalogueResultText(TCatalogueResult result) {
    switch (result) {
    case TCatalogueResult::Ok:
    case TCatalogueResult::Cancelled:
        return QString();
    case TCatalogueResult::MissingTemplate:
        return QStringLiteral("Can't find blank.dat or data.par!");
    case TCatalogueResult::CopyFailed:
        return QStringLiteral("Error of copying media database");
    case TCatalogueResult::EngineError:
        return QStringLiteral("The catalogue could not be created");
    case TCatalogueResult::Unusable:
        return QStringLiteral("The catalogue cannot be used");
    }
    return QString();
}

QString ReadOnlyCatalogueText(const QString& path) {
    return QStringLiteral("The catalogue is read-only: ") + path;
}

QString TCatalogue::WriteRefusal() const {
    if (!Usable)
        return QStringLiteral("No usable catalogue is open: ") + DatabasePath +
               (LastError.isEmpty() ? QString()
                                    : QStringLiteral(" (") + LastError + QLatin1Char(')'));
    if (ReadOnly)
        return ReadOnlyCatalogueText(DatabasePath);
    return QString();
}

QString WithCatalogueExtension(const QString& path) {
    return QFileInfo(path).suffix().isEmpty() ? path + QStringLiteral(".qvr") : path;
}

void TCatalogue::pointAt(const QString& path) {
    Query.SetBaseName(path);
    Query2.SetBaseName(path);
}

TCatalogueResult TCatalogue::OpenCatalogue(const QString& path) {
    LastError.clear();
    DatabasePath = path;
    database = QFileInfo(path).fileName();
    pointAt(QString());
    Query.setDebug(false);

    QFileInfo info(path);
    if (info.exists() && info.isFile() && info.size() == 0)
        QFile::remove(path);

    ReadOnly = false;
    Usable = true;
    if (StatPath(path).Exists) {
        // A file that is no catalogue is never handed to the views, nor written to.
        const auto unusable = [this, &path](const QString& why) {
            qCDebug(lcStore) << "cannot use" << path << ":" << why;
            LastError = why;
            Usable = false;
            pointAt(QString());
            return TCatalogueResult::Unusable;
        };
        if (const QString why = headerProblem(path); !why.isEmpty())
            return unusable(why);
        pointAt(path);
        if (const QString why = foreignSchemaObject(Query); !why.isEmpty())
            return unusable(why);
        if (SchemaVersion() < 0) {
            const QString engine = Query.LastError();
            const bool noData =
                Query.ExecSQL(QStringLiteral("select count(*) as n from sqlite_master where "
                                             "type='table' and name='data'")) > 0 &&
                Query.FieldAsInteger(u"n") == 0;
            return unusable(noData ? QStringLiteral("an SQLite database, but not a catalogue")
                                   : engine);
        }
        ReadOnly = !writable(path);
        QString upgradeError;
        bool first = true;
        for (const TSchemaStep& step : SchemaSteps) {
            const QString script = ProgramFile(QString::fromLatin1(step.Script));
            if (!QFileInfo::exists(script))
                continue;
            Query.ExecSQL(first ? QStringLiteral("select * from data;")
                                : QStringLiteral("select * from data"));
            first = false;
            if (Query.RecordCount() > 0 && Query.FieldAsInteger(u"version") < step.Version) {
                if (ReadOnly)
                    return unusable(QStringLiteral("an older catalogue that must be upgraded, "
                                                   "but the file is read-only"));
                // Each step is its own transaction; later steps still run, as they always did.
                qCDebug(lcStore) << "upgrading" << path << "to version" << step.Version;
                if (const TResult r = runScript(Query, UnpackScript(script));
                    !r && upgradeError.isEmpty())
                    upgradeError = r.Message();
            }
        }
        // The views expect every step's tables: a catalogue with a failed step is not theirs.
        if (!upgradeError.isEmpty())
            return unusable(QStringLiteral("the catalogue could not be upgraded: ") + upgradeError);
        qCDebug(lcStore) << "opened" << path << (ReadOnly ? "read-only" : "");
        // A read-only catalogue keeps its older forms; the readers take them.
        if (!ReadOnly)
            runDataPasses(Query);
        return TCatalogueResult::Ok;
    }

    if (!templateFilesPresent())
        return TCatalogueResult::MissingTemplate;
    // The catalogue is made whole under a name of its own and only then given its name, which
    // is refused when another program made it meanwhile: that one is opened instead.
    qCDebug(lcStore) << "creating" << path;
    const QFileInfo target(path);
    QByteArray temp = NativePath(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                                 QStringLiteral(".corvalis-XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        LastError = QString::fromLocal8Bit(std::strerror(errno));
        return TCatalogueResult::EngineError;
    }
    QFile blank(ProgramFile(QStringLiteral("blank.dat")));
    const QByteArray bytes = blank.open(QIODevice::ReadOnly) ? blank.readAll() : QByteArray();
    QFile out;
    const bool copied = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                        out.write(bytes) == bytes.size() && out.flush();
    out.close();
    const QString tempPath = PathFromNative(temp);
    if (copied) {
        pointAt(tempPath);
        LastError =
            runScript(Query, UnpackScript(ProgramFile(QStringLiteral("data.par")))).Message();
        pointAt(QString());
    } else {
        LastError = out.errorString();
    }
    int placed = -1;
    if (LastError.isEmpty()) {
        placed = ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, NativePath(path).constData(),
                             RENAME_NOREPLACE);
        // A file system without the flag: a hard link is refused just as well.
        if (placed != 0 && errno == EINVAL) {
            placed = ::link(temp.constData(), NativePath(path).constData());
            if (placed == 0)
                ::unlink(temp.constData());
        }
        if (placed != 0 && errno != EEXIST)
            LastError = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (placed != 0)
        ::unlink(temp.constData());
    if (placed != 0 && LastError.isEmpty())
        return OpenCatalogue(path);
    pointAt(path);
    if (!LastError.isEmpty())
        return TCatalogueResult::EngineError;
    runDataPasses(Query);
    return TCatalogueResult::Ok;
}

TCatalogueResult TCatalogue::NewCatalogue(const QString& chosen) {
    if (chosen.isEmpty()) {
        pointAt(DatabasePath);
        return TCatalogueResult::Cancelled;
    }
    const QString path = WithCatalogueExtension(chosen);
    if (!templateFilesPresent())
        return TCatalogueResult::MissingTemplate;
    DatabasePath = path;
    QFile::copy(ProgramFile(QStringLiteral("blank.dat")), path);
    pointAt(path);
    LastError = runScript(Query, UnpackScript(ProgramFile(QStringLiteral("data.par")))).Message();
    pointAt(DatabasePath);
    ReadOnly = false;
    Usable = LastError.isEmpty();
    if (Usable)
        runDataPasses(Query);
    return LastError.isEmpty() ? TCatalogueResult::Ok : TCatalogueResult::EngineError;
}

TCatalogueResult TCatalogue::SaveCatalogueAs(const QString& chosen) {
    if (chosen.isEmpty())
        return TCatalogueResult::Cancelled;
    // The queries of an unusable catalogue point at no file: a copy of that is no catalogue.
    if (!Usable) {
        LastError = WriteRefusal();
        return TCatalogueResult::CopyFailed;
    }
    LastError.clear();
    const QString path = WithCatalogueExtension(chosen);
    // Claim the name first: an existing file, even one that appears meanwhile, is never touched.
    const QByteArray native = NativePath(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        LastError = error == EEXIST ? QStringLiteral("a file of that name exists: ") + path
                                    : QString::fromLocal8Bit(std::strerror(error)) +
                                          QStringLiteral(": ") + path;
        return TCatalogueResult::CopyFailed;
    }
    ::close(fd);
    Query.FinalizePrepared();
    // The engine writes a consistent copy even while this program holds the file open.
    if (Query.ExecSQL(TSqlStatement{{QStringLiteral("vacuum into ?")}, {path}}) < 0) {
        LastError = Query.LastError();
        QFile::remove(path);
        return TCatalogueResult::CopyFailed;
    }
    return TCatalogueResult::Ok;
}

TCatalogueResult TCatalogue::CompactCatalogue() {
    if (!Usable) {
        LastError = WriteRefusal();
        return TCatalogueResult::EngineError;
    }
    Query.FinalizePrepared();
    Query.ExecSQL(QStringLiteral("vacuum"));
    LastError = Query.LastError();
    return Query.LastError().isEmpty() ? TCatalogueResult::Ok : TCatalogueResult::EngineError;
}

int TCatalogue::SchemaVersion() {
    if (Query.ExecSQL(QStringLiteral("select version from data")) <= 0)
        return -1;
    return Query.FieldAsInteger(u"version");
}

QString TCatalogue::Caption() const {
    return QStringLiteral("%1 %2 %3 - %4")
        .arg(QStringLiteral("Corvalis"), QStringLiteral("Pro"), QStringLiteral("5.9"),
             DatabasePath);
}
