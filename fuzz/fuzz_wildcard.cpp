// The file-type pattern matcher: first line the patterns, the rest the name.
#include "core/WildcardPattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    const QString patterns = nl < 0 ? text : text.left(nl);
    const QString name = nl < 0 ? text : text.mid(nl + 1);
    (void)mf::WildcardPattern(patterns).matches(name);
    return 0;
}
