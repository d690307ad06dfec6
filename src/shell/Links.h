#pragma once

#include <QString>

namespace mf {

class Desktop;

// The pages the help, home-page and update commands open.
enum class Link { Help, MarrowfenHome, MakerHome, Updates, NewCategories, Support, AuthorMail };

// Hands a web address, a mailto: link or a file to the desktop's default
// handler and returns at once; failures are ignored.
void OpenDocument(Desktop& desktop, const QString& document);
void openLink(Desktop& desktop, Link link);

}  // namespace mf
