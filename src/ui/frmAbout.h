#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace mf {

class Desktop;

// The About window: title, version, links to the web site and the author's
// address. A click on its background closes it.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Builds the window and centres it over its owner.
    frmAbout(QWidget* owner, Desktop& desktop);

    QLabel* Label1 = nullptr;
    QLabel* lblBrowser = nullptr;
    QLabel* lblArt = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* Command2 = nullptr;
    QLabel* Label7 = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts label on the baseline of lead's last wrapped line, a space after its text.
    void placeAfterLastLine(QLabel* label, const QLabel* lead);
    QLabel* addLabel(const char* name, const QString& text, const QRect& twips);
    QLabel* addLink(const char* name, const QString& text, const QRect& twips);

    Desktop& desktop_;
};

// Shows the About window modally over its owner.
void showAbout(QWidget* owner, Desktop& desktop);

} // namespace mf
