#include "platform/textfold.h"

namespace {

// Letters that carry their mark inside the glyph (no canonical decomposition) or are ligatures.
// Each is one a reader types without the mark or as its two letters: ß as "ss" (German writes it
// so itself), æ and œ as "ae" and "oe", ø, ł, đ, ħ, ŧ and ƀ without their stroke, dotless ı as i.
// Thorn and eth stay: they are letters of their own, not marked ones.
struct TLetter {
    char16_t Letter;
    const char16_t* Plain;
};
constexpr TLetter Replacements[] = {
    {u'ß', u"ss"}, {u'ẞ', u"ss"}, {u'æ', u"ae"}, {u'œ', u"oe"}, {u'ø', u"o"}, {u'ł', u"l"},
    {u'đ', u"d"},  {u'ħ', u"h"},  {u'ŧ', u"t"},  {u'ƀ', u"b"},  {u'ı', u"i"}, {u'ſ', u"s"},
};

QStringView replacement(char16_t c) {
    for (const TLetter& l : Replacements)
        if (l.Letter == c)
            return QStringView(l.Plain);
    return {};
}

bool isMark(QChar c) {
    const QChar::Category k = c.category();
    return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining ||
           k == QChar::Mark_Enclosing;
}

// Scripts whose marks are accents: a marked letter is still its base letter to a reader.
bool marksAreAccents(QChar::Script s) {
    return s == QChar::Script_Latin || s == QChar::Script_Greek;
}

} // namespace

QString FoldCase(const QString& text) {
    return text.toCaseFolded();
}

QString FoldForSearch(const QString& text) {
    // Composed first, so a letter typed as base and mark (и and a breve) is the one letter (й)
    // that Cyrillic keeps.
    const QString composed = text.toCaseFolded().normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    // The script of the last letter: a combining mark after it is dropped only when that script
    // treats marks as accents. Stress marks on Cyrillic vowels are dropped too: they mark no
    // letter of the alphabet.
    QChar::Script base = QChar::Script_Common;
    for (qsizetype i = 0; i < composed.size(); ++i) {
        const QChar c = composed[i];
        if (c.isSurrogate()) {
            out += c;
            base = QChar::Script_Common;
            continue;
        }
        if (isMark(c)) {
            const bool stress =
                base == QChar::Script_Cyrillic && (c.unicode() == 0x0300 || c.unicode() == 0x0301);
            if (!marksAreAccents(base) && !stress)
                out += c;
            continue;
        }
        if (const QStringView r = replacement(c.unicode()); !r.isEmpty()) {
            out += r;
            base = QChar::Script_Latin;
            continue;
        }
        base = c.script();
        if (c.unicode() < 0x80 || !marksAreAccents(base)) {
            out += c;
            continue;
        }
        // Compatibility form as well: ligatures (ﬁ, ĳ) and full-width letters become plain ones.
        const QString parts = QString(c).normalized(QString::NormalizationForm_KD);
        for (QChar p : parts)
            if (!isMark(p))
                out += p.toCaseFolded();
    }
    return out;
}

QByteArray FoldForSearchUtf8(const char* text, int size) {
    int i = 0;
    while (i < size && static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    if (i == size) {
        QByteArray out(text, size);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return out;
    }
    return FoldForSearch(QString::fromUtf8(text, size)).toUtf8();
}
