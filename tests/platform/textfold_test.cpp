#include "platform/textfold.h"

#include <gtest/gtest.h>

namespace {
struct TFoldCase {
    const char* in;
    const char* out;
};
} // namespace

TEST(TextFold, SearchFoldDropsAccentsButKeepsLettersOfTheirOwn) {
    const TFoldCase cases[] = {
        {"Sinéad O'Connor", "sinead o'connor"},
        {"Café", "cafe"},
        {"Cafe\xcc\x81", "cafe"}, // e and a combining acute
        {"Dvořák", "dvorak"},
        {"Ÿ Ñ Å Ç Ő Ų", "y n a c o u"},
        {"Tiếng Việt", "tieng viet"},
        {"Straße STRASSE", "strasse strasse"},
        {"Æsir Œuvre", "aesir oeuvre"},
        {"Søren Łódź Đorđe", "soren lodz dorde"},
        {"ĲSSELMEER ﬁn", "ijsselmeer fin"},
        {"ＡＢＣ", "abc"},
        {"Þór Ðóra", "þor ðora"},
        // Greek: tonos and dialytika go, final sigma is sigma.
        {"Αθήνα ΐ Ωδές", "αθηνα ι ωδεσ"},
        // Cyrillic й and ё stay, whether typed whole or as letter and mark; case still folds.
        {"Йошкар-Ола Ёлка", "йошкар-ола ёлка"},
        {"\xd0\x98\xcc\x86", "й"},
        {"Ї ў", "ї ў"},
        // A stress mark on a Cyrillic vowel marks no letter.
        {"мо\xcc\x81ре", "море"},
        // Scripts whose marks are letters or vowels keep them.
        {"हिन्दी", "हिन्दी"},
        {"한국어", "한국어"},
        {"音楽 🎵", "音楽 🎵"},
        {"100% _x_", "100% _x_"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf8(c.in);
        EXPECT_EQ(FoldForSearch(in), QString::fromUtf8(c.out)) << c.in;
        const QByteArray utf8 = in.toUtf8();
        EXPECT_EQ(FoldForSearchUtf8(utf8.constData(), int(utf8.size())), QByteArray(c.out)) << c.in;
    }
}

TEST(TextFold, CaseFoldKeepsAccents) {
    EXPECT_EQ(FoldCase(QStringLiteral("CAFÉ Ёлка")), QStringLiteral("café ёлка"));
}
