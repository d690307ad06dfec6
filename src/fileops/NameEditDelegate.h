#pragma once

#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

namespace mf {

// The in-place editor of the file list's names. It reports the start of an
// edit and its end, with the new text and a flag by which the handler refuses
// it; only an edit that is not refused changes the row's text.
class NameEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using BeforeEdit = std::function<void(int row)>;
    using AfterEdit = std::function<void(int row, const QString& newText, bool& cancel)>;
    using Apply = std::function<void(int row, const QString& text)>;

    NameEditDelegate(BeforeEdit before, AfterEdit after, Apply apply, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // The editor of the name being edited, or null when no edit is open.
    QWidget* openEditor() const;

private:
    BeforeEdit before_;
    AfterEdit after_;
    Apply apply_;
    // A message shown while an edit ends moves the focus, which would end it again.
    mutable bool ending_ = false;
    mutable QPointer<QWidget> editor_;
};

} // namespace mf
