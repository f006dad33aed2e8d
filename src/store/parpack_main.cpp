// Build tool: packs the SQL sources into the shipped script files and writes the empty
// catalogue template.
#include "store/packedscript.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <sqlite3.h>

namespace {
int usage() {
    std::fprintf(stderr, "usage: corvalis-parpack pack IN.sql OUT.par\n"
                         "       corvalis-parpack unpack IN.par\n"
                         "       corvalis-parpack blank OUT.dat\n");
    return 2;
}

int pack(const QString& in, const QString& out) {
    QFile src(in);
    if (!src.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(in));
        return 1;
    }
    const QByteArray text = src.readAll();
    const QByteArray packed = PackScript(text);
    QByteArray check;
    if (!UnpackScriptData(packed, check) || check != text) {
        std::fprintf(stderr, "packing %s does not round-trip\n", qPrintable(in));
        return 1;
    }
    QFile dst(out);
    if (!dst.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        dst.write(packed) != packed.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}

// A valid database without tables. The application id marks it as ours and makes the engine
// write the header, so the file is not zero bytes long.
int blank(const QString& out) {
    QFile::remove(out);
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(out);
    int rc = sqlite3_open(name.constData(), &db);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "pragma page_size=4096; pragma application_id=1129469516;", nullptr,
                          nullptr, nullptr);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("pack"))
        return pack(args[2], args[3]);
    if (args.size() == 3 && args[1] == QLatin1String("blank"))
        return blank(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("unpack")) {
        const QByteArray text = UnpackScript(args[2]);
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        return 0;
    }
    return usage();
}
