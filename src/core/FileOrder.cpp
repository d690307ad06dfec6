#include "core/FileOrder.h"

#include "core/NativePath.h"

#include <QStringList>

#include <atomic>

namespace mf {

namespace {

struct ColumnWord {
    SortColumn column;
    const char* word;
};

constexpr ColumnWord kColumnWords[] = {
    {SortColumn::Name, "name"},
    {SortColumn::Size, "size"},
    {SortColumn::Date, "date"},
    {SortColumn::Type, "type"},
};

template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

std::optional<SortOrder> SortOrder::fromText(const QString& text)
{
    const QStringList words = text.simplified().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.size() > 2)
        return std::nullopt;
    SortOrder order;
    bool known = false;
    for (const ColumnWord& w : kColumnWords) {
        if (words[0] == QLatin1String(w.word)) {
            order.column = w.column;
            known = true;
        }
    }
    if (!known)
        return std::nullopt;
    if (words.size() == 2) {
        if (words[1] == QLatin1String("descending"))
            order.descending = true;
        else if (words[1] != QLatin1String("ascending"))
            return std::nullopt;
    }
    return order;
}

QString SortOrder::toText() const
{
    QString word;
    for (const ColumnWord& w : kColumnWords)
        if (w.column == column)
            word = QString::fromLatin1(w.word);
    return word + (descending ? QStringLiteral(" descending") : QStringLiteral(" ascending"));
}

SortOrder SortOrder::clicked(SortColumn on) const
{
    if (on == column)
        return SortOrder{column, !descending};
    return SortOrder{on, false};
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QLocale FileOrder::collationLocale(const QLocale& locale)
{
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

FileOrder::FileOrder(SortOrder order, const QLocale& locale) : order_(order), collator_(collationLocale(locale))
{
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
}

SortKeys FileOrder::keysFor(const QString& name) const
{
    const QString shown = displayName(name);
    SortKeys keys;
    keys.collation = std::make_shared<const SortKeys::Collation>(
        SortKeys::Collation{collator_.sortKey(shown), collator_.sortKey(extensionOf(shown))});
    return keys;
}

void FileOrder::rankAll(std::vector<Ranked>& files) const
{
    static std::atomic<std::uint32_t> rankings{0};
    std::uint32_t ranking = ++rankings;
    if (ranking == 0) // wrapped round: 0 means none
        ranking = ++rankings;
    // Names: their places in the name order (ties broken as compareNames does).
    std::vector<int> byName(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        byName[i] = int(i);
    std::sort(byName.begin(), byName.end(), [&files](int a, int b) {
        const int c = files[std::size_t(a)].keys->collation->name.compare(files[std::size_t(b)].keys->collation->name);
        return c != 0 ? c < 0 : *files[std::size_t(a)].name < *files[std::size_t(b)].name;
    });
    for (std::size_t place = 0; place < byName.size(); ++place)
        files[std::size_t(byName[place])].keys->nameRank = std::int32_t(place);
    // Extensions: few and shared, so ranked once each; two the collation
    // holds equal ("JPG", "jpg") share a place.
    std::vector<int> byType = byName;
    std::stable_sort(byType.begin(), byType.end(), [&files](int a, int b) {
        return files[std::size_t(a)].keys->collation->type.compare(files[std::size_t(b)].keys->collation->type) < 0;
    });
    std::int32_t place = 0;
    for (std::size_t i = 0; i < byType.size(); ++i) {
        SortKeys& k = *files[std::size_t(byType[i])].keys;
        if (i > 0 && files[std::size_t(byType[i - 1])].keys->collation->type.compare(k.collation->type) != 0)
            ++place;
        k.typeRank = place;
        k.ranking = ranking;
    }
}

std::int64_t FileOrder::primaryOf(std::int64_t size, std::int64_t mtime, const SortKeys& keys) const
{
    switch (order_.column) {
    case SortColumn::Size:
        return size;
    case SortColumn::Date:
        return mtime;
    case SortColumn::Type:
        return keys.typeRank;
    case SortColumn::Name:
        break;
    }
    return 0;
}

void FileOrder::sortPlaced(std::vector<Placed>& placed) const
{
    // The same comparison as compare() for files of one ranking.
    const bool descending = order_.descending;
    std::sort(placed.begin(), placed.end(), [descending](const Placed& a, const Placed& b) {
        const bool less = a.primary != b.primary ? a.primary < b.primary : a.secondary < b.secondary;
        const bool same = a.primary == b.primary && a.secondary == b.secondary;
        return descending ? !less && !same : less;
    });
}

int FileOrder::compareNames(const QString& nameA, const SortKeys& keysA, const QString& nameB,
                            const SortKeys& keysB) const
{
    if (keysA.ranking != 0 && keysA.ranking == keysB.ranking)
        return threeWay(keysA.nameRank, keysB.nameRank);
    const int byCollation = keysA.collation && keysB.collation
                                ? keysA.collation->name.compare(keysB.collation->name)
                                : collator_.compare(displayName(nameA), displayName(nameB));
    if (byCollation != 0)
        return byCollation;
    // The same to the collation ("a.jpg" and "A.jpg", two stray bytes): the
    // exact names decide, the same way every time.
    return threeWay(nameA, nameB);
}

int FileOrder::compareTypes(const QString& nameA, const SortKeys& keysA, const QString& nameB,
                            const SortKeys& keysB) const
{
    if (keysA.ranking != 0 && keysA.ranking == keysB.ranking)
        return threeWay(keysA.typeRank, keysB.typeRank);
    if (keysA.collation && keysB.collation)
        return keysA.collation->type.compare(keysB.collation->type);
    return collator_.compare(extensionOf(displayName(nameA)), extensionOf(displayName(nameB)));
}

int FileOrder::compare(const QString& nameA, std::int64_t sizeA, std::int64_t mtimeA, const SortKeys& keysA,
                       const QString& nameB, std::int64_t sizeB, std::int64_t mtimeB, const SortKeys& keysB) const
{
    int c = 0;
    switch (order_.column) {
    case SortColumn::Name:
        break;
    case SortColumn::Size:
        c = threeWay(sizeA, sizeB);
        break;
    case SortColumn::Date:
        c = threeWay(mtimeA, mtimeB);
        break;
    case SortColumn::Type:
        c = compareTypes(nameA, keysA, nameB, keysB);
        break;
    }
    if (c == 0)
        c = compareNames(nameA, keysA, nameB, keysB);
    return order_.descending ? -c : c;
}

} // namespace mf
