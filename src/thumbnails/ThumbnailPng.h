#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>
#include <utility>

namespace mf {

// The PNG container of a cache entry, read and written without touching its
// pixels: the size its header declares and its text chunks. Entries come from
// any program of the user's, so reading trusts nothing: lengths, CRCs and
// compressed text are all bounded and checked.
class ThumbnailPng {
public:
    struct Head {
        QSize size; // as the IHDR chunk declares it
        // Keys as written (Latin-1); tEXt and zTXt values are Latin-1, iTXt values UTF-8.
        QHash<QString, QString> text;
    };

    // The head of a PNG, or nothing when `bytes` is not one (no signature, no
    // IHDR first, a damaged IHDR, or one key given two different values).
    // Text chunks with a bad CRC or too much text, and those after the 64th,
    // are left out.
    static std::optional<Head> read(const QByteArray& bytes);

    // `png` (as any PNG writer made it) with its own text chunks replaced by
    // `text`, placed right after IHDR so readers that stop at the first
    // picture data find them. Each pair is a tEXt chunk when the value is
    // Latin-1, else an uncompressed iTXt chunk. Empty when `png` is not a PNG.
    static QByteArray withText(const QByteArray& png, const QList<std::pair<QByteArray, QString>>& text);
};

} // namespace mf
