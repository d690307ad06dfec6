// The container of a thumbnail cache entry, read before any of its pixels are
// decoded: any program of the user's may have written it.
#include "thumbnails/ThumbnailPng.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto head = mf::ThumbnailPng::read(bytes);
    if (!head)
        return 0;
    if (head->size.width() <= 0 || head->size.height() <= 0)
        std::abort();
    // New text in a readable PNG reads back as exactly that text, with the same size.
    const QByteArray again =
        mf::ThumbnailPng::withText(bytes, {{"Thumb::URI", QStringLiteral("file:///a%20b")},
                                           {"Thumb::MTime", QStringLiteral("1700000000")},
                                           {"X-Note", QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac")}});
    if (again.isEmpty())
        return 0;
    const auto reread = mf::ThumbnailPng::read(again);
    if (!reread || reread->size != head->size || reread->text.size() != 3 ||
        reread->text.value(QStringLiteral("Thumb::URI")) != QStringLiteral("file:///a%20b") ||
        reread->text.value(QStringLiteral("X-Note")) != QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"))
        std::abort();
    return 0;
}
