#pragma once

#include <QSize>
#include <QtGlobal>

namespace mf {

// The order of a thumbnail build, with no threads and no widgets: which files
// go to the workers, when the next file is applied, when a Stop press ends the
// build and which posted turns belong to a build that has ended.
//
// Files are applied strictly in list order. At most `window` files are decoded
// or decoding ahead of the next one to apply. A Stop press is kept until a
// build sees it, before its second or a later file, so one pressed between
// builds stops the next build after its first file.
class ThumbnailSchedule {
public:
    // What a turn does with the next file.
    enum class Step {
        Wait,  // its picture is not decoded yet; the worker's result brings the next turn
        Stop,  // a Stop press ends the build here
        Apply, // add it to the list
    };
    // What follows a file just applied.
    enum class After {
        Continue,       // more files to come
        Finish,         // the only file: the build ends now
        FinishNextTurn, // the last of several: the build ends on the next turn
    };

    // How many files may be decoded ahead of the list: as many as fit a memory
    // budget, at least one, at most eight for each worker and eight more, so
    // one slow file holds back the list but not the other workers.
    static int windowFor(QSize deviceSize, int threads, qint64 budgetBytes);

    // A new build of `count` files; every earlier build's turns become stale.
    void start(int count, int window);
    // The build ends, however it ends; its turns become stale.
    void end();

    bool running() const { return running_; }
    // Counts builds: a turn posted for build b runs only while isCurrent(b).
    quint64 build() const { return build_; }
    bool isCurrent(quint64 build) const { return running_ && build == build_; }

    int count() const { return count_; }
    // The next file to apply (from 0) and how many went to the workers.
    int next() const { return next_; }
    int submitted() const { return submitted_; }
    // The files to hand to the workers now, [first, last); marks them submitted.
    struct Range {
        int first = 0;
        int last = 0;
    };
    Range takeSubmissions();

    // The Stop button: a request that lasts until a build sees it.
    void requestStop() { stopPending_ = true; }
    bool stopPending() const { return stopPending_; }

    // Decides the next turn; a Stop it returns has used up the request, and
    // the caller ends the build.
    Step step(bool nextReady);
    // The next file was applied.
    After applied();

private:
    bool running_ = false;
    quint64 build_ = 0;
    int count_ = 0;
    int window_ = 1;
    int next_ = 0;
    int submitted_ = 0;
    bool stopPending_ = false;
};

} // namespace mf
