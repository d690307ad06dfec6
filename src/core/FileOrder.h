#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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
// the collation keys of the name and of its extension. Files ranked together
// (FileOrder::rank, done where a folder is listed) also carry the places of
// their names and extensions among each other, so comparing two of them is
// comparing numbers.
struct SortKeys {
    struct Collation {
        QCollatorSortKey name;
        QCollatorSortKey type;
    };
    // Shared and held apart: a row moved in a re-sort does not touch it.
    std::shared_ptr<const Collation> collation; // null: not made yet
    std::uint32_t ranking = 0;                  // which ranking the places below belong to; 0: none
    std::int32_t nameRank = 0;
    std::int32_t typeRank = 0;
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
    // Makes the keys of files (a container of the kind above) that have none.
    template <typename Files> void makeKeys(Files& files) const
    {
        for (auto& f : files)
            if (!f.keys.collation)
                f.keys = keysFor(f.name);
    }
    // Ranks the files' names and extensions among each other (their keys
    // made first where missing); their order is left as it is. `entry`
    // gives the file of an element.
    template <typename Files, typename Entry> void rank(Files& files, Entry entry) const
    {
        std::vector<Ranked> ranked;
        ranked.reserve(std::size_t(files.size()));
        for (auto& element : files) {
            auto& f = entry(element);
            if (!f.keys.collation)
                f.keys = keysFor(f.name);
            ranked.push_back(Ranked{&f.name, &f.keys});
        }
        rankAll(ranked);
    }
    template <typename Files> void rank(Files& files) const
    {
        rank(
            files, [](auto& f) -> auto& { return f; });
    }
    // Whether the files were all ranked together.
    template <typename Files, typename Entry> static bool ranked(const Files& files, Entry entry)
    {
        const std::uint32_t ranking = files.isEmpty() ? 0 : entry(files.front()).keys.ranking;
        return ranking != 0 && std::all_of(files.begin(), files.end(),
                                           [&](const auto& element) { return entry(element).keys.ranking == ranking; });
    }
    // Where each file goes in this order: from[new place] = old place.
    // Files already in the order, or in exactly its reverse (the order is
    // total, so a reversed direction is the reversed list), cost one pass.
    // `entry` gives the file of an element.
    template <typename Files, typename Entry> std::vector<int> placesFor(const Files& files, Entry entry) const
    {
        const int n = int(files.size());
        std::vector<int> from(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            from[std::size_t(i)] = i;
        auto before = [&](int a, int b) { return less(entry(files[a]), entry(files[b])); };
        bool forward = true;
        bool backward = true;
        for (int i = 1; i < n && (forward || backward); ++i) {
            forward = forward && !before(i, i - 1);
            backward = backward && !before(i - 1, i);
        }
        if (forward)
            return from;
        if (backward) {
            std::reverse(from.begin(), from.end());
            return from;
        }
        // Files ranked together (a folder's listing) sort as pairs of
        // numbers, packed tight: the same order, several times faster.
        std::vector<Placed> placed;
        placed.reserve(from.size());
        const std::uint32_t ranking = entry(files[0]).keys.ranking;
        for (int i = 0; i < n && ranking != 0; ++i) {
            const auto& f = entry(files[i]);
            if (f.keys.ranking != ranking)
                break;
            placed.push_back(Placed{primaryOf(f.size, f.mtime, f.keys), f.keys.nameRank, i});
        }
        if (ranking != 0 && int(placed.size()) == n) {
            sortPlaced(placed);
            for (int i = 0; i < n; ++i)
                from[std::size_t(i)] = placed[std::size_t(i)].index;
        } else {
            std::sort(from.begin(), from.end(), before);
        }
        return from;
    }
    // Sorts files of the kind above (a container of them), their keys made first where missing.
    template <typename Files> void sort(Files& files) const
    {
        makeKeys(files);
        const std::vector<int> from = placesFor(
            files, [](const auto& f) -> const auto& { return f; });
        Files sorted;
        sorted.reserve(files.size());
        for (const int i : from)
            sorted.push_back(std::move(files[i]));
        files = std::move(sorted);
    }
    // Where a file goes in files sorted by this order: the index of the first
    // file that comes after it.
    // `entry` gives the file of an element (a row).
    template <typename Files, typename File, typename Entry>
    int placeOf(const Files& files, const File& file, Entry entry) const
    {
        const auto at = std::upper_bound(files.begin(), files.end(), file,
                                         [&](const File& a, const auto& b) { return less(a, entry(b)); });
        return int(at - files.begin());
    }
    template <typename Files, typename File> int placeOf(const Files& files, const File& file) const
    {
        return placeOf(
            files, file, [](const auto& f) -> const auto& { return f; });
    }

private:
    struct Ranked {
        const QString* name;
        SortKeys* keys;
    };
    void rankAll(std::vector<Ranked>& files) const;
    struct Placed {
        std::int64_t primary;   // the column's number (none for Name)
        std::int32_t secondary; // the name's place
        std::int32_t index;
    };
    std::int64_t primaryOf(std::int64_t size, std::int64_t mtime, const SortKeys& keys) const;
    void sortPlaced(std::vector<Placed>& placed) const;
    int compareNames(const QString& nameA, const SortKeys& keysA, const QString& nameB, const SortKeys& keysB) const;
    int compareTypes(const QString& nameA, const SortKeys& keysA, const QString& nameB, const SortKeys& keysB) const;

    SortOrder order_;
    QCollator collator_;
};

// The extension of a file name without its dot, empty when it has none (a
// name starting with its only dot has none either).
QString extensionOf(const QString& name);

} // namespace mf
