/*
 * Puts files in order by turning costly text comparisons into integer ones. keysFor makes the
 * collation keys of a name, rankAll sorts a group of files on those keys and stores each file's
 * place, and the comparisons then use the places when both files carry the same nonzero ranking
 * number. Otherwise they fall back to the collation keys, and without those to the collator
 * itself. Keys must exist before rankAll runs, since it reads them without a null check.
 */
#include "core/FileOrder.h"

#include "core/NativePath.h"

#include <QHash>
#include <QStringList>

#include <atomic>

namespace mf {

namespace {

struct ColumnWord {
    SortColumn column;
    const char* word;
};

// Read in both directions, by fromText and toText. The words are lower case because fromText
// lowers its input before comparing.
constexpr ColumnWord kColumnWords[] = {
    {SortColumn::Name, "name"},
    {SortColumn::Size, "size"},
    {SortColumn::Date, "date"},
    {SortColumn::Type, "type"},
};

// Needs only operator<, and avoids a subtraction, which could overflow or lose bits when 64-bit
// sizes are cut down to int.
template <typename T> int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// Spacing and case do not matter: "  Date   DESCENDING " splits into "date" and "descending". A
// column word alone means ascending; a third word or an unknown one gives nothing.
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

// The last dot counts: "a.tar.gz" gives "gz". ".profile" has its dot at 0 and gives an empty text,
// as does "name." with nothing after the dot.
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
    // Both options are set before any key is made, because sort keys compare properly only when
    // made under the same collator settings.
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
}

// The ranking stays 0 here, so fresh keys compare by collation until rankAll gives them places.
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
    // One counter serves every FileOrder and thread, so files ranked by different objects do not
    // pass for one group. Ranking a file again moves it to the new group.
    static std::atomic<std::uint32_t> rankings{0};
    std::uint32_t ranking = ++rankings;
    if (ranking == 0) // wrapped round: 0 means none
        ranking = ++rankings;
    // Names: their places in the name order (ties broken as compareNames
    // does), sorted on the keys fetched once, side by side.
    struct ByName {
        const QCollatorSortKey* key;
        const QString* name;
        int index;
    };
    std::vector<ByName> byName;
    byName.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        byName.push_back(ByName{&files[i].keys->collation->name, files[i].name, int(i)});
    // The exact name breaks ties here as in compareNames; otherwise ranked and unranked
    // comparisons could disagree.
    std::sort(byName.begin(), byName.end(), [](const ByName& a, const ByName& b) {
        const int c = a.key->compare(*b.key);
        return c != 0 ? c < 0 : *a.name < *b.name;
    });
    // Places go back through the saved index: files b, a, c sort as a, b, c, so their nameRank
    // values become 1, 0, 2.
    for (std::size_t place = 0; place < byName.size(); ++place)
        files[std::size_t(byName[place].index)].keys->nameRank = std::int32_t(place);
    // Extensions: few and shared, so each one is ranked once; two the
    // collation holds equal ("JPG", "jpg") share a place.
    QHash<QStringView, int> distinct;
    // typeKeys has one slot for each distinct extension text, and typeOf gives each file's slot.
    // For jpg, PNG, JPG the slots are 0, 1, 2; after sorting, slots 0 and 2 share place 0 and slot
    // 1 gets place 1, so the files' typeRank values are 0, 1, 0.
    std::vector<const QCollatorSortKey*> typeKeys;
    std::vector<int> typeOf(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const QString& name = *files[i].name;
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A view into the file's own name, which must stay unchanged while the hash is in use. It
        // only groups files; their order comes from the keys, made from the shown name.
        const QStringView extension = dot > 0 ? QStringView(name).mid(dot + 1) : QStringView();
        auto it = distinct.constFind(extension);
        if (it == distinct.constEnd()) {
            it = distinct.insert(extension, int(typeKeys.size()));
            typeKeys.push_back(&files[i].keys->collation->type);
        }
        typeOf[i] = it.value();
    }
    std::vector<int> byType(typeKeys.size());
    for (std::size_t t = 0; t < byType.size(); ++t)
        byType[t] = int(t);
    std::sort(byType.begin(), byType.end(),
              [&typeKeys](int a, int b) { return typeKeys[std::size_t(a)]->compare(*typeKeys[std::size_t(b)]) < 0; });
    std::vector<std::int32_t> typeRank(typeKeys.size());
    std::int32_t place = 0;
    for (std::size_t j = 0; j < byType.size(); ++j) {
        // The place advances only where the key differs from its neighbour's, so equal extensions
        // tie and leave the decision to the names.
        if (j > 0 && typeKeys[std::size_t(byType[j - 1])]->compare(*typeKeys[std::size_t(byType[j])]) != 0)
            ++place;
        typeRank[std::size_t(byType[j])] = place;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i].keys->typeRank = typeRank[std::size_t(typeOf[i])];
        files[i].keys->ranking = ranking;
    }
}

// typeRank means something only among files of one ranking, which placesFor checks before sorting
// on these numbers. For Name the result is 0 throughout, leaving the order to the name's place.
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
        // Descending excludes equal pairs explicitly, because std::sort needs a comparison that is
        // false for equals. The name's place is reversed too: of (10, 0) and (10, 1), the second
        // comes first.
        return descending ? !less && !same : less;
    });
}

int FileOrder::compareNames(const QString& nameA, const SortKeys& keysA, const QString& nameB,
                            const SortKeys& keysB) const
{
    // Unranked keys all hold 0, so equal zeros must not count as a shared ranking.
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

// Zero is a normal result here, as for "JPG" and "jpg"; compare then goes on to the names.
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
    // The sign is turned after the tie-break, so descending is the exact reverse of ascending,
    // which placesFor relies on when it merely reverses a list. By type descending, a.jpg against
    // b.jpg ties, the names give a negative result, and b.jpg comes first.
    return order_.descending ? -c : c;
}

} // namespace mf
