/*
 * Writes a hand-over as lines of text and reads it back from however many bytes have come so far.
 * decode keeps nothing between calls: it starts at the first byte each time, so its caller gathers
 * the bytes and passes them all again. Both directions use the same header, end line and isWord
 * test, so a change to one side must be matched on the other.
 */
#include "HandOverWire.h"

namespace mf::HandOverWire {

namespace {

const QByteArray kHeader("marrowfen-browser hand-over 1");
const QByteArray kEnd("end");

bool isWord(const QByteArray& field)
{
    if (field.isEmpty())
        return false;
    for (const char c : field) {
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7f)
            return false;
    }
    return true;
}

} // namespace

const QByteArray kAnswer("ok\n");

QByteArray encode(const HandOver& handOver)
{
    // A token that is not one word of ASCII is left out: the window then
    // comes to the front without it, and the message stays valid.
    QByteArray out = kHeader + '\n';
    if (const QByteArray id = handOver.startupId.toUtf8(); isWord(id))
        out += "startup-id " + id + '\n';
    if (const QByteArray token = handOver.activationToken.toUtf8(); isWord(token))
        out += "activation-token " + token + '\n';
    // URIs go out unchecked, so they must already be percent-encoded: a space in one would make
    // decode turn down the whole message.
    for (const QString& uri : handOver.uris)
        out += "uri " + uri.toLatin1() + '\n';
    return out + kEnd + '\n';
}

Read decode(const QByteArray& bytes, HandOver* handOver, QString* why)
{
    auto invalid = [why](const QString& reason) {
        if (why)
            *why = reason;
        return Read::Invalid;
    };
    // Exactly 65536 bytes still pass; one more does not.
    if (bytes.size() > kMaxBytes)
        return invalid(QStringLiteral("the message is longer than %1 bytes").arg(kMaxBytes));
    HandOver h;
    bool startupId = false, token = false;
    qsizetype from = 0;
    for (int line = 0;; ++line) {
        const qsizetype newline = bytes.indexOf('\n', from);
        if (newline < 0) {
            // What has come of the next line must still be able to become a valid one.
            const QByteArray rest = bytes.mid(from);
            // "marrow" passes as the start of the header, "marrow-" does not; no bytes at all pass
            // too.
            if (line == 0 && !kHeader.startsWith(rest))
                return invalid(QStringLiteral("it does not begin as a hand-over"));
            // Unlike isWord, this lets a space through, since one stands between name and value.
            for (const char c : rest) {
                if (uchar(c) < 0x20 || uchar(c) >= 0x7f)
                    return invalid(QStringLiteral("it holds a byte that is not printable ASCII"));
            }
            return Read::Incomplete;
        }
        const QByteArray text = bytes.mid(from, newline - from);
        from = newline + 1;
        if (line == 0) {
            if (text != kHeader)
                return invalid(QStringLiteral("it does not begin as a hand-over"));
            continue;
        }
        // handOver is written only on this path, so a message that is void or cut short leaves it
        // as it was.
        if (text == kEnd) {
            if (from != bytes.size())
                return invalid(QStringLiteral("bytes follow its end"));
            *handOver = h;
            return Read::Complete;
        }
        const qsizetype space = text.indexOf(' ');
        const QByteArray key = text.left(space), value = space < 0 ? QByteArray() : text.mid(space + 1);
        // Splitting at the first space makes "uri a b" fail: its value "a b" is not one word.
        if (space < 0 || !isWord(value))
            return invalid(QStringLiteral("line %1 is not a name and one word").arg(line + 1));
        if (key == "uri") {
            h.uris << QString::fromLatin1(value);
        } else if (key == "startup-id" && !startupId) {
            startupId = true;
            h.startupId = QString::fromLatin1(value);
        } else if (key == "activation-token" && !token) {
            token = true;
            h.activationToken = QString::fromLatin1(value);
        } else {
            return invalid(
                QStringLiteral("line %1 (%2) is unknown or repeated").arg(line + 1).arg(QString::fromLatin1(key)));
        }
    }
}

} // namespace mf::HandOverWire
