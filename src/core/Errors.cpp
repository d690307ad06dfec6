/*
 * Compares a failure number with two constants, and turns 481 into "Error: 481".
 */
#include "core/Errors.h"

namespace mf {

bool showsItsReason(int number)
{
    return number == kNoSandbox || number == kComponentMissing;
}

QString errorCaption(int number)
{
    return QStringLiteral("Error: ") + QString::number(number);
}

} // namespace mf
