/*
 * Converts script text to and from a Huffman-coded byte form. A header with the text length and
 * the number of distinct bytes is followed either by one byte and its count, or by a table of
 * inner tree nodes and the code bits. The packer numbers inner nodes in the order it creates them,
 * so the root comes last, and the unpacker starts there without being told. Numbers are
 * little-endian and code bits run from the high bit down; both directions must agree on this.
 */
#include "store/packedscript.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cstdint>
#include <queue>
#include <vector>

namespace {
quint32 readU32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 readU16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}
void putU32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}
void putU16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

// Scripts are SQL text of a few hundred kilobytes at most; a larger claim is damage.
constexpr quint32 MaxScriptLength = 64u << 20;
} // namespace

bool UnpackScriptData(const QByteArray& packed, QByteArray& text) {
    text.clear();
    const auto* p = reinterpret_cast<const uchar*>(packed.constData());
    const qsizetype size = packed.size();
    if (size < 6)
        return false;
    const quint32 length = readU32(p);
    const int symbols = readU16(p + 4);
    // Checked before the length is used to reserve memory.
    if (length > MaxScriptLength || symbols < 1 || symbols > 256)
        return false;

    // A lone symbol would need no code bits, so this form stores the byte at offset 6 and its
    // count at 7 to 10, 11 bytes in all.
    if (symbols == 1) {
        if (size < 11)
            return false;
        const quint32 count = readU32(p + 7);
        if (count > MaxScriptLength)
            return false;
        text = QByteArray(qsizetype(std::min(count, length)), char(p[6]));
        return true;
    }

    const int nodes = symbols - 1;
    // Each inner node takes two 16-bit child numbers. With 3 symbols there are 2 nodes, so the
    // table takes 8 bytes and the code bits start at offset 14.
    const qsizetype treeEnd = 6 + qsizetype(nodes) * 4;
    if (size < treeEnd)
        return false;
    // children[k] = {bit 0 child, bit 1 child} of node 256 + k
    std::vector<std::array<quint16, 2>> children(static_cast<std::size_t>(nodes));
    for (int k = 0; k < nodes; ++k) {
        children[std::size_t(k)] = {readU16(p + 6 + 4 * k), readU16(p + 8 + 4 * k)};
        // A larger child number would index past the end of children while decoding.
        for (quint16 c : children[std::size_t(k)])
            if (c >= 256 + nodes)
                return false;
    }
    const int root = 254 + symbols;

    text.reserve(qsizetype(length));
    // Kept across input bytes, because a code may begin in one byte and end in the next.
    int node = root;
    for (qsizetype i = treeEnd; i < size && quint32(text.size()) < length; ++i) {
        const uchar byte = p[i];
        for (int bit = 7; bit >= 0; --bit) {
            node = children[std::size_t(node - 256)][(byte >> bit) & 1];
            if (node < 256) {
                text.append(char(node));
                // Stopping in mid-byte keeps the padding bits from being decoded as further text.
                if (quint32(text.size()) == length)
                    break;
                node = root;
            } else if (node == root) {
                return false; // a tree that loops back to its root never yields a byte
            }
        }
    }
    // Falling short means the input ran out, either cut off or caught in a loop of inner nodes
    // below the root. The text may then hold a partial result.
    return quint32(text.size()) == length;
}

QByteArray UnpackScript(const QString& fileName) {
    QFile f(fileName);
    QByteArray text;
    // The size is tested before readAll, so an oversized file is never loaded.
    if (!f.open(QIODevice::ReadOnly) || f.size() > qint64(MaxScriptLength) * 2 ||
        !UnpackScriptData(f.readAll(), text))
        return QByteArrayLiteral("Error");
    return text;
}

QByteArray PackScript(const QByteArray& text) {
    std::array<quint64, 256> freq{};
    for (char c : text)
        ++freq[uchar(c)];

    std::vector<int> present;
    for (int b = 0; b < 256; ++b)
        if (freq[std::size_t(b)])
            present.push_back(b);

    QByteArray out;
    putU32(out, quint32(text.size()));
    // Empty text also takes this form, as byte 0 with a count of 0.
    if (present.size() <= 1) {
        putU16(out, 1);
        out.append(char(present.empty() ? 0 : present[0]));
        putU32(out, quint32(text.size()));
        return out;
    }

    const int symbols = int(present.size());
    // Build the tree bottom-up; inner nodes get their file numbers afterwards so that the root
    // is the last one, 254 + symbols, as the decoder expects.
    struct Node {
        quint64 weight;
        int id; // < 256 leaf byte, else temporary inner id
    };
    // A priority_queue puts its greatest element on top, so the comparison is reversed to bring up
    // the lightest node. Ties go to the lower id, which makes the output the same on each run.
    auto cmp = [](const Node& a, const Node& b) {
        return a.weight != b.weight ? a.weight > b.weight : a.id > b.id;
    };
    std::priority_queue<Node, std::vector<Node>, decltype(cmp)> heap(cmp);
    for (int b : present)
        heap.push({freq[std::size_t(b)], b});
    std::vector<std::array<int, 2>> inner; // created in order; numbered 256 + index
    while (heap.size() > 1) {
        const Node a = heap.top();
        heap.pop();
        const Node b = heap.top();
        heap.pop();
        // The lighter node becomes the bit 0 child. For "aab", b weighs 1 and a weighs 2, so b
        // gets code 0 and a gets code 1.
        inner.push_back({a.id, b.id});
        // Merging n symbols takes n - 1 steps, so the last id is 256 + n - 2, the root number the
        // decoder computes.
        heap.push({a.weight + b.weight, 256 + int(inner.size()) - 1});
    }

    putU16(out, quint16(symbols));
    for (const auto& n : inner) {
        putU16(out, quint16(n[0]));
        putU16(out, quint16(n[1]));
    }

    std::array<std::vector<bool>, 256> codes;
    struct Walk {
        int node;
        std::vector<bool> code;
    };
    std::vector<Walk> stack{{256 + int(inner.size()) - 1, {}}};
    while (!stack.empty()) {
        Walk w = std::move(stack.back());
        stack.pop_back();
        if (w.node < 256) {
            codes[std::size_t(w.node)] = w.code;
            continue;
        }
        for (int bit = 0; bit < 2; ++bit) {
            Walk child{inner[std::size_t(w.node - 256)][std::size_t(bit)], w.code};
            child.code.push_back(bit != 0);
            stack.push_back(std::move(child));
        }
    }

    uchar acc = 0;
    int nbits = 0;
    for (char c : text) {
        for (bool bit : codes[uchar(c)]) {
            acc = uchar(acc << 1 | (bit ? 1 : 0));
            if (++nbits == 8) {
                out.append(char(acc));
                acc = 0;
                nbits = 0;
            }
        }
    }
    // The last bits are moved to the high end and padded with zeros: "aab" gives 110, stored as
    // 11000000.
    if (nbits)
        out.append(char(acc << (8 - nbits)));
    return out;
}
