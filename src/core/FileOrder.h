#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace mf {

// What a list of files is sorted by.
enum class SortColumn { Name, Size, Date, Type };

// A sort order: the column and its direction. The default lists by name, A to Z.
struct SortOrder {
    SortColumn column = SortColumn::Name;
    bool descending = false;

    // As kept in the settings file: "name", "size", "date" or "type", then
    // "ascending" or "descending" ("date descending"). Nothing for a text
    // that names no order.
    static std::optional<SortOrder> fromText(const QString& text);
    QString toText() const;
    // The order after a click on a column's header: the same column reverses
    // its direction, another one starts at ascending.
    SortOrder clicked(SortColumn on) const;

    friend bool operator==(const SortOrder& a, const SortOrder& b)
    {
        return a.column == b.column && a.descending == b.descending;
    }
    friend bool operator!=(const SortOrder& a, const SortOrder& b) { return !(a == b); }
};

// What an order compares of a name, made once per file by FileOrder::keysFor:
// the collation keys of the name and of its extension.
struct SortKeys {
    std::optional<QCollatorSortKey> name;
    std::optional<QCollatorSortKey> type;
};

// The one comparison of files that the file list, the hidden list, the
// stepping through them and the rotating background share. Names compare by
// the locale's collation, case-insensitively and with digits as numbers
// ("img2" before "img10"); a name that is not UTF-8 compares as it is shown
// (each stray byte as U+FFFD). Size compares bytes, Date the modification
// time, Type the extension and then the name. Ties are broken by the name's
// collation and then by the exact name, so the order is total: a re-sort is
// deterministic and a row can be put in its place by a binary search.
//
// A FileOrder is not to be shared between threads (a collator is not); each
// thread makes its own.
class FileOrder {
public:
    explicit FileOrder(SortOrder order = {}, const QLocale& locale = QLocale());

    const SortOrder& order() const { return order_; }
    // The locale whose collation names sort by; the C locale's plain byte
    // order would sort "B" before "a" and "img10" before "img2", so it
    // collates as English instead.
    static QLocale collationLocale(const QLocale& locale);

    SortKeys keysFor(const QString& name) const;

    // Below zero when a comes first, above when b does; zero only for the
    // same name. Keys not made yet are worked out on the way (slower).
    int compare(const QString& nameA, std::int64_t sizeA, std::int64_t mtimeA, const SortKeys& keysA,
                const QString& nameB, std::int64_t sizeB, std::int64_t mtimeB, const SortKeys& keysB) const;

    // For any type with name, size, mtime and keys (FileEntry).
    template <typename File> bool less(const File& a, const File& b) const
    {
        return compare(a.name, a.size, a.mtime, a.keys, b.name, b.size, b.mtime, b.keys) < 0;
    }
    // Sorts files of the kind above (a container of them), their keys made first where missing.
    template <typename Files> void sort(Files& files) const
    {
        for (auto& f : files)
            if (!f.keys.name)
                f.keys = keysFor(f.name);
        std::sort(files.begin(), files.end(), [this](const auto& a, const auto& b) { return less(a, b); });
    }
    // Where a file goes in files sorted by this order: the index of the first
    // file that comes after it.
    template <typename Files, typename File> int placeOf(const Files& files, const File& file) const
    {
        const auto at = std::upper_bound(files.begin(), files.end(), file,
                                         [this](const File& a, const auto& b) { return less(a, b); });
        return int(at - files.begin());
    }

private:
    int compareNames(const QString& nameA, const SortKeys& keysA, const QString& nameB, const SortKeys& keysB) const;
    int compareTypes(const QString& nameA, const SortKeys& keysA, const QString& nameB, const SortKeys& keysB) const;

    SortOrder order_;
    QCollator collator_;
};

// The extension of a file name without its dot, empty when it has none (a
// name starting with its only dot has none either).
QString extensionOf(const QString& name);

} // namespace mf
