#include "browse/cataloguelisting.h"
#include "browse/filelist.h"
#include "browse/search.h"
#include "cataloguing/session.h"
#include "store/catalogue.h"
#include "store/checkup.h"
#include "store/sqlite.h"

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <sqlite3.h>
#include <unistd.h>

// A catalogue is a file people share: whatever its schema and rows hold, the program opens it,
// lists and searches it, and checks it without a crash. The input is statements run on a copy
// of a fresh catalogue before the program opens it (new tables, dropped columns, triggers, views,
// odd rows, another version), or a whole file when it starts with SQLite's header.
namespace {
const QString& blankCatalogue() {
    static const QString path = [] {
        qputenv("CORVALIS_PROGRAM_DIR", CORVALIS_BUILD_PROGRAM_DIR);
        BindSQLiteLibrary();
        const QString made =
            QDir::tempPath() + QStringLiteral("/corvalis-fuzz-blank-%1.qvr").arg(::getpid());
        QFile::remove(made);
        TCatalogue fresh;
        if (fresh.OpenCatalogue(made) != TCatalogueResult::Ok)
            abort();
        return made;
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString& blank = blankCatalogue();
    const QString path = QDir::tempPath() + QStringLiteral("/corvalis-fuzz-%1.qvr").arg(::getpid());
    QFile::remove(path);
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    if (input.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(input);
    } else {
        if (!QFile::copy(blank, path))
            return 0;
        sqlite3* db = nullptr;
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK)
            sqlite3_exec(db, input.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    TCatalogue cat;
    if (cat.OpenCatalogue(path) == TCatalogueResult::Ok) {
        TCatalogueSession session(cat);
        TRootMap roots;
        roots.Load(cat, session.Disks);
        TSearchCriteria criteria;
        TFileRows rows;
        RunSearch(cat.Query, roots, criteria, TSearchOptions(), nullptr, rows);
        criteria.Title = QStringLiteral("a");
        criteria.Artist = QStringLiteral("b");
        RunSearch(cat.Query, roots, criteria, TSearchOptions(), nullptr, rows);
        CheckCatalogue(cat.Query);
    }
    QFile::remove(path);
    return 0;
}
