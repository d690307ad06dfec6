#include "core/Errors.h"

namespace mf {

QString errorCaption(int number)
{
    return QStringLiteral("Error: ") + QString::number(number);
}

} // namespace mf
