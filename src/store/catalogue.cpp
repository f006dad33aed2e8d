#include "store/catalogue.h"

#include "platform/folders.h"
#include "store/packedscript.h"
#include "store/schema.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Runs a script as one transaction, so a failing statement leaves the catalogue as it was
// instead of half upgraded.
// Returns the engine's text on failure, empty on success.
QString runScript(TMySQLite& q, const QByteArray& text) {
    if (q.ExecSQL(QStringLiteral("begin")) < 0)
        return q.LastError().isEmpty() ? QStringLiteral("Error") : q.LastError();
    if (q.ExecSQL(QString::fromUtf8(text)) < 0) {
        QString error = q.LastError();
        if (!q.LastErrorDetail().isEmpty())
            error += QStringLiteral(" (") + q.LastErrorDetail() + QLatin1Char(')');
        q.ExecSQL(QStringLiteral("rollback"));
        return error.isEmpty() ? QStringLiteral("Error") : error;
    }
    if (q.ExecSQL(QStringLiteral("commit")) < 0)
        return q.LastError();
    return QString();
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
    }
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

    if (QFileInfo::exists(path)) {
        pointAt(path);
        bool first = true;
        for (const TSchemaStep& step : SchemaSteps) {
            const QString script = ProgramFile(QString::fromLatin1(step.Script));
            if (!QFileInfo::exists(script))
                continue;
            Query.ExecSQL(first ? QStringLiteral("select * from data;")
                                : QStringLiteral("select * from data"));
            first = false;
            if (Query.RecordCount() > 0 && Query.FieldAsInteger(u"version") < step.Version)
                if (const QString e = runScript(Query, UnpackScript(script)); !e.isEmpty())
                    LastError = e;
        }
        return TCatalogueResult::Ok;
    }

    if (!templateFilesPresent())
        return TCatalogueResult::MissingTemplate;
    QFile::copy(ProgramFile(QStringLiteral("blank.dat")), path);
    pointAt(path);
    LastError = runScript(Query, UnpackScript(ProgramFile(QStringLiteral("data.par"))));
    pointAt(path);
    return LastError.isEmpty() ? TCatalogueResult::Ok : TCatalogueResult::EngineError;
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
    LastError = runScript(Query, UnpackScript(ProgramFile(QStringLiteral("data.par"))));
    pointAt(DatabasePath);
    return LastError.isEmpty() ? TCatalogueResult::Ok : TCatalogueResult::EngineError;
}

TCatalogueResult TCatalogue::SaveCatalogueAs(const QString& chosen) {
    if (chosen.isEmpty())
        return TCatalogueResult::Cancelled;
    LastError.clear();
    const QString path = WithCatalogueExtension(chosen);
    // Claim the name first: an existing file, even one that appears meanwhile, is never touched.
    const QByteArray native = QFile::encodeName(path);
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
