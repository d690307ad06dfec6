/*
 * Puts a picture on the desktop by way of a copy in the backgrounds folder. The run forms and
 * runDialog lead to start, which takes the lock, makes the copy with prepare and passes it to
 * handOver; setAndWait joins at handOver with a copy already made. handOver lets composeForScreen
 * swap in one image for several screens where needed, then gives the path to the desktop, whose
 * answer arrives in a callback. On success that callback saves the screens' choices and prunes old
 * copies. The madeNow flags travel along so that a failure discards just the files this request
 * created.
 */
#include "WallpaperCommand.h"

#include "backgrounds/BackgroundCopies.h"
#include "backgrounds/BackgroundLock.h"
#include "backgrounds/ScreenChoices.h"
#include "backgrounds/ScreenComposer.h"
#include "core/FileSystemOps.h"
#include "core/NativeFs.h"
#include "core/NativePath.h"
#include "core/SettingsStore.h"
#include "core/Twips.h"
#include "decoder/Decoder.h"
#include "decoder/local/DamageCheck.h"
#include "desktops/DesktopProfile.h"
#include "frmBackground.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <QCryptographicHash>

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>

#include <optional>

namespace mf {

namespace {

const QString kCaption = QStringLiteral("Set As Desktop Background");

// One request at a time: the desktop may take a while to answer.
bool gBusy = false;

// The first free name for the copy: "sky.jpg", then "sky-2.jpg", ...; a file
// already holding the same bytes is the copy itself.
QString placeFor(const QString& folder, const QString& name, const QByteArray& bytes, const QString& source,
                 bool* existing)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the very start does not begin an extension: "sky.jpg" splits into "sky" and ".jpg",
    // while ".sky" stays whole and would become ".sky-2".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1; n < 1000; ++n) {
        const QString path = folder + (n == 1 ? name : stem + QStringLiteral("-%1").arg(n) + ext);
        if (!native::pathExists(path)) {
            *existing = false;
            return path;
        }
        QFile f;
        // With a source the two files are compared, otherwise the file is held against bytes; in
        // the second case one that cannot be read counts as different, and the search goes on to
        // the next number.
        const bool same = source.isEmpty() ? (native::openForRead(path, f) && f.readAll() == bytes)
                                           : native::sameContents(source, path);
        if (same) {
            *existing = true;
            return path;
        }
    }
    return {};
}

} // namespace

QSize WallpaperCommand::screenPixels(const Desktop& desktop)
{
    const QSize twips = desktop.screenSizeTwips();
    return QSize(twipsToPixels(twips.width()), twipsToPixels(twips.height()));
}

QString WallpaperCommand::backgroundsFolder()
{
    // Put together in native bytes and turned into the program's path text only at the end. An
    // unset or relative XDG_DATA_HOME is passed over. The result ends in '/', and callers append
    // file names to it directly.
    QByteArray base = qgetenv("XDG_DATA_HOME");
    if (!base.startsWith('/'))
        base = pathToNative(native::homePath()) + "/.local/share";
    return pathFromNative(base + "/backgrounds/");
}

namespace {

// A picture in one of the formats not every desktop reads.
bool isNewerFormat(const QString& picture)
{
    QFile f;
    if (!native::openForRead(picture, f))
        return false;
    switch (detectFormat(f.read(64))) {
    case PictureFormat::Avif:
    case PictureFormat::Heif:
    case PictureFormat::Jxl:
    case PictureFormat::Tiff:
        return true;
    default:
        return false;
    }
}

} // namespace

// Gives the path of a copy for the desktop, or an empty string with failure set. The fitted decode
// comes first, so a picture that cannot be decoded leaves neither folder nor file behind. madeNow
// is written only on success and tells whether this call created the copy or found one with the
// same contents; callers need that to know what they may discard later.
QString WallpaperCommand::prepare(const Decoder& decoder, const QString& picture, const QSize& screenPixels,
                                  bool* madeNow, Failure* failure, QSize* pictureSize)
{
    const DecodeResult decoded = decoder.decodeFit(picture, screenPixels);
    if (isError(decoded)) {
        *failure = errorOf(decoded);
        return {};
    }
    const Picture& pic = pictureOf(decoded);
    // A drawing is drawn at the screen's size (below).
    const QSize drawnSize = pic.naturalSize().scaled(screenPixels, Qt::KeepAspectRatio);
    // This size later helps to choose a fit. A metafile counts with the size it is drawn at, so a
    // 100 x 50 drawing on a 1920 x 1080 screen is reported as 1920 x 960.
    if (pictureSize)
        *pictureSize = pic.kind() == PictureKind::Metafile ? drawnSize : pic.naturalSize();
    const QString folder = backgroundsFolder();
    if (!native::isFolder(folder)) {
        QString parent = folder;
        parent.chop(1);
        parent = parent.left(parent.lastIndexOf(QLatin1Char('/')));
        native::makeFolder(parent);
        // Another process may have made the folder since the check above; the call then fails but
        // the folder is there, and that is enough.
        if (const int err = native::makeFolder(folder); err != 0 && !native::isFolder(folder)) {
            *failure = fileErrorFromErrno(err);
            return {};
        }
    }
    // The copy's name is text: desktops keep the path as a string.
    QString name = displayName(picture.mid(picture.lastIndexOf(QLatin1Char('/')) + 1));
    const PictureKind kind = pictureOf(decoded).kind();
    bool existing = false;
    // Desktops read the common formats themselves; the newer ones (AVIF, HEIC,
    // JPEG XL, TIFF) not everywhere, so those become a PNG at their own size.
    const bool readByDesktops = !isNewerFormat(picture);
    if (kind == PictureKind::Raster && readByDesktops) {
        const QString target = placeFor(folder, name, {}, picture, &existing);
        if (target.isEmpty()) {
            *failure = fileError(kPathFileAccessError);
            return {};
        }
        if (!existing) {
            if (const Failure copied = copyFileSafely(picture, target, false); !copied.ok()) {
                *failure = copied;
                return {};
            }
        }
        *madeNow = !existing;
        BackgroundCopies(folder).use(target, *madeNow);
        return target;
    }
    // A metafile, an SVG or an icon: drawn as a PNG, at the screen's size for
    // a drawing (sharp there, and every desktop reads it), at its own size for
    // an icon (which is then centred, see run).
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage image;
        if (kind == PictureKind::Metafile) {
            image = pic.rendered(drawnSize);
        } else if (kind == PictureKind::Raster) {
            const DecodeResult whole = decoder.decode(picture); // not fitted: the desktop scales it
            // When the second, full decode fails, the fitted image from the start still serves. A
            // QImage shares its pixel data, so the picture outlives whole.
            image = isError(whole) ? pic.image() : pictureOf(whole).image();
        } else {
            image = pic.image();
        }
        image.save(&buffer, "png");
    }
    // "logo.svg" becomes "logo.png", since the bytes are PNG whatever the picture was. placeFor is
    // given those bytes to compare, so an equal earlier drawing is used again.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    name = (dot > 0 ? name.left(dot) : name) + QStringLiteral(".png");
    const QString target = placeFor(folder, name, png, {}, &existing);
    if (target.isEmpty()) {
        *failure = fileError(kPathFileAccessError);
        return {};
    }
    if (!existing) {
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit()) {
            *failure = Failure{kPathFileAccessError, out.errorString()};
            return {};
        }
    }
    *madeNow = !existing;
    BackgroundCopies(folder).use(target, *madeNow);
    return target;
}

bool WallpaperCommand::busy()
{
    return gBusy;
}

QString WallpaperCommand::parentWindowOf(QWidget* widget)
{
    // Only on X11 is winId a window number that other programs can use; elsewhere the request goes
    // without a parent. The number is written in hexadecimal: 255 gives "x11:ff".
    if (!widget || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:%1").arg(quint64(widget->window()->winId()), 0, 16);
}

// The quick way without a dialog: the remembered fit is only a wish here, as the true passed to
// start lets defaultFitFor replace it with one suited to the picture's size.
void WallpaperCommand::run(const QString& picture, Desktop& desktop, Messages& messages, SettingsStore& settings,
                           const Decoder& decoder, QWidget* parent)
{
    BackgroundRequest request;
    request.fit = fitFromWord(settings.backgroundFit()).value_or(BackgroundFit::Fill);
    start(picture, request, true, desktop, messages, settings, decoder, parent);
}

// Shows the dialog with a screen-sized preview and carries out its request. answer, when given, is
// handed the dialog and decides in place of exec.
void WallpaperCommand::runDialog(const QString& picture, Desktop& desktop, Messages& messages, SettingsStore& settings,
                                 const Decoder& decoder, QWidget* parent,
                                 const std::function<bool(frmBackground&)>& answer)
{
    const QSize screen = screenPixels(desktop);
    // The preview needs no more than a screen's worth of the picture.
    const DecodeResult decoded = decoder.decodeFit(picture, screen);
    if (isError(decoded)) {
        const Failure failure = errorOf(decoded);
        messages.show(parent, QStringLiteral("%1 cannot be shown: %2").arg(displayName(picture), failure.description),
                      errorCaption(failure.number), MsgIcon::Critical);
        return;
    }
    const Picture& pic = pictureOf(decoded);
    const QImage image = pic.kind() == PictureKind::Metafile
                             ? pic.rendered(pic.naturalSize().scaled(screen, Qt::KeepAspectRatio))
                             : pic.image();
    frmBackground dialog(image, pic.naturalSize(), screen, DesktopProfile::forCurrentDesktop(desktop.desktopName()),
                         desktop.screens(), fitFromWord(settings.backgroundFit()).value_or(BackgroundFit::Fill),
                         parent);
    dialog.setRememberedScreens(ScreenChoices::fromText(settings.screenBackgrounds()));
    const bool accepted = answer ? answer(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    const BackgroundRequest request = dialog.request();
    // Saved before the desktop is asked, so the fit is remembered even when setting the picture
    // fails.
    settings.setBackgroundFit(fitWord(request.fit));
    run(picture, request, desktop, messages, settings, decoder, parent);
}

void WallpaperCommand::run(const QString& picture, const BackgroundRequest& request, Desktop& desktop,
                           Messages& messages, SettingsStore& settings, const Decoder& decoder, QWidget* parent)
{
    start(picture, request, false, desktop, messages, settings, decoder, parent);
}

// Works out which file the desktop gets. The result is copy itself when nothing has to be
// composed, the path of a new or matching older image when the program lays out the screens, or
// empty with failure set. choicesText receives the new per-screen choices for handOver to save
// once the desktop has agreed; request is rewritten when an image was composed.
QString WallpaperCommand::composeForScreen(const QString& copy, BackgroundRequest* request, Desktop& desktop,
                                           SettingsStore& settings, const Decoder& decoder, QString* choicesText,
                                           bool* madeNow, Failure* failure)
{
    *madeNow = false;
    choicesText->clear();
    const DesktopProfile profile = DesktopProfile::forCurrentDesktop(desktop.desktopName());
    const QList<ScreenInfo> screens = desktop.screens();
    // choicesText stays empty, which tells handOver to leave the saved choices alone.
    if (request->target == BackgroundTarget::LockScreen)
        return copy;
    // What each screen shows from now on: one picture on all screens is
    // every screen's picture with this fit (spanned, it is no screen's own).
    ScreenChoices choices = ScreenChoices::fromText(settings.screenBackgrounds());
    if (request->screen.isEmpty()) {
        // Only the screens connected now are touched; the choice of one that is unplugged stays
        // for its return.
        for (const ScreenInfo& screen : screens) {
            if (request->fit == BackgroundFit::Span)
                choices.remove(screen.name);
            else
                choices.set(screen.name, {copy, request->fit});
        }
        *choicesText = choices.toText();
        if (!profile.drawsEveryScreen())
            return copy;
    } else {
        choices.set(request->screen, {copy, request->fit});
        *choicesText = choices.toText();
        // A choice for one screen needs composing where drawsEveryScreen holds, or where the
        // desktop keeps one picture and there are two screens or more; with a single screen the
        // copy alone does the job.
        if (!profile.drawsEveryScreen() && (!profile.keepsOnePicture() || screens.size() < 2))
            return copy;
    }
    // One picture across all screens, drawn by the program: Fill over them all.
    QList<ScreenInfo> areas = screens;
    if (request->screen.isEmpty() && request->fit == BackgroundFit::Span) {
        QRect all;
        for (const ScreenInfo& screen : screens)
            all = all.united(screen.geometry);
        areas = {ScreenInfo{QString(), QString(), all}};
    }
    QList<ScreenPicture> parts;
    std::optional<ScreenChoices::Choice> first; // the first screen's, for the lock screen
    for (const ScreenInfo& screen : std::as_const(areas)) {
        ScreenChoices::Choice choice = choices.of(screen.name).value_or(ScreenChoices::Choice{copy, request->fit});
        // Decoded large enough for Fill to crop from without blurring.
        const QSize box = screen.geometry.size() * 2;
        DecodeResult decoded = decoder.decodeFit(choice.picture, box);
        // The remembered picture may have gone or be damaged; its screen then shows the new one.
        // Only when that fails too is the whole request given up.
        if (isError(decoded)) {
            choice = {copy, request->fit};
            decoded = decoder.decodeFit(copy, box);
        }
        if (isError(decoded)) {
            *failure = errorOf(decoded);
            choicesText->clear();
            return {};
        }
        // Kept after the fallback, so the lock screen gets a picture that has just been decoded.
        if (!first)
            first = choice;
        const Picture& pic = pictureOf(decoded);
        const QImage image = pic.kind() == PictureKind::Metafile
                                 ? pic.rendered(pic.naturalSize().scaled(screen.geometry.size(), Qt::KeepAspectRatio))
                                 : pic.image();
        parts.append({screen.geometry, image, choice.fit});
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        composeScreens(parts).save(&buffer, "png");
    }
    // Named by its content, so the same screens give the same file again.
    const QString name =
        QStringLiteral("screens-%1.png")
            .arg(QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha1).toHex().left(12)));
    bool existing = false;
    const QString target = placeFor(backgroundsFolder(), name, png, {}, &existing);
    if (target.isEmpty()) {
        *failure = fileError(kPathFileAccessError);
        choicesText->clear();
        return {};
    }
    if (!existing) {
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(png) != png.size() || !out.commit()) {
            *failure = Failure{kPathFileAccessError, out.errorString()};
            choicesText->clear();
            return {};
        }
    }
    *madeNow = !existing;
    BackgroundCopies(backgroundsFolder()).use(target, *madeNow);
    // The image already holds each screen's layout, so the desktop must spread it across all
    // screens as it is, and naming one screen would no longer make sense.
    request->fit = BackgroundFit::Span;
    request->screen.clear();
    // The lock screen shows one screen: the first screen's picture with its fit.
    if (request->target == BackgroundTarget::Both) {
        request->lockPicture = first->picture;
        request->lockFit = first->fit;
    }
    return target;
}

namespace {

// A copy of `file` in the backgrounds folder named by its bytes
// ("bg-<hash>.png"), or empty when none can be made.
QString plainCopyOf(const QString& file, bool* madeNow)
{
    QFile f;
    if (!native::openForRead(file, f))
        return {};
    const QByteArray bytes = f.readAll();
    // Without a dot in the path lastIndexOf gives -1 and mid(0) the whole path; a dot in a folder
    // name gives a piece with '/' in it. Absolute paths of both kinds fall back to png.
    QString ext = file.mid(file.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (!DesktopProfile::plainPath(ext) || ext.contains(QLatin1Char('/')))
        ext = QStringLiteral("png");
    const QString name =
        QStringLiteral("bg-%1.%2")
            .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12)), ext);
    bool existing = false;
    const QString target = placeFor(WallpaperCommand::backgroundsFolder(), name, bytes, {}, &existing);
    if (target.isEmpty())
        return {};
    if (!existing) {
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            return {};
    }
    *madeNow = !existing;
    BackgroundCopies(WallpaperCommand::backgroundsFolder()).use(target, *madeNow);
    return target;
}

} // namespace

// False means that no image could be made: failure is set and done is not called. True means done
// has been called or goes along with the request to the desktop, whose answer may come after this
// function has returned. desktop and settings are held by reference until then and must live that
// long. request is taken by value, because composing rewrites it.
bool WallpaperCommand::handOver(const QString& copy, bool madeNow, BackgroundRequest request, Desktop& desktop,
                                SettingsStore& settings, const Decoder& decoder, Failure* failure,
                                const std::function<void(const BackgroundResult&)>& done)
{
    BackgroundCopies copies(backgroundsFolder());
    // Every copy something still names stays: the desktop's settings, the
    // screens' remembered choices, the lock screen's own picture.
    auto named = [&desktop, &settings](const QStringList& also) {
        return desktop.wallpapersShown() + ScreenChoices::fromText(settings.screenBackgrounds()).pictures() + also;
    };
    QStringList names;
    for (const ScreenInfo& s : desktop.screens())
        names << s.name;
    // Checked before composing, so a screen that is not there costs no image and changes no
    // settings. The refusal counts as an answer, hence done and true.
    if (const QString why = ScreenInfo::unknownScreen(request.screen, names); !why.isEmpty()) {
        if (madeNow)
            copies.discard(copy, named({}));
        done({false, why});
        return true;
    }
    QString choices;
    bool composedNow = false;
    QString shown = composeForScreen(copy, &request, desktop, settings, decoder, &choices, &composedNow, failure);
    if (shown.isEmpty()) {
        if (madeNow)
            copies.discard(copy, named({}));
        return false;
    }
    // A desktop that expands paths as a shell would gets a copy with a plain name.
    if (DesktopProfile::forCurrentDesktop(desktop.desktopName()).expandsPaths() && !DesktopProfile::plainPath(shown)) {
        bool plainNow = false;
        const QString plain = plainCopyOf(shown, &plainNow);
        // When no plain copy can be made, the request goes on with the path it has. Otherwise a
        // composed image was only the source of the plain copy and may go, and composedNow speaks
        // for the plain copy from here on. If shown was the copy itself, madeNow still governs
        // that file.
        if (!plain.isEmpty()) {
            if (composedNow)
                copies.discard(shown, named({}));
            shown = plain;
            composedNow = plainNow;
        }
    }
    desktop.setWallpaper(shown, request,
                         [&settings, copy, madeNow, shown, composedNow, choices, request, named, copies,
                          done](const BackgroundResult& result) mutable {
                             if (result.ok) {
                                 // The choices go into the settings before prune, because named
                                 // reads them from there: the new pictures are kept and those they
                                 // replaced can go.
                                 if (!choices.isEmpty())
                                     settings.setScreenBackgrounds(choices);
                                 copies.prune(named({shown, copy, request.lockPicture}));
                             } else {
                                 // Only files made for this request are taken back, with the list
                                 // of names still in use given along.
                                 const QStringList still = named({});
                                 if (composedNow)
                                     copies.discard(shown, still);
                                 if (madeNow)
                                     copies.discard(copy, still);
                             }
                             done(result);
                         });
    return true;
}

BackgroundResult WallpaperCommand::setAndWait(const QString& copy, bool madeNow, const BackgroundRequest& request,
                                              Desktop& desktop, SettingsStore& settings, const Decoder& decoder)
{
    // Stays empty until done runs. The desktop may answer inside handOver, and a quit before exec
    // has no effect, so the loop is entered only while no answer is there. Capturing the locals by
    // reference works because this frame waits for the answer.
    std::optional<BackgroundResult> result;
    QEventLoop loop;
    Failure failure;
    if (!handOver(copy, madeNow, request, desktop, settings, decoder, &failure, [&](const BackgroundResult& r) {
            result = r;
            loop.quit();
        }))
        return {false, QStringLiteral("the picture for the screens could not be made: %1").arg(failure.description)};
    // No window is open: waiting here lets the portal's answer in and nothing else.
    if (!result)
        loop.exec();
    return *result;
}

void WallpaperCommand::start(const QString& picture, const BackgroundRequest& asked, bool smallCentred,
                             Desktop& desktop, Messages& messages, SettingsStore& settings, const Decoder& decoder,
                             QWidget* parent)
{
    if (gBusy) {
        messages.show(parent, QStringLiteral("The desktop has not answered the last request yet."), kCaption,
                      MsgIcon::Information);
        return;
    }
    // The rotation's timer, or a command line, may be changing it meanwhile:
    // the window does not wait for them.
    auto lock = std::make_shared<BackgroundLock>(QProcessEnvironment::systemEnvironment());
    // gBusy covers this process, the lock other ones. The lock is held by a shared pointer so that
    // the callback can carry it past the end of this function; an early return frees it.
    if (QString why; !lock->take(0, &why)) {
        why[0] = why[0].toUpper();
        messages.show(parent, why, kCaption, MsgIcon::Information);
        return;
    }
    const QSize screen = screenPixels(desktop);
    bool madeNow = false;
    Failure failure;
    QSize size;
    const QString copy = prepare(decoder, picture, screen, &madeNow, &failure, &size);
    if (copy.isEmpty()) {
        messages.show(parent,
                      QStringLiteral("%1 could not be copied to %2: %3")
                          .arg(displayName(picture), displayName(backgroundsFolder()), failure.description),
                      errorCaption(failure.number), MsgIcon::Critical);
        return;
    }
    BackgroundRequest request = asked;
    if (smallCentred)
        request.fit = defaultFitFor(size, screen, request.fit);
    request.parentWindow = parentWindowOf(parent);
    // Set before handOver, since done may run inside it; set afterwards, the flag and the cursor
    // would stay on.
    gBusy = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The parent may be closed before the answer comes; the QPointer is null then.
    QPointer<QWidget> owner(parent);
    const bool asking = handOver(
        copy, madeNow, request, desktop, settings, decoder, &failure,
        [&messages, owner, lock](const BackgroundResult& r) mutable {
            // Lock, cursor and gBusy are given back before the message, so that an open message
            // box does not hold up the next change.
            lock.reset();
            QApplication::restoreOverrideCursor();
            gBusy = false;
            if (!r.ok)
                messages.show(owner, QStringLiteral("The desktop background could not be set. %1").arg(r.error),
                              kCaption, MsgIcon::Exclamation);
        });
    if (asking)
        return;
    // done was not called, so its clearing up happens here; the lock goes when this function
    // returns.
    QApplication::restoreOverrideCursor();
    gBusy = false;
    messages.show(parent, QStringLiteral("The picture for the screens could not be made: %1").arg(failure.description),
                  errorCaption(failure.number), MsgIcon::Critical);
}

} // namespace mf
