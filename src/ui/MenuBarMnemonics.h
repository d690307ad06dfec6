#pragma once

#include <QObject>
#include <QStringList>

class QMenuBar;

namespace mf {

// Alt and a letter on a menu bar whose menus share access keys: the first
// menu with that key opens every time, and pressing it again while one of them
// is open moves on to the next one with the same key (round to the first), as
// the desktop's menu bars do: with Alt held down, or let go and pressed again.
class MenuBarMnemonics : public QObject {
    Q_OBJECT
public:
    explicit MenuBarMnemonics(QMenuBar* bar);

    // The access key of a caption ("File &Types": T), upper case; a null
    // character when it has none ("&&" is a plain ampersand).
    static QChar keyOf(const QString& caption);
    // Which of the menus (by caption) key opens while menu `open` is open (-1:
    // none): the first with that key after it, round to the first; -1 when no
    // menu has that key.
    static int next(const QStringList& captions, QChar key, int open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenuBar* bar_;
    int closedByAlt_ = -1; // the menu open when Alt went down, while it is held
};

} // namespace mf
