// What reading a picture once saves: a 3000x2000 picture of each format,
// from the file to the bytes its decoder walks, the way the program read it
// before (read into memory and checked there, or checked a window at a time,
// then read again by the worker from the descriptor) beside reading it once
// (copied into a sealed memory file, checked there, mapped by the worker).
// Both in this process, without decoding, so only the reading differs.
#include "BestOf.h"
#include "FormatSamples.h"
#include "core/NativeFs.h"
#include "decoder/local/DamageCheck.h"
#include "decoder/local/DecodeResult.h"
#include "decoder/local/SealedBytes.h"
#include "decoder/local/formats/ModernFormats.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>

#include <unistd.h>

namespace {

// The worker's read of the file before: the whole of it, from its descriptor.
bool readAgain(int fd, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), got);
        if (n <= 0)
            return false;
        got += n;
    }
    return bytes.at(size - 1) == bytes.at(size - 1);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    for (const FormatSample& r : formatSamples(dir)) {
        if (!encodeSample(r)) {
            std::printf("%-5s encoder %s not installed\n", r.name, qPrintable(r.tool));
            continue;
        }
        const auto sound = [](const mf::PictureCheck& c) { return c.verdict == mf::PictureCheck::Verdict::Sound; };
        const double twice = bestMs(50, [&] {
            QFile file;
            if (!mf::native::openForRead(r.out, file))
                return false;
            const qint64 size = file.size();
            const mf::PictureFormat format = mf::detectFormat(file.peek(64));
            bool ok;
            if (mf::formats::isWholeFileFormat(format)) {
                const QByteArray held = file.read(size);
                ok = sound(mf::checkPicture(format, held, mf::kMaxDecodePixels));
            } else {
                ok = sound(mf::checkPicture(format, file.handle(), size, mf::kMaxDecodePixels));
            }
            return ok && readAgain(file.handle(), size);
        });
        const double once = bestMs(50, [&] {
            QFile file;
            if (!mf::native::openForRead(r.out, file))
                return false;
            const qint64 size = file.size();
            const mf::PictureFormat format = mf::detectFormat(file.peek(64));
            mf::SealedBytes sealed, mapped;
            return mf::SealedBytes::copyFile(file.handle(), size, sealed) == mf::SealedBytes::Status::Ok &&
                   sound(mf::checkPicture(format, sealed.bytes(), mf::kMaxDecodePixels)) &&
                   mf::SealedBytes::mapSealed(sealed.fd(), size, mapped);
        });
        std::printf("%-5s %8lld bytes  read, check, read again %6.2f ms  read once, check, map %6.2f ms\n", r.name,
                    qint64(QFile(r.out).size()), twice, once);
    }
    return 0;
}
