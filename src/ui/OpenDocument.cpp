#include "ui/OpenDocument.h"

#include "ui/Desktop.h"

#include <QUrl>

namespace mf {

void OpenDocument(Desktop& desktop, const QString& document)
{
    // A link is passed as it is; anything else is taken for a file path.
    const QUrl url(document, QUrl::TolerantMode);
    const bool isLink = url.isValid() && url.scheme().size() > 1;
    desktop.openUrl(isLink ? url : QUrl::fromLocalFile(document));
}

void openLink(Desktop& desktop, Link link)
{
    OpenDocument(desktop, linkAddress(link));
}

} // namespace mf
