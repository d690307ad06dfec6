/*
 * Lets separate processes take turns through one QLockFile. The path is fixed in the constructor,
 * the file is made only by take(), and destroying the object releases it, so a holder keeps the
 * lock by keeping the object in scope.
 */
#include "BackgroundLock.h"

#include "RotationTimer.h"
#include "backgrounds/RotationSchedule.h"
#include "core/NativePath.h"

#include <QLockFile>

namespace mf {

BackgroundLock::BackgroundLock(const QProcessEnvironment& process)
    : path_(path(process)), lock_(std::make_unique<QLockFile>(path_))
{
    lock_->setStaleLockTime(5 * 60 * 1000);
}

// Defined here, where QLockFile is a complete type, because unique_ptr must be able to delete it.
BackgroundLock::~BackgroundLock() = default;

QString BackgroundLock::path(const QProcessEnvironment& process)
{
    // Only an absolute path counts; an unset variable reads as empty and falls back to the
    // configuration folder as well.
    const QString runtime = process.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return (runtime.startsWith(QLatin1Char('/')) ? runtime : RotationTimer::configHome(process)) + QLatin1Char('/') +
           RotationSchedule::kUnit + QStringLiteral(".lock");
}

bool BackgroundLock::take(int waitMs, QString* error)
{
    if (lock_->tryLock(waitMs))
        return true;
    // Held by another change, or not to be made at all (a read-only folder,
    // no runtime folder): each said as it is.
    *error = lock_->error() == QLockFile::LockFailedError
                 ? QStringLiteral("another change of the background is still running.")
                 : QStringLiteral("the lock file %1 cannot be made (%2), so the background is left as it is.")
                       .arg(displayName(path_), lock_->error() == QLockFile::PermissionError
                                                    ? QStringLiteral("permission denied")
                                                    : QStringLiteral("the folder is unusable"));
    return false;
}

} // namespace mf
