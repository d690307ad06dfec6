/*
 * Splits and case-folds the pattern list once, at construction; matches then folds each name and
 * tries the patterns in order until matchOne accepts one.
 */
#include "WildcardPattern.h"

namespace mf {

WildcardPattern::WildcardPattern(const QString& patterns) : text_(patterns)
{
    for (const QString& p : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            folded_ << t.toCaseFolded();
    }
}

bool WildcardPattern::matches(const QString& name) const
{
    // A list of only separators and blanks matches nothing.
    if (folded_.isEmpty())
        return false;
    const QString n = name.toCaseFolded();
    for (const QString& p : folded_) {
        if (matchOne(p, n))
            return true;
    }
    return false;
}

bool WildcardPattern::matchOne(QStringView pattern, QStringView name)
{
    // Iterative match with one backtrack point for the last '*': linear in
    // practice, never exponential.
    qsizetype p = 0, n = 0, star = -1, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = n;
        } else if (star >= 0) {
            // The last star takes one more character and the pattern resumes behind it: "*ab" on
            // "aab" fails at the second 'a', then matches from mark 1.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Left-over stars match an empty run, so "ab*" accepts "ab" but "ab?" does not.
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace mf
