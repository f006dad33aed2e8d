/*
 * Reads a report layout, a text cut into sections by lines starting with '@', and fills it with a
 * report's data as HTML or as a spreadsheet table. ParseReportLayout cuts sections into literals
 * and value names, refusing unknown names and elements left open, so that ExpandSection later only
 * joins pieces. ExpandReportBody writes the start, the rows with their group sections, and the
 * finish; header and footer, where the page values are allowed, are not part of the body.
 * ReportValue turns a name into text for the body, and ReportTable reuses the pieces as a list of
 * columns.
 */
#include "reports/layout.h"

#include "browse/export.h"
#include "cataloguing/progress.h"
#include "platform/folders.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSizeF>

namespace {
// None stands for the text before the first section and for what follows an @page line; only blank
// text may stand there.
enum class TSection { None, Style, Header, Footer, Start, Group, Row, GroupEnd, Finish };

const QStringList& pageValueNames() {
    static const QStringList names{QStringLiteral("page"), QStringLiteral("pages")};
    return names;
}
const QStringList& contextValueNames() {
    static const QStringList names{QStringLiteral("date"), QStringLiteral("report")};
    return names;
}

bool knownName(const QString& name, TSection section) {
    if (ReportRowValueNames().contains(name) || ReportTotalValueNames().contains(name) ||
        contextValueNames().contains(name))
        return true;
    return (section == TSection::Header || section == TSection::Footer) &&
           pageValueNames().contains(name);
}

// Cuts a section's text into literals and value names.
bool parsePieces(const QString& text, TSection section, int firstLine, TLayoutSection& pieces,
                 QString& error) {
    // Only a letter or underscore followed by letters, digits or underscores counts as a name;
    // "[1]" or "[a b]" stays literal text. Names are stored in lower case, the form the later
    // lookups compare with.
    static const QRegularExpression value(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)\\]"));
    qsizetype at = 0;
    for (auto it = value.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1).toLower();
        if (!knownName(name, section)) {
            const int line = firstLine + int(text.left(m.capturedStart()).count(QLatin1Char('\n')));
            error = QStringLiteral("line %1: unknown value [%2]").arg(line).arg(m.captured(1));
            return false;
        }
        // Empty stretches make no piece: "[date], [report]" becomes a value, the literal ", " and
        // a value.
        if (m.capturedStart() > at)
            pieces << TLayoutPiece{false, text.mid(at, m.capturedStart() - at)};
        pieces << TLayoutPiece{true, name};
        at = m.capturedEnd();
    }
    if (at < text.size())
        pieces << TLayoutPiece{false, text.mid(at)};
    return true;
}

bool parseLength(const QString& text, double& mm) {
    bool ok = false;
    mm = text.toDouble(&ok);
    return ok && mm >= 0 && mm <= 2000;
}

bool parsePage(const QStringList& settings, TPageSetup& page, QString& error) {
    bool landscape = false;
    for (const QString& s : settings) {
        // Without '=' left(-1) returns the whole text, so a bare "gap" is a known key with an
        // empty value and ends as a bad setting, not an unknown one.
        const qsizetype eq = s.indexOf(QLatin1Char('='));
        const QString key = s.left(eq).toLower();
        const QString v = eq < 0 ? QString() : s.mid(eq + 1);
        bool ok = true;
        if (key == QLatin1String("paper")) {
            static const QHash<QString, QSizeF> papers{{QStringLiteral("a4"), {210, 297}},
                                                       {QStringLiteral("a5"), {148, 210}},
                                                       {QStringLiteral("letter"), {215.9, 279.4}}};
            const QStringList wh = v.toLower().split(QLatin1Char('x'));
            if (papers.contains(v.toLower())) {
                page.WidthMm = papers[v.toLower()].width();
                page.HeightMm = papers[v.toLower()].height();
            } else {
                // Custom paper such as "100x150". parseLength lets zero through for margins and
                // gaps, so the sides are tested again here.
                ok = wh.size() == 2 && parseLength(wh[0], page.WidthMm) &&
                     parseLength(wh[1], page.HeightMm) && page.WidthMm > 0 && page.HeightMm > 0;
            }
        } else if (key == QLatin1String("orientation")) {
            ok = v == QLatin1String("portrait") || v == QLatin1String("landscape");
            // Only noted here and applied after the loop, so it does not matter whether paper
            // comes before or after orientation.
            landscape = v == QLatin1String("landscape");
        } else if (key == QLatin1String("margins")) {
            ok = parseLength(v, page.MarginMm);
        } else if (key == QLatin1String("gap")) {
            ok = parseLength(v, page.GapMm);
        } else if (key == QLatin1String("columns")) {
            page.Columns = v.toInt(&ok);
            ok = ok && page.Columns >= 1 && page.Columns <= 8;
        } else {
            error = QStringLiteral("unknown page setting %1").arg(s);
            return false;
        }
        if (!ok) {
            error = QStringLiteral("bad page setting %1").arg(s);
            return false;
        }
    }
    if (landscape && page.WidthMm < page.HeightMm)
        std::swap(page.WidthMm, page.HeightMm);
    // The width left for all columns together: A4 with margins of 10, two columns and a gap of 5
    // gives 210 - 20 - 5 = 185.
    const double body = page.WidthMm - 2 * page.MarginMm - (page.Columns - 1) * page.GapMm;
    if (body < 10 || page.HeightMm - 2 * page.MarginMm < 10) {
        error = QStringLiteral("the margins leave no room on the page");
        return false;
    }
    return true;
}

// An element a section opened and has not closed yet.
struct TOpenElement {
    QString Name;
    int Line = 0;
    // Not owned: points at the section names in ParseReportLayout's static table.
    const char* Section = "";
};

// Elements that close no element and that nothing closes.
bool isVoidElement(const QString& name) {
    static const QStringList names{"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                   "input", "link", "meta", "param", "source", "track", "wbr"};
    return names.contains(name);
}

// Elements whose end the next sibling or the parent's end implies: left open, they do not nest
// deeper from one row to the next.
bool endIsImplied(const QString& name) {
    static const QStringList names{"p",  "li",    "dt",    "dd",       "tr",     "td",
                                   "th", "thead", "tbody", "tfoot",    "option", "optgroup",
                                   "rb", "rt",    "rp",    "colgroup", "caption"};
    return names.contains(name);
}

// Follows the elements the text opens and closes onto open. A closing tag closes the latest
// element of its name and whatever was opened inside it.
void trackElements(const QString& text, int firstLine, const char* section,
                   QList<TOpenElement>& open) {
    const qsizetype n = text.size();
    int line = firstLine;
    qsizetype counted = 0;
    // Counts newlines only from where the last call stopped, so positions must never go backwards;
    // no stretch of text is counted twice.
    const auto lineAt = [&](qsizetype at) {
        line += int(QStringView(text).mid(counted, at - counted).count(QLatin1Char('\n')));
        counted = at;
        return line;
    };
    for (qsizetype i = text.indexOf(QLatin1Char('<')); i >= 0 && i + 1 < n;
         i = text.indexOf(QLatin1Char('<'), i + 1)) {
        // Tags inside a comment do not count, and a comment that never ends hides the rest of the
        // text.
        if (text.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = text.indexOf(QLatin1String("-->"), i + 4);
            if (end < 0)
                return;
            i = end;
            continue;
        }
        const bool closing = text.at(i + 1) == QLatin1Char('/');
        qsizetype at = i + (closing ? 2 : 1);
        const qsizetype start = at;
        while (at < n && (text.at(at).isLetterOrNumber()) && text.at(at).unicode() < 128)
            ++at;
        if (at == start || !text.at(start).isLetter())
            continue; // "a < b", "<!DOCTYPE ...>"
        const QString name = text.mid(start, at - start).toLower();
        // The tag's end, quotes respected: "a>b" in a value does not end it.
        QChar quote;
        for (; at < n; ++at) {
            const QChar c = text.at(at);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                break;
            }
        }
        const bool selfClosing = at < n && at > 0 && text.at(at - 1) == QLatin1Char('/');
        if (closing) {
            // Closing "div" with div, b and i open drops all three; a closing tag that matches
            // nothing open is ignored.
            for (qsizetype k = open.size() - 1; k >= 0; --k) {
                if (open.at(k).Name == name) {
                    open.resize(k);
                    break;
                }
            }
        } else if (!selfClosing && !isVoidElement(name)) {
            open.append({name, lineAt(i), section});
            // Style and script hold text, not elements.
            if (name == QLatin1String("style") || name == QLatin1String("script")) {
                const qsizetype end =
                    text.indexOf(QLatin1String("</") + name, at, Qt::CaseInsensitive);
                if (end < 0)
                    return;
                // Leaves the outer search to start at the closing tag, which then takes the
                // element off open in the usual way.
                at = end - 1;
            }
        }
        if (at >= n)
            return;
        i = at;
    }
}

// The first element of open whose end is not implied, as an error; empty when there is none.
QString unclosedError(const QList<TOpenElement>& open) {
    for (const TOpenElement& e : open)
        if (!endIsImplied(e.Name))
            return QStringLiteral("line %1: <%2> in @%3 is never closed")
                .arg(e.Line)
                .arg(e.Name, QLatin1String(e.Section));
    return QString();
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}
} // namespace

// Goes through the lines once: text collects in body, and an '@' line first closes the section
// before it and then chooses the next. layout is reset at the start and filled on the way, so
// after false it may be half filled; after true error is empty.
bool ParseReportLayout(const QString& text, TReportLayout& layout, QString& error) {
    layout = TReportLayout();
    const QStringList lines = text.split(QLatin1Char('\n'));
    TSection section = TSection::None;
    QString body;
    int bodyLine = 0;
    bool haveRow = false;
    // Each section's text and first line, for the check that it closes what it opens.
    QHash<int, std::pair<QString, int>> texts;
    // Files body under the current section, so it has to run before section or body changes. A
    // section given twice keeps the later text, both in texts and in layout.
    auto close = [&]() -> bool {
        TLayoutSection* target = nullptr;
        texts.insert(int(section), {body, bodyLine});
        switch (section) {
        case TSection::None:
            if (!body.trimmed().isEmpty()) {
                error = QStringLiteral("line %1: text before the first section").arg(bodyLine);
                return false;
            }
            return true;
        case TSection::Style:
            layout.Style = body;
            return true;
        case TSection::Header:
            target = &layout.Header;
            break;
        case TSection::Footer:
            target = &layout.Footer;
            break;
        case TSection::Start:
            target = &layout.Start;
            break;
        case TSection::Group:
            target = &layout.Group;
            break;
        case TSection::Row:
            target = &layout.Row;
            break;
        case TSection::GroupEnd:
            target = &layout.GroupEnd;
            break;
        case TSection::Finish:
            target = &layout.Finish;
            break;
        }
        target->clear();
        return parsePieces(body, section, bodyLine, *target, error);
    };
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Tested before '@' and in every section, style included, so a text line that must start
        // with '#' or '@' needs a blank in front.
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (!line.startsWith(QLatin1Char('@'))) {
            if (body.isEmpty())
                bodyLine = i + 1;
            body += line + QLatin1Char('\n');
            continue;
        }
        if (!close())
            return false;
        body.clear();
        // i counts from 0, so i + 1 is this line and i + 2 the next one, where the new body
        // starts.
        bodyLine = i + 2;
        QStringList words = line.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString keyword = words.isEmpty() ? QString() : words.takeFirst().toLower();
        const QString where = QStringLiteral("line %1: ").arg(i + 1);
        if (keyword == QLatin1String("page")) {
            if (!parsePage(words, layout.Page, error)) {
                error.prepend(where);
                return false;
            }
            section = TSection::None;
            continue;
        }
        if (keyword == QLatin1String("group")) {
            if (words.size() != 1 || !ReportRowValueNames().contains(words[0].toLower())) {
                error = where + QStringLiteral("@group needs the name of a row value");
                return false;
            }
            layout.GroupBy = words[0].toLower();
            section = TSection::Group;
            continue;
        }
        if (!words.isEmpty()) {
            error = where + QStringLiteral("@%1 takes nothing after it").arg(keyword);
            return false;
        }
        static const QHash<QString, TSection> sections{
            {QStringLiteral("style"), TSection::Style},
            {QStringLiteral("header"), TSection::Header},
            {QStringLiteral("footer"), TSection::Footer},
            {QStringLiteral("start"), TSection::Start},
            {QStringLiteral("row"), TSection::Row},
            {QStringLiteral("groupend"), TSection::GroupEnd},
            {QStringLiteral("finish"), TSection::Finish}};
        if (!sections.contains(keyword)) {
            error = where + QStringLiteral("unknown section @%1").arg(keyword);
            return false;
        }
        section = sections[keyword];
        haveRow = haveRow || section == TSection::Row;
    }
    // The last section has no '@' line after it to close it.
    if (!close())
        return false;
    if (!haveRow) {
        error = QStringLiteral("no @row section");
        return false;
    }
    // An element a row opens and never closes nests every later row one level deeper, and the
    // text layout's time grows past any wait. Sections that repeat or stand alone close what
    // they open; @group's elements may close in @groupend, @start's in @finish.
    static const struct {
        TSection Sections[2];
        const char* Names[2];
    } units[] = {
        {{TSection::Header, TSection::None}, {"header", ""}},
        {{TSection::Footer, TSection::None}, {"footer", ""}},
        {{TSection::Row, TSection::None}, {"row", ""}},
        {{TSection::Group, TSection::GroupEnd}, {"group", "groupend"}},
        {{TSection::Start, TSection::Finish}, {"start", "finish"}},
    };
    for (const auto& unit : units) {
        // One list serves both sections of a unit, which lets an element opened in @start be
        // closed in @finish. A section missing from the layout is skipped, so a @group that opens
        // a div without any @groupend is an error.
        QList<TOpenElement> open;
        for (int k = 0; k < 2; ++k)
            if (unit.Sections[k] != TSection::None && texts.contains(int(unit.Sections[k])))
                trackElements(texts[int(unit.Sections[k])].first,
                              texts[int(unit.Sections[k])].second, unit.Names[k], open);
        error = unclosedError(open);
        if (!error.isEmpty())
            return false;
    }
    return true;
}

bool LoadReportLayout(const QString& path, TReportLayout& layout, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error =
            QStringLiteral("%1: the layout file cannot be read (%2)").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll gives back what it got even after a read error, so a layout cut short is caught
    // here.
    if (f.error() != QFileDevice::NoError) {
        error =
            QStringLiteral("%1: the layout file cannot be read (%2)").arg(path, f.errorString());
        return false;
    }
    if (!ParseReportLayout(QString::fromUtf8(bytes), layout, error)) {
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

QString ReportLayoutPath(int kind) {
    return ProgramFile(ReportLayoutName(kind));
}

QString ReportPageValue(const QString& text) {
    if (text.size() <= ReportPageValueLength)
        return text;
    // One character is kept free for the ellipsis, so the result never exceeds the limit: with a
    // limit of 10, a text of 11 characters becomes 9 and the ellipsis.
    qsizetype keep = ReportPageValueLength - 1;
    // Never half a character outside the basic plane.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString ExpandSection(const TLayoutSection& section,
                      const std::function<QString(const QString& name)>& value) {
    // Literals are the layout's own markup and go out as they are; only values are escaped.
    // Shortening comes before escaping, so an escaped character is never cut in two.
    QString out;
    for (const TLayoutPiece& p : section)
        out += p.IsValue ? escaped(ReportPageValue(value(p.Text))) : p.Text;
    return out;
}

QString ReportValue(const TReportData& data, const TReportRow* row, const TReportContext& context,
                    const QString& name) {
    // Totals are looked up first and need no row; a name that passes all the tests is taken as a
    // row value, empty when there is no row.
    if (ReportTotalValueNames().contains(name))
        return ReportTotalValue(data, name);
    if (name == QLatin1String("date"))
        return context.Date;
    if (name == QLatin1String("report"))
        return context.Report;
    return row ? ReportRowValue(*row, data.Kind, name) : QString();
}

TReportResult ExpandReportBody(const TReportLayout& layout, const TReportData& data,
                               const TReportContext& context, QString& html, TProgress* progress) {
    html.clear();
    const TReportRow* first = data.Rows.empty() ? nullptr : &data.Rows.front();
    // value reads current through a reference, so moving this pointer decides which row the next
    // section shows. @start and @finish show the first row.
    const TReportRow* current = first;
    const auto value = [&](const QString& name) {
        return ReportValue(data, current, context, name);
    };
    html += ExpandSection(layout.Start, value);
    const size_t n = data.Rows.size();
    // Progress and cancelling are looked at about every hundredth of the rows: 1000 rows give a
    // step of 10, fewer than 200 a step of 1.
    const size_t perStep = std::max<size_t>(1, n / 100);
    if (progress)
        progress->StartProgress(100);
    QString groupValue;
    for (size_t r = 0; r < n; ++r) {
        if (progress && r % perStep == 0) {
            if (!progress->Running) {
                html.clear();
                return {TReportStatus::Cancelled, QString()};
            }
            if (r > 0)
                progress->StepProgress();
        }
        current = &data.Rows[r];
        if (!layout.GroupBy.isEmpty()) {
            const QString v = ReportRowValue(*current, data.Kind, layout.GroupBy);
            // Compares with the previous row only, so rows have to arrive sorted by the group
            // value; a value that comes back later opens a second group of the same name.
            if (r == 0 || v != groupValue) {
                if (r > 0) {
                    const TReportRow* keep = current;
                    // The closing section belongs to the group just ended, so its values come from
                    // that group's last row.
                    current = &data.Rows[r - 1];
                    html += ExpandSection(layout.GroupEnd, value);
                    current = keep;
                }
                groupValue = v;
                html += ExpandSection(layout.Group, value);
            }
        }
        html += ExpandSection(layout.Row, value);
    }
    // The loop closes a group only when the next one starts, so the last is closed here, with
    // current still on the last row.
    if (!layout.GroupBy.isEmpty() && n > 0)
        html += ExpandSection(layout.GroupEnd, value);
    current = first;
    html += ExpandSection(layout.Finish, value);
    return {};
}

TXlsxTable ReportTable(const TReportLayout& layout, const TReportData& data) {
    // Columns follow the first use of each row value, @group before @row, and a name used in both
    // gives one column. Literals and names that are not row values make none.
    QStringList names;
    for (const TLayoutSection* s : {&layout.Group, &layout.Row})
        for (const TLayoutPiece& p : *s)
            if (p.IsValue && ReportRowValueNames().contains(p.Text) && !names.contains(p.Text))
                names << p.Text;
    TXlsxTable table;
    table.SheetName = ReportKindText(data.Kind);
    table.Header = names;
    table.RowCount = int(data.Rows.size());
    // data is held by reference and must outlive the table; names is copied, as it ends with this
    // function.
    table.Row = [&data, names](int r) {
        const TReportRow& row = data.Rows[size_t(r)];
        QVariantList cells;
        for (const QString& name : names) {
            // Handed over in its own type, while the other cells are text.
            if (name == QLatin1String("files"))
                cells << QVariant(row.Files);
            else
                cells << ReportRowValue(row, data.Kind, name);
        }
        return cells;
    };
    return table;
}
