#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <sys/types.h>

namespace mf {

// The freedesktop.org Trash: a file on the home trash's device goes to
// $XDG_DATA_HOME/Trash (default ~/.local/share/Trash); a file on another mount
// to that mount's $topdir/.Trash/$uid (when .Trash is a sticky folder, not a
// link) or $topdir/.Trash-$uid. A file no trash can take stays where it is:
// there is no fall-back to a permanent delete, and nothing is ever written
// under a relative path.
class Trash {
public:
    struct Places {
        QByteArray dataHome; // absolute: $XDG_DATA_HOME, else $HOME/.local/share
        uid_t uid = 0;
    };
    // The places of the running user, from the environment.
    static Places userPlaces();

    explicit Trash(Places places) : places_(std::move(places)) {}

    // Moves one file or folder (a program path, see NativePath.h) into a trash;
    // false with the reason when no trash could take it. trashedAs, when
    // given, receives where the file now is (inside the trash's files/).
    bool moveToTrash(const QString& path, QString* error, QString* trashedAs = nullptr) const;

    // The trash folder of a mount's top folder, created when missing; empty
    // with the reason when the mount has no usable trash.
    static QByteArray topdirTrash(const QByteArray& topdir, uid_t uid, QString* error);

    // The .trashinfo text: Path percent-encoded, the deletion date in local time.
    static QByteArray trashInfo(const QByteArray& path, const QDateTime& deleted);
    // Percent-encodes every byte but unreserved characters and '/'.
    static QByteArray encodePath(const QByteArray& path);

private:
    Places places_;
};

} // namespace mf
