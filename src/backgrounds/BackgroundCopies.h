#pragma once

#include <QString>
#include <QStringList>

namespace mf {

// The copies this program made in the backgrounds folder (the folder is
// shared: the desktops and people put pictures there too), listed in a file
// of its own there, oldest first, so that the folder does not grow with
// every change. A copy is removed only when nothing names it any more (a
// desktop's setting, a screen's remembered choice, the rotation's pictures
// shown now) and it is not among the newest few; a file the program did not
// make is never removed.
class BackgroundCopies {
public:
    // How many copies nothing names are kept anyway, the newest.
    static constexpr int kHistory = 5;
    static const QString kListName;

    // `folder` ends in '/'.
    explicit BackgroundCopies(QString folder);

    // Notes `path` (in the folder) as the newest copy: one made now, or one
    // of the program's own used again. A file the program did not make (an
    // identical picture already there) stays unnoted.
    void use(const QString& path, bool madeNow);
    // Removes `path`, made now for a change that did not happen, unless
    // `named` names it (a desktop that kept it after all).
    void discard(const QString& path, const QStringList& named);
    // Removes the program's copies that `named` does not name, all but the
    // newest kHistory of them; returns the paths removed.
    QStringList prune(const QStringList& named);
    // The program's copies, oldest first.
    QStringList own() const;

private:
    bool write(const QStringList& names) const;
    bool isNamed(const QString& name, const QStringList& named) const;

    QString folder_;
};

} // namespace mf
