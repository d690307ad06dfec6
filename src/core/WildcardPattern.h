#pragma once

#include <QString>
#include <QStringList>

namespace mf {

// A ';'-separated list of wildcard patterns ('*' any run, '?' one character),
// matched without regard to letter case.
class WildcardPattern {
public:
    explicit WildcardPattern(const QString& patterns = QString());

    bool matches(const QString& name) const;
    const QString& text() const { return text_; }

    // One pattern against one name (both already case-folded).
    static bool matchOne(QStringView pattern, QStringView name);

private:
    QString text_;
    QStringList folded_;
};

} // namespace mf
