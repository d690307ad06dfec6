#include "thumbnails/ThumbnailBuilder.h"

#include "core/Errors.h"
#include "core/SettingsStore.h"
#include "mainwindow/frmMain.h"
#include "ui/Messages.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>

namespace mf {

namespace {

// Decoded thumbnails waiting for their turn take at most this much memory.
constexpr qint64 kWindowBytes = qint64(64) << 20;
// The list repaints at most this often while a build applies files.
constexpr int kPaintIntervalMs = 30;

} // namespace

ThumbnailBuilder::ThumbnailBuilder(frmMain& main, SettingsStore& settings) : main_(main), settings_(settings)
{
    pool_.setReceiver([this](ThumbnailResult&& r) { receive(std::move(r)); });
    paintTimer_.setSingleShot(true);
    paintTimer_.setInterval(kPaintIntervalMs);
    connect(&paintTimer_, &QTimer::timeout, this, &ThumbnailBuilder::releasePaint);
    if (main_.StatusBar) {
        progress_ = new QProgressBar(main_.StatusBar);
        progress_->setObjectName(QStringLiteral("prgThumbnails"));
        progress_->setAccessibleName(QStringLiteral("Thumbnails made"));
        progress_->setFormat(QStringLiteral("%v of %m"));
        progress_->setTextVisible(true);
        progress_->setMaximumWidth(160);
        main_.StatusBar->addPermanentWidget(progress_);
        progress_->hide();
    }
}

ThumbnailBuilder::~ThumbnailBuilder()
{
    running_ = false;
    pool_.dropBatch();
}

void ThumbnailBuilder::AddThumbnailsCommand()
{
    if (main_.File1.ListCount() == 0) {
        main_.messages().warn(&main_, QStringLiteral("No Files To Create Thumbnails For"), QStringLiteral("Warning:"));
        return;
    }
    main_.cmdAddThumbnails->hide();
    main_.cmdStopAddThumbnails->show();
    AddFiles();
}

void ThumbnailBuilder::StopCommand()
{
    main_.StopAdding = true;
    main_.cmdStopAddThumbnails->hide();
    main_.cmdAddThumbnails->show();
    main_.cmdAddThumbnails->raise();
}

void ThumbnailBuilder::cancel()
{
    if (!running_)
        return;
    endBuild();
    main_.cmdStopAddThumbnails->hide();
    main_.cmdAddThumbnails->show();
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

void ThumbnailBuilder::AddFiles()
{
    // A request while a build runs starts afresh.
    if (running_)
        endBuild();

    int height = 0;
    int width = 0;
    if (!readThumbSize(settings_.thumbHeight(), height) || !readThumbSize(settings_.thumbWidth(), width))
        return;

    FileListModel& model = main_.fileModel();
    model.setImageList(nullptr);
    main_.imageList.clear();
    main_.File1.Refresh();
    model.clear();

    // Sharp on a high-density screen: the images hold device pixels.
    const qreal dpr = main_.lvFiles ? main_.lvFiles->devicePixelRatioF() : main_.devicePixelRatioF();
    main_.imageList.setDevicePixelRatio(dpr);
    if (!main_.imageList.setImageSize(QSize(width, height))) {
        failBuild(kInvalidPropertyValue, QStringLiteral("Invalid property value"));
        return;
    }

    ++build_;
    running_ = true;
    folder_ = main_.CurrentDir;
    files_ = main_.File1.entries();
    deviceSize_ = main_.imageList.imageSize() * dpr;
    next_ = 0;
    submitted_ = 0;
    ready_.clear();
    turnPosted_ = false;
    paused_ = false;
    finishing_ = false;
    pool_.newBatch();

    if (files_.isEmpty()) {
        // The folder emptied since it was listed: there is no first file.
        failBuild(kFileNotFound, QStringLiteral("File not found"));
        return;
    }

    const qint64 thumbBytes = qMax<qint64>(4, qint64(deviceSize_.width()) * deviceSize_.height() * 4);
    window_ = int(qBound<qint64>(1, kWindowBytes / thumbBytes, qint64(2) * pool_.threadCount() + 2));

    if (progress_) {
        progress_->setRange(0, int(files_.size()));
        progress_->setValue(0);
        progress_->show();
    }
    fillWindow();
}

void ThumbnailBuilder::fillWindow()
{
    while (submitted_ < files_.size() && submitted_ < next_ + window_) {
        pool_.submit(submitted_, folder_ + files_[submitted_].name, deviceSize_);
        ++submitted_;
    }
}

void ThumbnailBuilder::receive(ThumbnailResult&& result)
{
    if (!running_)
        return;
    const int index = result.index;
    ready_.insert(index, std::move(result));
    if (index == next_)
        postTurn();
}

void ThumbnailBuilder::postTurn()
{
    if (turnPosted_ || paused_ || !running_)
        return;
    turnPosted_ = true;
    const quint64 build = build_;
    QMetaObject::invokeMethod(
        this,
        [this, build] {
            if (build != build_)
                return;
            turnPosted_ = false;
            turn();
        },
        Qt::QueuedConnection);
}

void ThumbnailBuilder::turn()
{
    if (!running_ || paused_)
        return;
    if (finishing_) {
        finishNormally();
        return;
    }
    auto it = ready_.find(next_);
    if (it == ready_.end())
        return; // the worker's result brings the next turn
    // A stop request is looked at before the second and later files only.
    if (next_ > 0 && main_.StopAdding) {
        main_.StopAdding = false;
        main_.messages().beep();
        endBuild();
        // A request left from before the build found the Stop button shown;
        // the build has ended, so the Add button comes back.
        main_.cmdStopAddThumbnails->hide();
        main_.cmdAddThumbnails->show();
        return;
    }
    ThumbnailResult result = std::move(it.value());
    ready_.erase(it);
    applyNext(std::move(result));
}

void ThumbnailBuilder::applyNext(ThumbnailResult&& result)
{
    if (result.errorNumber == kDamagedPicture) {
        // Results wait while the message is up; the item still gets its number.
        const quint64 build = build_;
        paused_ = true;
        releasePaint();
        main_.messages().show(&main_, result.description + QStringLiteral(". File May Be Corrupt."),
                              errorCaption(result.errorNumber), MsgIcon::Exclamation);
        if (build != build_ || !running_)
            return;
        paused_ = false;
    } else if (result.errorNumber != 0) {
        failBuild(result.errorNumber, result.description);
        return;
    } else {
        main_.imageList.add(result.image);
    }

    holdPaint();
    FileListModel& model = main_.fileModel();
    if (next_ == 0) {
        model.setImageList(&main_.imageList);
        if (main_.lvFiles)
            main_.lvFiles->setIconSize(main_.imageList.imageSize());
    }
    model.appendRow(FileRow{files_[next_], next_ + 1});
    ++next_;
    if (progress_)
        progress_->setValue(next_);
    emit fileApplied(next_);
    if (!running_)
        return; // a receiver of the signal ended the build

    if (next_ == files_.size()) {
        if (next_ == 1) {
            finishNormally();
        } else {
            finishing_ = true;
            postTurn();
        }
        return;
    }
    fillWindow();
    if (ready_.contains(next_))
        postTurn();
}

void ThumbnailBuilder::finishNormally()
{
    endBuild();
    main_.cmdStopAddThumbnails->hide();
    main_.cmdAddThumbnails->show();
    main_.messages().beep();
}

void ThumbnailBuilder::endBuild()
{
    const bool wasRunning = running_;
    running_ = false;
    ++build_;
    pool_.dropBatch();
    ready_.clear();
    files_.clear();
    turnPosted_ = false;
    paused_ = false;
    finishing_ = false;
    releasePaint();
    if (progress_)
        progress_->hide();
    if (wasRunning)
        emit finished();
}

void ThumbnailBuilder::holdPaint()
{
    if (paintHeld_)
        return;
    paintHeld_ = true;
    if (main_.lvFiles)
        main_.lvFiles->setUpdatesEnabled(false);
    if (progress_)
        progress_->setUpdatesEnabled(false);
    paintTimer_.start();
}

void ThumbnailBuilder::releasePaint()
{
    paintTimer_.stop();
    if (!paintHeld_)
        return;
    paintHeld_ = false;
    if (main_.lvFiles)
        main_.lvFiles->setUpdatesEnabled(true);
    if (progress_)
        progress_->setUpdatesEnabled(true);
}

void ThumbnailBuilder::failBuild(int number, const QString& description)
{
    endBuild();
    main_.messages().show(&main_, description, errorCaption(number), MsgIcon::Exclamation);
}

} // namespace mf
