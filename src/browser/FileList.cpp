#include "FileList.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mf {

FileList::FileList() : pattern_(defaultPattern()) {}

void FileList::setPath(const QString& folder)
{
    QString p = QDir::cleanPath(folder);
    path_ = p;
}

void FileList::setPattern(const QString& pattern)
{
    pattern_ = WildcardPattern(pattern);
}

bool FileList::Refresh()
{
    entries_.clear();
    if (path_.isEmpty())
        return false;
    return listFolder(path_, pattern_, entries_);
}

bool FileList::listFolder(const QString& folder, const WildcardPattern& pattern, QVector<FileEntry>& out)
{
    const QByteArray native = QFile::encodeName(folder);
    const int dirFd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return false;
    }
    struct Keyed {
        QString key;
        FileEntry entry;
    };
    std::vector<Keyed> found;
    while (dirent* de = ::readdir(dir)) {
        const char* raw = de->d_name;
        if (raw[0] == '.')
            continue; // hidden, and the . and .. entries
        if (de->d_type == DT_DIR)
            continue;
        const QString name = QFile::decodeName(raw);
        if (!pattern.matches(name))
            continue;
        struct stat st;
        // Follows links: a link to a regular file is listed, anything else is not.
        if (::fstatat(dirFd, raw, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        FileEntry e;
        e.name = name;
        e.size = st.st_size;
        e.mtime = st.st_mtim.tv_sec;
        found.push_back(Keyed{name.toCaseFolded(), std::move(e)});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.entry.name < b.entry.name;
    });
    out.reserve(qsizetype(found.size()));
    for (auto& k : found)
        out.push_back(std::move(k.entry));
    return true;
}

} // namespace mf
