#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

namespace mf {

// Memory that decodes running at the same time may take together. A decode
// reserves what its picture will need before it allocates and gives it back
// when done, so many threads decoding huge pictures wait for each other rather
// than exhaust memory. A picture larger than the whole budget still decodes,
// alone.
class DecodeBudget {
public:
    explicit DecodeBudget(qint64 limitBytes) : limit_(limitBytes) {}

    // Waits until the bytes fit; returns what was reserved (at most the limit).
    qint64 acquire(qint64 bytes);
    void release(qint64 reserved);
    qint64 inUse() const;
    // How many decodes are waiting for room now.
    int waiting() const;

    // The budget every decode of the process shares. It stays process-wide
    // rather than handed down with the Decoder: it stands for this process's
    // memory, which every decoder and cache in it draws on, not for one
    // decoder's workers.
    static DecodeBudget& shared();

    // Holds a reservation for one scope.
    class Reservation {
    public:
        Reservation(DecodeBudget& budget, qint64 bytes) : budget_(budget), reserved_(budget.acquire(bytes)) {}
        ~Reservation() { budget_.release(reserved_); }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

    private:
        DecodeBudget& budget_;
        qint64 reserved_;
    };

private:
    const qint64 limit_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    qint64 used_ = 0;
    int waiting_ = 0;
};

} // namespace mf
