#!/usr/bin/python3
"""A FUSE file system that mirrors a folder and can hold every call: while the
file named by --hold exists, each call on the mount waits until it is gone;
--delay-ms adds that much to every call. For tests and benchmarks of the
program on slow or hung mounts."""
import argparse, errno, os, sys, time
from fusepy import FUSE, FuseOSError, Operations


class Held(Operations):
    def __init__(self, root, hold, delay):
        self.root, self.hold, self.delay = root, hold, delay

    def _wait(self):
        if self.delay:
            time.sleep(self.delay)
        while self.hold and os.path.exists(self.hold):
            time.sleep(0.01)

    def _p(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path, fh=None):
        self._wait()
        try:
            st = os.lstat(self._p(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        return {k: getattr(st, k) for k in ('st_mode', 'st_size', 'st_uid', 'st_gid', 'st_nlink',
                                            'st_atime', 'st_mtime', 'st_ctime')}

    def readdir(self, path, fh):
        self._wait()
        return ['.', '..'] + os.listdir(self._p(path))

    def open(self, path, flags):
        self._wait()
        return os.open(self._p(path), flags)

    def read(self, path, size, offset, fh):
        self._wait()
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)

    def access(self, path, mode):
        self._wait()
        if not os.access(self._p(path), mode):
            raise FuseOSError(errno.EACCES)


if __name__ == '__main__':
    a = argparse.ArgumentParser()
    a.add_argument('source')
    a.add_argument('mount')
    a.add_argument('--hold', default='')
    a.add_argument('--delay-ms', type=int, default=0)
    o = a.parse_args()
    FUSE(Held(os.path.abspath(o.source), o.hold, o.delay_ms / 1000.0), o.mount, foreground=True, nothreads=False,
         ro=True, attr_timeout=0, entry_timeout=0, negative_timeout=0)
