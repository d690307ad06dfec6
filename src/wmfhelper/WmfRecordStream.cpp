/*
 * Builds a metafile as a list of runs, each pointing either into the shared original bytes or into
 * own_, and reads it back as one continuous stream. append and reference add to the end, overwrite
 * patches own bytes in place, and read walks the runs through a cursor that seek sets. Adding
 * anything clears the cursor, so the next read finds its place again from pos_.
 */
#include "WmfRecordStream.h"

#include <algorithm>
#include <cstring>

namespace mf::wmf {

void WmfRecordStream::append(const void* bytes, std::size_t count)
{
    if (count == 0)
        return;
    // The last run grows only while it holds own bytes ending exactly where own_ ends. Appending 4
    // bytes, referencing 10 at offset 18 and appending 2 gives runs starting at 0, 4 and 14, the
    // last at offset 4 in own_.
    if (!runs_.empty() && runs_.back().own && runs_.back().offset + runs_.back().size == own_.size())
        runs_.back().size += count;
    else
        runs_.push_back({size_, count, true, own_.size()});
    own_.append(static_cast<const char*>(bytes), count);
    size_ += count;
    // own_ may have moved when it grew, so pointers into it cannot be kept.
    cursor_ = runEnd_ = nullptr;
}

void WmfRecordStream::appendWord(unsigned v)
{
    const unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF)};
    append(b, 2);
}

void WmfRecordStream::reference(std::size_t offset, std::size_t count)
{
    if (count == 0 || offset > std::size_t(original_.size()) || count > std::size_t(original_.size()) - offset)
        return;
    if (!runs_.empty() && !runs_.back().own && runs_.back().offset + runs_.back().size == offset)
        runs_.back().size += count;
    else
        runs_.push_back({size_, count, false, offset});
    size_ += count;
    cursor_ = runEnd_ = nullptr;
}

bool WmfRecordStream::overwrite(std::size_t at, const void* bytes, std::size_t count)
{
    auto it = std::upper_bound(runs_.begin(), runs_.end(), at, [](std::size_t p, const Run& r) { return p < r.start; });
    if (it == runs_.begin())
        return false;
    // upper_bound gives the first run starting after the position, so the one before holds it.
    --it;
    if (!it->own || at + count > it->start + it->size)
        return false;
    std::memcpy(own_.data() + it->offset + (at - it->start), bytes, count);
    return true;
}

QByteArray WmfRecordStream::toByteArray() const
{
    QByteArray out;
    out.reserve(qsizetype(size_));
    for (const Run& r : runs_)
        out.append(reinterpret_cast<const char*>(runData(r)), qsizetype(r.size));
    return out;
}

const unsigned char* WmfRecordStream::runData(const Run& r) const
{
    return r.own ? reinterpret_cast<const unsigned char*>(own_.data()) + r.offset
                 : reinterpret_cast<const unsigned char*>(original_.constData()) + r.offset;
}

int WmfRecordStream::read()
{
    if (cursor_ && cursor_ < runEnd_) {
        ++pos_;
        return *cursor_++;
    }
    if (pos_ >= size_)
        return -1;
    // On into the next run, which reading in order always comes to.
    if (cursor_ && run_ + 1 < runs_.size() && runs_[run_ + 1].start == pos_) {
        ++run_;
        const unsigned char* data = runData(runs_[run_]);
        cursor_ = data;
        runEnd_ = data + runs_[run_].size;
    } else if (seek(long(pos_)) != 0 || !cursor_ || cursor_ >= runEnd_) {
        return -1;
    }
    ++pos_;
    return *cursor_++;
}

int WmfRecordStream::seek(long pos)
{
    if (pos < 0 || std::size_t(pos) > size_)
        return -1;
    pos_ = std::size_t(pos);
    cursor_ = runEnd_ = nullptr;
    // The end is a valid position but has no byte, so the cursor stays null and read returns -1.
    if (pos_ == size_)
        return 0;
    auto it =
        std::upper_bound(runs_.begin(), runs_.end(), pos_, [](std::size_t p, const Run& r) { return p < r.start; });
    if (it == runs_.begin())
        return -1;
    --it;
    run_ = std::size_t(it - runs_.begin());
    const unsigned char* data = runData(*it);
    cursor_ = data + (pos_ - it->start);
    runEnd_ = data + it->size;
    return 0;
}

} // namespace mf::wmf
