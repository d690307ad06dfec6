#pragma once

#include <QString>

namespace mf {

// The product web site and the author's address. Every page the program opens
// is the base address followed by a path; the maker's home page is the base
// address alone.
inline const QString kWebSiteBase = QStringLiteral("https://www.hallowick.example");
inline const QString kAuthorName = QStringLiteral("Orin Hallowick");
inline const QString kAuthorMail = QStringLiteral("orin@hallowick.example");

// The pages the help, home-page and update commands open.
enum class Link { Help, MarrowfenHome, MakerHome, Updates, NewCategories, Support, AuthorMail };

// What a link opens. Help is the page shipped beside the program (a file: URL)
// while it is there, otherwise the help page of the web site.
QString linkAddress(Link link);

} // namespace mf
