/*
 * Maps each link to an address built from the shared base or mail address; Help alone looks at the
 * disk first.
 */
#include "core/Links.h"

#include "core/AppPaths.h"

#include <QFileInfo>
#include <QUrl>

namespace mf {

QString linkAddress(Link link)
{
    switch (link) {
    case Link::Help: {
        const QString local = AppPaths::dataDir() + QStringLiteral("help/help.htm");
        // Checked on every call, so the answer follows the file as it comes or goes.
        if (QFileInfo(local).isFile())
            return QUrl::fromLocalFile(local).toString();
        return kWebSiteBase + QStringLiteral("/ostrel/help.htm");
    }
    case Link::MarrowfenHome:
        return kWebSiteBase + QStringLiteral("/ostrel/index.htm");
    case Link::MakerHome:
        return kWebSiteBase;
    case Link::Updates:
        return kWebSiteBase + QStringLiteral("/ostrel/updates321.htm");
    case Link::NewCategories:
        return kWebSiteBase + QStringLiteral("/ostrel/categories123.htm");
    case Link::Support:
        return kWebSiteBase + QStringLiteral("/ostrel/support.htm");
    case Link::AuthorMail:
        return QStringLiteral("mailto:") + kAuthorMail;
    }
    // Reached only by a value outside the enum, since every enumerator returns above.
    return kWebSiteBase;
}

} // namespace mf
