#pragma once

#include <QByteArray>

#include <optional>

namespace mf {

// One folder of the thumbnail cache, held open by its descriptor. Any process
// of the user's can change the cache, so a folder is used only when it is the
// running user's own, writable by nobody else and not a symbolic link, and
// everything inside it is reached through the descriptor: no later swap of a
// path for a link can redirect a read or a write. Move-only.
class CacheFolder {
public:
    CacheFolder() = default;
    ~CacheFolder();
    CacheFolder(CacheFolder&& other) noexcept;
    CacheFolder& operator=(CacheFolder&& other) noexcept;
    CacheFolder(const CacheFolder&) = delete;
    CacheFolder& operator=(const CacheFolder&) = delete;

    // The folder at the absolute `path`; with `create`, a missing one is made
    // first (mode 0700, its missing parents too). Invalid when it is missing,
    // a link, someone else's or writable by others.
    static CacheFolder open(const QByteArray& path, bool create);
    // The folder `name` (one component) inside this one, with the same rules.
    CacheFolder sub(const QByteArray& name, bool create) const;

    bool isValid() const { return fd_ >= 0; }

    // The bytes of the entry `name` when it is a regular file (a link is
    // never followed) of at most `maxBytes`; nothing otherwise.
    std::optional<QByteArray> read(const QByteArray& name, qint64 maxBytes) const;
    // Writes `bytes` to a new temporary file beside `name` (mode 0600,
    // created exclusively, never through a link) and renames it over `name`,
    // so readers see the old entry or the whole new one. A link at `name` is
    // replaced, never written through.
    bool write(const QByteArray& name, const QByteArray& bytes) const;

private:
    explicit CacheFolder(int fd) : fd_(fd) {}
    // Adopts `fd` when it is an acceptable folder, else closes it.
    static CacheFolder checked(int fd);

    int fd_ = -1;
};

} // namespace mf
