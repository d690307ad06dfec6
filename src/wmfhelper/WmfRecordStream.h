#pragma once

// A metafile as the player reads it: runs of the file's own bytes (shared,
// not copied) and of bytes written here, in order. Rewriting the records of
// a file of tens of megabytes so costs little more memory than the records
// it changes.

#include <QByteArray>

#include <cstddef>
#include <string>
#include <vector>

namespace mf::wmf {

class WmfRecordStream {
public:
    explicit WmfRecordStream(const QByteArray& original) : original_(original) {}

    // Appends bytes written here.
    void append(const void* bytes, std::size_t count);
    void appendWord(unsigned v);
    // Appends a run of the original bytes.
    void reference(std::size_t offset, std::size_t count);
    // Overwrites bytes this stream wrote itself, counted from the stream's
    // start; false when they are not (all) its own.
    bool overwrite(std::size_t at, const void* bytes, std::size_t count);

    std::size_t size() const { return size_; }
    QByteArray toByteArray() const;

    // The player's input: one byte (-1 past the end), a position to go to
    // (-1 when outside), where it is.
    int read();
    int seek(long pos);
    long tell() const { return long(pos_); }

private:
    struct Run {
        std::size_t start; // in the stream
        std::size_t size;
        bool own;
        std::size_t offset; // in own_ or in original_
    };
    const unsigned char* runData(const Run& r) const;

    QByteArray original_;
    std::string own_;
    std::vector<Run> runs_;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    std::size_t run_ = 0;
    const unsigned char* cursor_ = nullptr; // pos_'s byte while inside run_
    const unsigned char* runEnd_ = nullptr;
};

} // namespace mf::wmf
