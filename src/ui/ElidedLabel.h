#pragma once

#include <QLabel>

namespace mf {

// A one-line label that shows as much of its text as fits, elided in the
// middle, never cut off; the whole text is its tool tip (when elided) and its
// accessible name, so a screen reader always reads all of it.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
};

} // namespace mf
