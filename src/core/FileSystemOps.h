#pragma once

#include "core/Errors.h"

#include <QString>

namespace mf {

// The failure of a file operation with that number, with its description.
Failure fileError(int number);
// The failure an errno value stands for.
Failure fileErrorFromErrno(int err);

// True when the folder (ending in '/') holds an ordinary file of exactly that
// name: not a folder, not hidden (name starting with '.'), not anything other
// than a regular file or a link to one. Any failure of the lookup gives false.
bool FileExists(const QString& folder, const QString& fileName);

// Why a name typed by the user cannot name a file in a folder ('/', NUL, "."
// or ".."); empty when it can.
QString unsafeNameReason(const QString& name);

// Deletes one file for good; the path is taken literally.
Failure removeFile(const QString& path);

// Renames a file, never replacing anything already at the new path.
Failure renameNoReplace(const QString& from, const QString& to);

// Copies a regular file. The copy is written to a temporary file beside the
// destination and renamed into place only when complete, so a failed copy
// leaves whatever was at the destination whole. Without overwrite nothing that
// exists at the destination is replaced. A copy onto the source itself is
// refused. The file's permissions and times go with it.
Failure copyFileSafely(const QString& source, const QString& destination, bool overwrite);

// The second half of a move: deletes the source only when the copy at the
// destination is whole, a regular file as long as the source is now (the
// source may have grown since it was copied). `complete` tells whether it
// was; `error` is the deletion's failure, or the reason the source stays.
struct SourceRemoval {
    bool complete = false;
    Failure error;
};
SourceRemoval removeMovedSource(const QString& source, const QString& destination);

} // namespace mf
