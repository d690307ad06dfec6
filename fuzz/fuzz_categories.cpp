// The categories.ini reader and its writer: whatever is read writes back and
// reads again to the same list.
#include "categories/CategoriesFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const mf::CategoryArray cats = mf::parseCategories(bytes);
    const QByteArray written = mf::serializeCategories(cats, int(cats.size()));
    if (mf::parseCategories(written) != cats)
        std::abort();
    return 0;
}
