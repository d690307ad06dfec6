/*
 * Runs FileList::listFolder on a pool of one thread and hands the result to the caller's done. A
 * request takes a ticket from latest_, and a result whose ticket is not accepted is thrown away
 * without a signal.
 */
#include "browser/FolderListing.h"

namespace mf {

namespace {

struct Listed {
    bool readable = false;
    QVector<FileEntry> entries;
};

} // namespace

FolderListing::FolderListing(QObject* parent) : QObject(parent)
{
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(30000);
}

FolderListing::~FolderListing()
{
    latest_.drop();
    pool_.clear();
    pool_.waitForDone();
}

void FolderListing::list(const QString& folder, const WildcardPattern& pattern, Done done)
{
    const LatestRequest::Ticket ticket = latest_.issue();
    pool_.clear();
    runForLatest(
        pool_, this, ticket,
        [folder, pattern, order = order_] {
            Listed l;
            l.readable = !folder.isEmpty() && FileList::listFolder(folder, pattern, l.entries, order);
            return l;
        },
        [this, done = std::move(done)](const LatestRequest::Ticket& t, Listed&& l) {
            if (!latest_.accept(t))
                return;
            done(l.readable, std::move(l.entries));
            emit finished();
        });
}

void FolderListing::drop()
{
    latest_.drop();
    pool_.clear();
}

} // namespace mf
