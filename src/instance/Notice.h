#pragma once

#include <QString>

#include <cstdio>

namespace mf {

// A line about the hand-over on standard error, where the program's other
// notices go.
inline void handOverNotice(const QString& text)
{
    std::fputs(("marrowfen-browser: " + text + '\n').toLocal8Bit().constData(), stderr);
}

} // namespace mf
