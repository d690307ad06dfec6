#pragma once

#include <QString>
#include <QVector>

namespace mf {

// A named picture folder.
struct Category {
    QString Name;
    QString Directory;

    bool operator==(const Category&) const = default;
};

using CategoryArray = QVector<Category>;

} // namespace mf
