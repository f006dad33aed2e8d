#pragma once

#include <QString>

// Text as the search compares it. Both the stored text and the user's words go through the same
// fold, so a substring of one is found in the other.

// Letter case folded in every script.
QString FoldCase(const QString& text);

// Case folded, and the marks that do not make a letter of their own dropped: "Sinéad" and
// "sinead" fold alike, "Αθήνα" and "αθηνα" too, while Cyrillic "й" stays apart from "и".
QString FoldForSearch(const QString& text);

// The same over UTF-8, for the engine's function; pure ASCII is only lowered.
QByteArray FoldForSearchUtf8(const char* text, int size);
