#pragma once

#include <QByteArray>
#include <QString>

// The packed script files beside the program (data.par, update*.par): the text's length, a
// prefix-code tree and the code bits.

// Unpacks the file; the text "Error" when it cannot be read or is damaged.
QByteArray UnpackScript(const QString& fileName);
// Unpacks packed bytes; false when they are damaged.
bool UnpackScriptData(const QByteArray& packed, QByteArray& text);

// Packs text with a Huffman code in the same layout.
QByteArray PackScript(const QByteArray& text);
