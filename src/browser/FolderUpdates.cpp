/*
 * Runs one comparison of folder and rows at a time. check takes a ticket, lists and compares on
 * the pool, and the delivery applies the changes, starts settle_ while files are held, and checks
 * again if again_ was set meanwhile. watch and pause drop the ticket, so a result begun before
 * them is not applied.
 */
#include "browser/FolderUpdates.h"

#include "browser/FileList.h"

namespace mf {

namespace {

constexpr int kSettleMs = 400;

struct Compared {
    bool readable = false;
    FolderChanges changes;
};

} // namespace

FolderUpdates::FolderUpdates(Shown shown, Apply apply, QObject* parent)
    : QObject(parent), shown_(std::move(shown)), apply_(std::move(apply)), pattern_(QString())
{
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(30000);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &FolderUpdates::check);
    connect(&watch_, &FolderWatch::changed, this, &FolderUpdates::check);
}

FolderUpdates::~FolderUpdates()
{
    latest_.drop();
    pool_.clear();
    pool_.waitForDone();
}

void FolderUpdates::watch(const QString& folder, const WildcardPattern& pattern)
{
    // Clears what belongs to the former folder before the new one is watched. paused_ is left
    // alone: a folder set during a pause is not checked until resume.
    latest_.drop();
    held_.clear();
    settle_.stop();
    again_ = false;
    folder_ = folder;
    pattern_ = pattern;
    watch_.watch(folder);
}

void FolderUpdates::pause()
{
    paused_ = true;
    // A comparison under way was made against rows about to be replaced.
    if (latest_.pending()) {
        latest_.drop();
        again_ = true;
    }
}

void FolderUpdates::resume()
{
    paused_ = false;
    // Many changes during a pause lead to one check, as it lists the whole folder anyway.
    if (std::exchange(again_, false))
        check();
}

bool FolderUpdates::inStep() const
{
    return watch_.mode() == FolderWatch::Mode::Inotify && !watch_.changePending() && !paused_ && !again_ &&
           !latest_.pending() && held_.isEmpty() && !settle_.isActive();
}

void FolderUpdates::check()
{
    if (folder_.isEmpty())
        return;
    if (paused_ || latest_.pending()) {
        again_ = true;
        return;
    }
    const LatestRequest::Ticket ticket = latest_.issue();
    // shown_ is called here, on the window's thread; the worker gets copies and touches no member.
    runForLatest(
        pool_, this, ticket,
        [folder = folder_, pattern = pattern_, shown = shown_(), held = held_, sortOrder = order_] {
            Compared c;
            QVector<FileEntry> listed;
            c.readable = FileList::listFolder(folder, pattern, listed, sortOrder);
            // A collator is one thread's: the worker makes its own.
            if (c.readable)
                c.changes = FolderChanges::compare(shown, listed, held, FileOrder(sortOrder));
            return c;
        },
        [this](const LatestRequest::Ticket& t, Compared&& c) {
            if (!latest_.accept(t))
                return;
            if (!c.readable) {
                emit unreadable();
                return;
            }
            // Taken out first, because apply_ is given the rest of the changes by move.
            held_ = std::move(c.changes.held);
            if (!c.changes.isEmpty())
                apply_(std::move(c.changes));
            if (!held_.isEmpty())
                settle_.start();
            emit checked();
            if (std::exchange(again_, false))
                check();
        });
}

} // namespace mf
