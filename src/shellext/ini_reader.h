#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The INI form that QSettings writes ("[General]" for keys outside any group, percent-encoded
// key names, quoted and escaped values), read without Qt: a file manager must not load Qt into
// its process.
class TIniFile {
public:
    // False when the file cannot be read; the file then holds no values.
    bool Load(const std::string& path);
    void LoadText(std::string_view text);

    // Keys are "Name" for [General] and "Group/Name" otherwise, as QSettings names them.
    bool Contains(const std::string& key) const;
    // A text value with quotes and escapes undone. Nothing when the key is missing, or when its
    // value is of another kind: a list, or a typed value marked with "@".
    std::optional<std::string> String(const std::string& key) const;
    // "true"/"false"/"1"/"0" in any case; nothing otherwise.
    std::optional<bool> Bool(const std::string& key) const;

    // Undoes a value's quotes and escapes into UTF-8; the items when it is a list (an unquoted
    // comma), else a single item.
    static std::vector<std::string> UnescapeValue(std::string_view raw, bool* isList = nullptr);
    // A section or key name: %XX and %UXXXX decoded, "\" standing for "/".
    static std::string DecodeKey(std::string_view key);

private:
    std::map<std::string, std::string> values_; // key -> raw value
};
