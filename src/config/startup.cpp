/*
 * Turns the command line into a request and carries the main window's values between the settings
 * file and memory. ParseCommandLine decides from the first argument alone, and
 * WithAbsoluteAddFolder relies on it to tell whether the rest are folders. TMainSettings is read
 * at start and written back at close, when Write also stores what ReadSystemInfo finds out about
 * the machine. Read and Write must agree on key names and on the numbering of the folder lists, or
 * a stored value is lost at the next start.
 */
#include "config/startup.h"

#include "platform/folders.h"
#include "platform/settings.h"

#include <QFile>
#include <QFileInfo>
#include <sys/utsname.h>

// The add switch is tested before the catalogue name, and each branch fills its own fields, so a
// result asks for folders or for a catalogue but not both. An empty list or an unknown first
// argument gives the default TCommandLine.
TCommandLine ParseCommandLine(const QStringList& args) {
    TCommandLine cmd;
    if (args.isEmpty())
        return cmd;
    const QString& first = args.at(0);
    if (first == QLatin1String("/ADD") || first == QLatin1String("-f")) {
        cmd.Add = true;
        // Starts at 1 to step over the switch itself. Empty arguments are dropped, so "-f", "",
        // "/a", "/b" gives the folders "/a" and "/b". With no folder at all, Add is still true and
        // AddFolder is empty.
        for (qsizetype i = 1; i < args.size(); ++i)
            if (!args.at(i).isEmpty())
                cmd.AddFolders << args.at(i);
        cmd.AddFolder = cmd.AddFolders.value(0);
        return cmd;
    }
    if (first.toUpper().endsWith(QLatin1String(".QVR"))) {
        const QString name = QFileInfo(first).fileName();
        cmd.Database = name;
        // A relative name means the data folder, whatever the current folder is.
        cmd.CataloguePath = first.startsWith(QLatin1Char('/')) ? first : DataFolder() + name;
    }
    return cmd;
}

QString StandardOptionAnswer(const QStringList& args) {
    const QString first = args.value(0);
    if (first == QLatin1String("--version") || first == QLatin1String("-v"))
        return QStringLiteral("corvalis %1\n").arg(QLatin1String(ProductVersion));
    if (first != QLatin1String("--help") && first != QLatin1String("-h"))
        return QString();
    return QStringLiteral(
        "usage: corvalis [CATALOGUE.qvr]\n"
        "       corvalis -f FOLDER...\n"
        "       corvalis --help | --version\n"
        "\n"
        "Media catalogue for music and video collections.\n"
        "\n"
        "  CATALOGUE.qvr   open this catalogue (a name without a folder: in the data folder)\n"
        "  -f, /ADD FOLDER catalogue the folders once the window is shown\n"
        "  -h, --help      show this help and end\n"
        "  -v, --version   show the version and end\n"
        "\n"
        "A second start hands its command line to the window already open.\n"
        "corvalis-cli does the same work from scripts: corvalis-cli help.\n");
}

// Must run in the process the user started, since a relative folder is resolved against its
// current folder: in /music, "-f", "Rock" becomes "-f", "/music/Rock". Other command lines come
// back unchanged; a catalogue name does not depend on the current folder.
QStringList WithAbsoluteAddFolder(const QStringList& args) {
    QStringList out = args;
    if (!ParseCommandLine(args).Add)
        return out;
    for (qsizetype i = 1; i < out.size(); ++i)
        if (!out.at(i).isEmpty())
            out[i] = QFileInfo(out.at(i)).absoluteFilePath();
    return out;
}

void TMainSettings::Read(const TSettingsKey& key, const TWindowGeometry& design) {
    database = key.ReadString(QStringLiteral("database"), QStringLiteral("media.qvr"));
    if (database.isEmpty())
        database = QStringLiteral("media.qvr");
    // A stored path wins over the name, which is resolved only when no path is stored. The name
    // must be settled first, because it is the input to that step.
    DatabasePath = key.ReadString(QStringLiteral("DatabasePath"));
    if (DatabasePath.isEmpty())
        DatabasePath = ResolveCataloguePath(database);
    Maximize = key.ReadBool(QStringLiteral("Maximize"), false);
    Geometry = design;
    if (!Maximize) {
        Geometry.Left = key.ReadInteger(QStringLiteral("Left"), design.Left);
        Geometry.Top = key.ReadInteger(QStringLiteral("Top"), design.Top);
        Geometry.Width = key.ReadInteger(QStringLiteral("Width"), design.Width);
        Geometry.Height = key.ReadInteger(QStringLiteral("Height"), design.Height);
        // A stored size the window cannot have is a damaged value, not a wish.
        if (Geometry.Width < 200 || Geometry.Height < 150) {
            // Width and height are replaced as a pair even if just one is too small: a stored 180
            // by 600 gives the design size in both. The position is kept.
            Geometry.Width = design.Width;
            Geometry.Height = design.Height;
        }
    }
    SplitterTreeLeft = key.ReadInteger(QStringLiteral("SplitterTreeLeft"), 230);
    SplitterTree = key.ReadBool(QStringLiteral("SplitterTree"), false);
    SplitterOut = key.ReadBool(QStringLiteral("SplitterOut"), true);
    SplitterTempLeft = key.ReadInteger(QStringLiteral("SplitterTempLeft"), 185);
    SplitterTemp = key.ReadBool(QStringLiteral("SplitterTemp"), false);
    debug = key.ReadBool(QStringLiteral("debug"), false);
    Language = key.ReadString(QStringLiteral("Language"), QStringLiteral("English"));
    ActiveColumn = key.ReadString(QStringLiteral("ActiveColumn"), QStringLiteral("Default"));
    for (int i = 0; i < FileColumnCount; ++i)
        Column[static_cast<size_t>(i)] = key.ReadInteger(QStringLiteral("Column%1").arg(i), 0);

    // Reads entries numbered from 1, up to the stored count and at most MaxRememberedFolders, so a
    // damaged count of 5000 reads 10 entries and a negative one none. Empty entries are passed
    // over, so the list can be shorter than the count.
    auto readList = [&key](const QString& countName, const QString& prefix) {
        QStringList list;
        const int count = qMin(key.ReadInteger(countName, 0), MaxRememberedFolders);
        for (int i = 1; i <= count; ++i) {
            const QString folder = key.ReadString(prefix + QString::number(i));
            if (!folder.isEmpty())
                list << folder;
        }
        return list;
    };
    CopyTo = readList(QStringLiteral("KolCopy"), QStringLiteral("CopyTo"));
    MoveTo = readList(QStringLiteral("KolMove"), QStringLiteral("MoveTo"));
}

void TMainSettings::Write(TSettingsKey& key, const TCloseState& state) const {
    const TSystemInfo sys = ReadSystemInfo();
    key.WriteString(QStringLiteral("database"), database);
    key.WriteString(QStringLiteral("DatabasePath"), DatabasePath);
    key.WriteString(QStringLiteral("Language"), Language);
    key.WriteString(QStringLiteral("ExecPath"), state.ExecPath);
    key.WriteString(QStringLiteral("Build"), QString::fromLatin1(ProductBuild));
    key.WriteString(QStringLiteral("Build2"), QString::fromLatin1(ProductBuildText));
    key.WriteString(QStringLiteral("Windows"), sys.Windows);
    key.WriteString(QStringLiteral("ProcessorName"), sys.ProcessorName);
    key.WriteString(QStringLiteral("ProcessorVendor"), sys.ProcessorVendor);
    key.WriteInteger(QStringLiteral("ProcessorFrequency"), sys.ProcessorFrequency);

    for (int i = 0; i < FileColumnCount; ++i)
        key.WriteInteger(QStringLiteral("Column%1").arg(i), Column[static_cast<size_t>(i)]);
    key.WriteString(QStringLiteral("ActiveColumn"), ActiveColumn);

    // While the window is maximized the four stored values stay as they are, so the last normal
    // position and size survive until a close in normal state.
    if (!state.WindowMaximized) {
        key.WriteInteger(QStringLiteral("Left"), Geometry.Left);
        key.WriteInteger(QStringLiteral("Top"), Geometry.Top);
        key.WriteInteger(QStringLiteral("Width"), Geometry.Width);
        key.WriteInteger(QStringLiteral("Height"), Geometry.Height);
    }

    // A collapsed pane has no width worth keeping; the last open width stays stored.
    key.WriteBool(QStringLiteral("SplitterTree"), SplitterTree);
    if (!SplitterTree)
        key.WriteInteger(QStringLiteral("SplitterTreeLeft"), SplitterTreeLeft);
    key.WriteBool(QStringLiteral("SplitterOut"), SplitterOut);
    key.WriteBool(QStringLiteral("SplitterTemp"), SplitterTemp);
    if (!SplitterTemp)
        key.WriteInteger(QStringLiteral("SplitterTempLeft"), SplitterTempLeft);

    // Writes the count and then the entries from 1, as readList expects. When a list got shorter,
    // entries beyond the count may stay in the file but are not read: with a count of 2, an older
    // CopyTo3 has no effect.
    auto writeList = [&key](const QString& countName, const QString& prefix,
                            const QStringList& list) {
        const int count = static_cast<int>(qMin<qsizetype>(list.size(), MaxRememberedFolders));
        key.WriteInteger(countName, count);
        for (int i = 0; i < count; ++i)
            key.WriteString(prefix + QString::number(i + 1), list.at(i));
    };
    writeList(QStringLiteral("KolCopy"), QStringLiteral("CopyTo"), CopyTo);
    writeList(QStringLiteral("KolMove"), QStringLiteral("MoveTo"), MoveTo);

    key.WriteString(QStringLiteral("ExplorerMenuCaption"), state.ExplorerMenuCaption);
    key.WriteString(QStringLiteral("ExplorerMenuHint"), state.ExplorerMenuHint);
}

TSystemInfo ReadSystemInfo(const QString& cpuinfo) {
    TSystemInfo info;
    struct utsname u {};
    if (uname(&u) == 0)
        info.Windows =
            QStringLiteral("Linux %1 %2")
                .arg(QString::fromLocal8Bit(u.release), QString::fromLocal8Bit(u.machine))
                .trimmed();
    else
        info.Windows = QStringLiteral("Linux");

    QString text = cpuinfo;
    if (text.isEmpty()) {
        QFile f(QStringLiteral("/proc/cpuinfo"));
        // /proc files report size 0; read a bounded amount, the first processor is enough.
        if (f.open(QIODevice::ReadOnly))
            text = QString::fromLocal8Bit(f.read(64 * 1024));
    }
    // Each field takes its first match, because the tests below want it still unset; later
    // processors in the text do not change what was already found.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString name = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (name.isEmpty() && value.isEmpty())
            continue;
        // The frequency is rounded to whole MHz, so 2399.998 is kept as 2400; a text that is not a
        // number converts to 0 and leaves the field open for a later line.
        if (info.ProcessorVendor.isEmpty() && name == QLatin1String("vendor_id"))
            info.ProcessorVendor = value;
        else if (info.ProcessorName.isEmpty() &&
                 (name == QLatin1String("model name") || name == QLatin1String("Model")))
            info.ProcessorName = value.left(48);
        else if (info.ProcessorFrequency == 0 && name == QLatin1String("cpu MHz"))
            info.ProcessorFrequency = qRound(value.toDouble());
        else if (info.ProcessorVendor.isEmpty() && name == QLatin1String("CPU implementer"))
            info.ProcessorVendor = value;
    }
    // The text may have no name or vendor line, or be unreadable; these defaults keep both fields
    // from being empty. The frequency simply stays 0 when unknown.
    if (info.ProcessorName.isEmpty())
        info.ProcessorName = QStringLiteral("Unidentified CPU");
    if (info.ProcessorVendor.isEmpty())
        info.ProcessorVendor = QStringLiteral("Unidentified");
    return info;
}

QString MakerUrl() {
    const TSettingsKey key;
    return key.ReadString(QStringLiteral("URL"), QString::fromLatin1(DefaultMakerUrl));
}
