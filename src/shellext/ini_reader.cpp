/*
 * Reads INI text into a flat map and decodes values on request. Load fetches the file and hands it
 * to LoadText, which joins continued lines, tracks the current section and stores each value raw
 * under its decoded key. Values stay escaped in the map because quotes and backslashes decide
 * whether a comma separates list items; String undoes them through UnescapeValue at lookup, and
 * Bool builds on String. Decoding of keys and values gathers UTF-16 units first, so that two
 * escapes forming a surrogate pair end up as one UTF-8 character.
 */
#include "shellext/ini_reader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// A settings file is small; anything larger is not one and is not read into a file manager.
constexpr std::streamsize MaxFileSize = 4 * 1024 * 1024;

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Escapes name UTF-16 code units, so text is gathered as UTF-16 and turned into UTF-8 at the end.
void appendUtf8AsUtf16(std::u16string& out, std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // U+FFFD with a length of 1 is the fallback: a malformed sequence costs one byte, and
        // decoding resumes at the next one.
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xF4) {
            len = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            // Keeps the payload bits of the lead byte. For E2 82 AC the length is 3 and the mask
            // 0x0F, leaving 2; the two following bytes add six bits each, giving 0x20AC.
            char32_t v = b & (0x3F >> (len - 1));
            bool ok = i + len <= s.size();
            for (size_t k = 1; ok && k < len; ++k) {
                const auto c = static_cast<unsigned char>(s[i + k]);
                ok = (c & 0xC0) == 0x80;
                v = (v << 6) | (c & 0x3F);
            }
            // The smallest code point that needs this length, so overlong forms are refused: E0 80
            // 80 decodes to 0, below 0x800, and comes out as three U+FFFD, one per byte.
            const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
            if (ok && v >= min && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF))
                cp = v;
            else
                len = 1;
        }
        if (cp >= 0x10000) {
            // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600 after the
            // subtraction, which splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
}

std::string toUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate joins with a low one right after it, and the extra increment consumes
        // that second unit. A surrogate without its partner has no valid UTF-8 form and becomes
        // U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // Changes ASCII letters and nothing else, so the result does not depend on the process's
    // locale and UTF-8 bytes pass unchanged.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return out;
}

// The value part of a line up to a comment: ";" outside quotes.
std::string_view withoutComment(std::string_view s) {
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        // Steps over the escaped character too, so that \" does not toggle the quoted state and \;
        // does not start a comment.
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == '"') {
            quoted = !quoted;
        } else if (s[i] == ';' && !quoted) {
            return s.substr(0, i);
        }
    }
    return s;
}

} // namespace

bool TIniFile::Load(const std::string& path) {
    // Cleared before the file is opened, so a failed load does not leave the values of an earlier
    // one.
    values_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string text;
    // One byte more than the limit is requested: a file of exactly MaxFileSize is accepted, and a
    // larger one shows itself by filling the extra byte. A shorter file ends the read with the
    // fail bit set, which is why bad() is tested below and not the stream itself.
    text.resize(static_cast<size_t>(MaxFileSize) + 1);
    in.read(text.data(), MaxFileSize + 1);
    const std::streamsize got = in.gcount();
    if (got > MaxFileSize || in.bad())
        return false;
    text.resize(static_cast<size_t>(got));
    LoadText(text);
    return true;
}

void TIniFile::LoadText(std::string_view text) {
    values_.clear();
    std::string group;
    size_t pos = 0;
    while (pos < text.size()) {
        // A line ending in an unescaped backslash goes on in the next one.
        std::string line;
        for (;;) {
            size_t end = text.find_first_of("\r\n", pos);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view part = text.substr(pos, end - pos);
            pos = end;
            if (pos < text.size()) {
                const char c = text[pos++];
                // A second, different line-end character belongs to the same line end, so "\r\n"
                // counts once, while "\n\n" is a line end followed by an empty line.
                if (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n') && text[pos] != c)
                    ++pos;
            }
            line += part;
            // An odd number of trailing backslashes means the last is unescaped and continues the
            // line; with two, the first escapes the second and the line ends here.
            size_t slashes = 0;
            while (slashes < line.size() && line[line.size() - 1 - slashes] == '\\')
                ++slashes;
            if (slashes % 2 == 0 || pos >= text.size())
                break;
            // The newline stays behind its backslash; UnescapeValue later drops the two together.
            line += '\n';
        }

        const std::string_view l = trimmed(line);
        if (l.empty() || l.front() == ';' || l.front() == '#')
            continue;
        if (l.front() == '[') {
            const size_t close = l.find(']');
            // Without a closing bracket the rest of the line is taken as the name.
            const std::string_view name = l.substr(1, close == l.npos ? l.npos : close - 1);
            const std::string lname = lower(name);
            // [General] holds the keys without a group, so a group really called General is
            // written as [%General] and its keys get the "General/" prefix.
            if (lname == "general")
                group.clear();
            else if (lname == "%general")
                group = "General";
            else
                group = DecodeKey(name);
            continue;
        }
        const size_t eq = l.find('=');
        if (eq == l.npos)
            continue;
        const std::string key = DecodeKey(trimmed(l.substr(0, eq)));
        if (key.empty())
            continue;
        // A key that occurs again replaces the earlier value. The comment is cut before trimming,
        // so the blanks in front of the ";" go as well.
        values_[group.empty() ? key : group + "/" + key] =
            std::string(trimmed(withoutComment(l.substr(eq + 1))));
    }
}

bool TIniFile::Contains(const std::string& key) const {
    return values_.count(key) != 0;
}

std::optional<std::string> TIniFile::String(const std::string& key) const {
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    bool isList = false;
    std::vector<std::string> items = UnescapeValue(it->second, &isList);
    if (isList)
        return std::nullopt;
    // UnescapeValue returns at least one item, even for an empty value, so front() is valid.
    std::string& s = items.front();
    // A doubled "@" stands for a literal one at the start of a text: "@@home" gives "@home".
    if (s.rfind("@@", 0) == 0)
        return s.substr(1);
    // Texts holding a NUL character are marked as such, byte arrays by their kind.
    if (s.rfind("@String(", 0) == 0 && s.back() == ')')
        return s.substr(8, s.size() - 9);
    // The prefix has 11 characters, and 12 counts the closing parenthesis too: "@ByteArray(ab)" is
    // 14 long and yields the 2 characters from position 11.
    if (s.rfind("@ByteArray(", 0) == 0 && s.back() == ')')
        return s.substr(11, s.size() - 12);
    if (s.rfind("@Invalid(", 0) == 0 || s.rfind("@Variant(", 0) == 0)
        return std::nullopt;
    return s;
}

std::optional<bool> TIniFile::Bool(const std::string& key) const {
    const std::optional<std::string> s = String(key);
    if (!s)
        return std::nullopt;
    // Blanks inside quotes survive String, so they are trimmed here: " TRUE " counts as true.
    const std::string v = lower(trimmed(*s));
    if (v == "true" || v == "1")
        return true;
    if (v == "false" || v == "0")
        return false;
    return std::nullopt;
}

std::vector<std::string> TIniFile::UnescapeValue(std::string_view s, bool* isList) {
    std::vector<std::string> items;
    std::u16string cur;
    bool list = false;
    bool inQuotes = false;
    // Set once the current item has had a quote, and kept until the next item: its trailing blanks
    // are then not chopped.
    bool curQuoted = false;
    size_t chopLimit = 0; // escaped characters are never taken for trailing blanks
    size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        chopLimit = cur.size();
    };
    // Removes trailing blanks of an unquoted item down to chopLimit. With a\x20 followed by a
    // plain blank, the limit is 2 after the escape, so the plain blank goes and the escaped one
    // stays.
    const auto chop = [&] {
        if (curQuoted)
            return;
        while (cur.size() > chopLimit && (cur.back() == u' ' || cur.back() == u'\t'))
            cur.pop_back();
    };

    skipBlanks();
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            if (++i >= s.size())
                break;
            const char e = s[i++];
            switch (e) {
            case 'a':
                cur += u'\a';
                break;
            case 'b':
                cur += u'\b';
                break;
            case 'f':
                cur += u'\f';
                break;
            case 'n':
                cur += u'\n';
                break;
            case 'r':
                cur += u'\r';
                break;
            case 't':
                cur += u'\t';
                break;
            case 'v':
                cur += u'\v';
                break;
            case '"':
            case '?':
            case '\'':
            case '\\':
                cur += static_cast<char16_t>(e);
                break;
            case 'x': {
                // As many hex digits as follow, kept to one UTF-16 unit; a writer escapes a
                // digit that follows such an escape.
                if (i >= s.size() || hexValue(s[i]) < 0)
                    break;
                // The mask keeps the low 16 bits: \x41 gives "A", and \x12345 gives 0x2345.
                unsigned v = 0;
                while (i < s.size() && hexValue(s[i]) >= 0)
                    v = ((v << 4) | static_cast<unsigned>(hexValue(s[i++]))) & 0xFFFF;
                cur += static_cast<char16_t>(v);
                break;
            }
            case '\n':
            case '\r':
                break; // a line continuation
            default:
                if (e >= '0' && e <= '7') {
                    // Octal, with as many digits as follow: \101 is 65, "A".
                    unsigned v = static_cast<unsigned>(e - '0');
                    while (i < s.size() && s[i] >= '0' && s[i] <= '7')
                        v = ((v << 3) | static_cast<unsigned>(s[i++] - '0')) & 0xFFFF;
                    cur += static_cast<char16_t>(v);
                }
                break; // an unknown escape drops the character
            }
            chopLimit = cur.size();
        } else if (c == '"') {
            ++i;
            curQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            // The comma closes an item and makes the value a list even when nothing follows: "a,"
            // gives "a" and an empty item.
            chop();
            list = true;
            items.push_back(toUtf8(cur));
            cur.clear();
            curQuoted = false;
            ++i;
            skipBlanks();
        } else {
            // Takes the whole run up to the next special character. Those are ASCII, so a
            // multibyte UTF-8 character reaches the converter in one piece. Starting at i + 1
            // guarantees progress.
            size_t j = i + 1;
            while (j < s.size() && s[j] != '\\' && s[j] != '"' && !(s[j] == ',' && !inQuotes))
                ++j;
            appendUtf8AsUtf16(cur, s.substr(i, j - i));
            i = j;
        }
    }
    chop();
    // The last item has no comma to close it, so it is added here; an empty value thus gives one
    // empty item.
    items.push_back(toUtf8(cur));
    if (isList)
        *isList = list;
    return items;
}

std::string TIniFile::DecodeKey(std::string_view key) {
    std::u16string out;
    for (size_t i = 0; i < key.size();) {
        const char c = key[i];
        if (c == '\\') {
            out += u'/';
            ++i;
        } else if (c == '%' && i + 5 < key.size() && key[i + 1] == 'U' &&
                   hexValue(key[i + 2]) >= 0 && hexValue(key[i + 3]) >= 0 &&
                   hexValue(key[i + 4]) >= 0 && hexValue(key[i + 5]) >= 0) {
            // Four hex digits form one UTF-16 unit: %U20AC gives U+20AC. Characters beyond 16 bits
            // take two such escapes, which toUtf8 joins.
            unsigned v = 0;
            for (size_t k = 2; k < 6; ++k)
                v = (v << 4) | static_cast<unsigned>(hexValue(key[i + k]));
            out += static_cast<char16_t>(v);
            i += 6;
        } else if (c == '%' && i + 2 < key.size() && hexValue(key[i + 1]) >= 0 &&
                   hexValue(key[i + 2]) >= 0) {
            // Two digits name a code unit and not a UTF-8 byte: %E9 is U+00E9, which becomes two
            // bytes in the result.
            out += static_cast<char16_t>(hexValue(key[i + 1]) * 16 + hexValue(key[i + 2]));
            i += 3;
        } else {
            // A "%" without valid hex digits after it lands here and is kept as text, as in
            // "100%".
            size_t j = i + 1;
            while (j < key.size() && key[j] != '\\' && key[j] != '%')
                ++j;
            appendUtf8AsUtf16(out, key.substr(i, j - i));
            i = j;
        }
    }
    return toUtf8(out);
}
