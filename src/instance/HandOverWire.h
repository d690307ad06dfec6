#pragma once

#include "HandOver.h"

#include <QByteArray>
#include <optional>

namespace mf {

// A hand-over as it crosses the per-user socket: lines of printable ASCII,
//
//     marrowfen-browser hand-over 1
//     startup-id ID            (at most once, optional)
//     activation-token TOKEN   (at most once, optional)
//     uri file:///...          (any number)
//     end
//
// and the running program's answer "ok" once it has taken it. URIs are
// percent-encoded, so every field is one word of ASCII; anything else (a
// control byte, a space in a field, an unknown line, more than kMaxBytes)
// makes the whole message void.
namespace HandOverWire {

constexpr qsizetype kMaxBytes = 64 * 1024;
extern const QByteArray kAnswer;

QByteArray encode(const HandOver& handOver);

enum class Read { Complete, Incomplete, Invalid };
// Reads a message from the bytes received so far: Incomplete while its
// "end" line has not come (and the bytes are still a valid beginning).
Read decode(const QByteArray& bytes, HandOver* handOver, QString* why = nullptr);

} // namespace HandOverWire

} // namespace mf
