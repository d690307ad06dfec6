/*
 * Turns user-style text into a URL and hands it to Desktop.
 */
#include "Links.h"

#include "Desktop.h"

#include <QUrl>

namespace mf {

void OpenDocument(Desktop& desktop, const QString& document)
{
    desktop.openUrl(QUrl::fromUserInput(document));
}

void openLink(Desktop&, Link) {}

}  // namespace mf
