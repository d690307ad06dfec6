#include "thumbnails/ThumbnailBuilder.h"

#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "hub/FileSelection.h"
#include "hub/ThumbnailRows.h"
#include "hub/WindowServices.h"
#include "ui/Messages.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMetaObject>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <utility>

namespace mf {

namespace {

// Decoded thumbnails waiting for their turn take at most this much memory.
constexpr qint64 kWindowBytes = qint64(64) << 20;
// The list repaints at most this often while a build applies files.
constexpr int kPaintIntervalMs = 30;
// Laying the list out costs time in proportion to its rows: the rows wait at
// least this many times as long as the last ones took, so a long list's
// layouts stay a small share of the window's time (a build of n files would
// otherwise spend time growing with n squared on them).
constexpr int kLayoutShare = 8;
constexpr int kMaxPaintIntervalMs = 500;
// A turn applies files for at most this long before the event loop runs again.
constexpr qint64 kSliceMs = 8;
// Workers that make again the thumbnails scrolled back into view.
constexpr int kRecallThreads = 2;

} // namespace

ThumbnailBuilder::ThumbnailBuilder(WindowServices& services, FileSelection& selection, ThumbnailRows& rows,
                                   const Decoder& decoder)
    : services_(services), selection_(selection), rows_(rows), pool_(decoder), recallPool_(decoder)
{
    pool_.setReceiver([this](ThumbnailResult&& r) { receive(std::move(r)); });
    // Thumbnails the list let go and shows again, made on a few workers of
    // their own so a running build goes on as it was.
    recallPool_.setThreadCount(kRecallThreads);
    recallPool_.setReceiver(
        [this](ThumbnailResult&& r) { rows_.restoreThumbnail(r.index, r.errorNumber ? QImage() : r.image); });
    rows_.setThumbnailRecall([this](int number, const QString& source) { recall(number, source); });
    paintTimer_.setSingleShot(true);
    paintTimer_.setInterval(kPaintIntervalMs);
    connect(&paintTimer_, &QTimer::timeout, this, &ThumbnailBuilder::releasePaint);
}

ThumbnailBuilder::~ThumbnailBuilder()
{
    rows_.setThumbnailRecall(nullptr);
    schedule_.end();
    pool_.dropBatch();
    recallPool_.dropBatch();
}

void ThumbnailBuilder::recall(int number, const QString& source)
{
    // The rows shown ask one after another while they paint: the pictures go
    // to the workers together, in list order, once the paint is over.
    if (recallQueue_.isEmpty())
        QMetaObject::invokeMethod(this, &ThumbnailBuilder::submitRecalls, Qt::QueuedConnection);
    recallQueue_.append({number, source});
}

void ThumbnailBuilder::submitRecalls()
{
    std::sort(recallQueue_.begin(), recallQueue_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [number, source] : std::as_const(recallQueue_))
        recallPool_.submit(number, source, deviceSize_);
    recallQueue_.clear();
}

void ThumbnailBuilder::AddThumbnailsCommand()
{
    // A folder still being listed (a slow mount) has its files counted when they come.
    selection_.whenListed([this] {
        if (selection_.files().ListCount() == 0) {
            services_.warn(QStringLiteral("No Files To Create Thumbnails For"), QStringLiteral("Warning:"));
            return;
        }
        rows_.setBuilding(true);
        AddFiles();
    });
}

void ThumbnailBuilder::StopCommand()
{
    starting_.drop();
    schedule_.requestStop();
    rows_.setBuilding(false);
}

void ThumbnailBuilder::cancel()
{
    if (starting_.pending()) {
        starting_.drop();
        rows_.setBuilding(false);
        return;
    }
    if (!schedule_.running())
        return;
    skipped_.clear();
    endBuild();
    rows_.setBuilding(false);
}

bool ThumbnailBuilder::readThumbSize(const ThumbSide& side, int& out)
{
    switch (side.fault) {
    case ThumbSide::Fault::NotANumber:
        failBuild(kTypeMismatch, QStringLiteral("Type mismatch"));
        return false;
    case ThumbSide::Fault::OutOfRange:
        failBuild(kOverflow, QStringLiteral("Overflow"));
        return false;
    case ThumbSide::Fault::None:
        break;
    }
    out = side.value;
    return true;
}

void ThumbnailBuilder::AddFiles(Listing listing)
{
    // A request while a build runs starts afresh.
    if (schedule_.running())
        endBuild();
    skipped_.clear();

    int height = 0;
    int width = 0;
    if (!readThumbSize(services_.settings().thumbHeight(), height) ||
        !readThumbSize(services_.settings().thumbWidth(), width))
        return;

    if (listing == Listing::JustRead) {
        startBuild(QSize(width, height));
        return;
    }
    // The folder is read again first, off the window's thread; a cancel or
    // Stop meanwhile means the build never starts.
    const LatestRequest::Ticket ticket = starting_.issue();
    selection_.refreshFiles([this, ticket, size = QSize(width, height)] {
        if (starting_.accept(ticket))
            startBuild(size);
    });
}

void ThumbnailBuilder::startBuild(const QSize& size)
{
    deviceSize_ = rows_.beginThumbnailRows(size);
    // Thumbnails asked for again belong to the list just emptied.
    recallPool_.newBatch();
    recallQueue_.clear();
    if (deviceSize_.isEmpty()) {
        failBuild(kInvalidPropertyValue, QStringLiteral("Invalid property value"));
        return;
    }

    folder_ = selection_.currentFolder();
    files_ = selection_.files().entries();
    ready_.clear();
    pendingRows_.clear();
    paintTimer_.setInterval(kPaintIntervalMs);
    turnPosted_ = false;
    paused_ = false;
    finishing_ = false;
    pool_.newBatch();
    schedule_.start(int(files_.size()), ThumbnailSchedule::windowFor(deviceSize_, pool_.threadCount(), kWindowBytes));

    if (files_.isEmpty()) {
        // The folder emptied since it was listed: there is no first file.
        failBuild(kFileNotFound, QStringLiteral("File not found"));
        return;
    }

    rows_.showBuildProgress(0, int(files_.size()));
    fillWindow();
}

void ThumbnailBuilder::fillWindow()
{
    const ThumbnailSchedule::Range range = schedule_.takeSubmissions();
    for (int i = range.first; i < range.last; ++i)
        pool_.submit(i, folder_ + files_[i].name, deviceSize_);
}

void ThumbnailBuilder::receive(ThumbnailResult&& result)
{
    if (!schedule_.running())
        return;
    const int index = result.index;
    ready_.insert(index, std::move(result));
    if (index == schedule_.next())
        postTurn();
}

void ThumbnailBuilder::postTurn()
{
    if (turnPosted_ || paused_ || !schedule_.running())
        return;
    turnPosted_ = true;
    const quint64 build = schedule_.build();
    QMetaObject::invokeMethod(
        this,
        [this, build] {
            if (!schedule_.isCurrent(build))
                return;
            turnPosted_ = false;
            turn();
        },
        Qt::QueuedConnection);
}

void ThumbnailBuilder::turn()
{
    // Files already decoded are applied one after another for a slice of a
    // frame; then the event loop turns (the next turn is already posted).
    QElapsedTimer slice;
    slice.start();
    do
        turnOne();
    while (schedule_.running() && !paused_ && !finishing_ && ready_.contains(schedule_.next()) &&
           slice.elapsed() < kSliceMs);
}

void ThumbnailBuilder::turnOne()
{
    if (!schedule_.running() || paused_)
        return;
    if (finishing_) {
        finishNormally();
        return;
    }
    auto it = ready_.find(schedule_.next());
    switch (schedule_.step(it != ready_.end())) {
    case ThumbnailSchedule::Step::Wait:
        return;
    case ThumbnailSchedule::Step::Stop:
        services_.messages().beep();
        endBuild();
        // A request left from before the build found the Stop button shown;
        // the build has ended, so the Add button comes back.
        rows_.setBuilding(false);
        reportSkipped();
        return;
    case ThumbnailSchedule::Step::Apply:
        break;
    }
    ThumbnailResult result = std::move(it.value());
    ready_.erase(it);
    applyNext(std::move(result));
}

namespace {

// True the first time in this run of the program that `number` is asked about.
bool sayOncePerRun(int number)
{
    static std::mutex mutex;
    static QSet<int> said;
    std::lock_guard lock(mutex);
    if (said.contains(number))
        return false;
    said.insert(number);
    return true;
}

} // namespace

void ThumbnailBuilder::applyNext(ThumbnailResult&& result)
{
    bool skipped = false;
    if (result.errorNumber == kDamagedPicture) {
        // Results wait while the message is up; the item still gets its number.
        const quint64 build = schedule_.build();
        paused_ = true;
        releasePaint();
        services_.showMessage(result.description + QStringLiteral(". File May Be Corrupt."),
                              errorCaption(result.errorNumber), MsgIcon::Exclamation);
        if (!schedule_.isCurrent(build))
            return;
        paused_ = false;
    } else if (showsItsReason(result.errorNumber)) {
        // Not the file's fault but the machine's (no sandbox for metafiles, a
        // decoder library missing): said once per run, and the build goes on
        // as after a damaged picture.
        if (sayOncePerRun(result.errorNumber)) {
            const quint64 build = schedule_.build();
            paused_ = true;
            releasePaint();
            services_.showMessage(result.description, errorCaption(result.errorNumber), MsgIcon::Exclamation);
            if (!schedule_.isCurrent(build))
                return;
            paused_ = false;
        }
    } else if (result.errorNumber != 0) {
        // A file the build cannot read (not a picture, gone, too large): its
        // row stays without a thumbnail, the build goes on, and the files
        // skipped are named together when it ends.
        skipped = true;
        skipped_.add(files_[schedule_.next()].name, result.errorNumber, result.description);
    } else {
        rows_.addThumbnail(result.image, folder_ + files_[schedule_.next()].name);
    }

    holdPaint();
    const int index = schedule_.next();
    // Items are numbered by their place among the files not skipped (after a
    // damaged picture, one past their own picture).
    pendingRows_.append(FileRow{files_[index], skipped ? 0 : index + 1 - skipped_.count()});
    const ThumbnailSchedule::After after = schedule_.applied();
    rows_.showBuildProgress(schedule_.next(), int(files_.size()));
    emit fileApplied(schedule_.next());
    if (!schedule_.running())
        return; // a receiver of the signal ended the build

    switch (after) {
    case ThumbnailSchedule::After::Finish:
        finishNormally();
        return;
    case ThumbnailSchedule::After::FinishNextTurn:
        finishing_ = true;
        postTurn();
        return;
    case ThumbnailSchedule::After::Continue:
        break;
    }
    fillWindow();
    if (ready_.contains(schedule_.next()))
        postTurn();
}

void ThumbnailBuilder::finishNormally()
{
    endBuild();
    rows_.setBuilding(false);
    services_.messages().beep();
    reportSkipped();
}

void ThumbnailBuilder::reportSkipped()
{
    if (skipped_.isEmpty())
        return;
    // Taken first: the message waits for its answer, and a build started
    // meanwhile keeps a list of its own.
    const SkippedFiles skipped = std::exchange(skipped_, {});
    services_.showMessage(skipped.text(), skipped.caption(), MsgIcon::Exclamation);
}

void ThumbnailBuilder::endBuild()
{
    const bool wasRunning = schedule_.running();
    schedule_.end();
    pool_.dropBatch();
    ready_.clear();
    releasePaint();
    files_.clear();
    turnPosted_ = false;
    paused_ = false;
    finishing_ = false;
    rows_.showBuildProgress(-1, 0);
    if (wasRunning)
        emit finished();
}

void ThumbnailBuilder::holdPaint()
{
    if (paintHeld_)
        return;
    paintHeld_ = true;
    rows_.setFileListPainting(false);
    paintTimer_.start();
}

void ThumbnailBuilder::releasePaint()
{
    paintTimer_.stop();
    flushRows();
    if (!paintHeld_)
        return;
    paintHeld_ = false;
    rows_.setFileListPainting(true);
}

void ThumbnailBuilder::flushRows()
{
    if (pendingRows_.isEmpty())
        return;
    QElapsedTimer cost;
    cost.start();
    rows_.showThumbnailRows(pendingRows_);
    pendingRows_.clear();
    paintTimer_.setInterval(
        int(std::clamp<qint64>(cost.elapsed() * kLayoutShare, kPaintIntervalMs, kMaxPaintIntervalMs)));
}

void ThumbnailBuilder::failBuild(int number, const QString& description)
{
    endBuild();
    // Nothing runs any more: the Add button comes back in the Stop button's place.
    rows_.setBuilding(false);
    services_.showMessage(description, errorCaption(number), MsgIcon::Exclamation);
}

} // namespace mf
