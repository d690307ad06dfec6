#include "core/FileOrder.h"

#include "core/NativePath.h"

#include <QStringList>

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
    return SortKeys{collator_.sortKey(shown), collator_.sortKey(extensionOf(shown))};
}

int FileOrder::compareNames(const QString& nameA, const SortKeys& keysA, const QString& nameB,
                            const SortKeys& keysB) const
{
    const int byCollation = keysA.name && keysB.name ? keysA.name->compare(*keysB.name)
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
    if (keysA.type && keysB.type)
        return keysA.type->compare(*keysB.type);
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
