#pragma once

#include "core/Links.h"

#include <QString>

namespace mf {

class Desktop;

// Hands a web address, a mailto: link or a file to the desktop's default
// handler and returns at once; failures are ignored.
void OpenDocument(Desktop& desktop, const QString& document);
// Opens one of the program's links (see linkAddress).
void openLink(Desktop& desktop, Link link);

} // namespace mf
