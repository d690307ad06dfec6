/*
 * Adds callbacks to the stock item delegate: before_ runs ahead of the editor's creation, after_
 * may refuse the typed text, and apply_ receives it if it was not refused. The model passed to
 * setModelData is not used, so changing the row's text is up to apply_.
 */
#include "NameEditDelegate.h"

#include <QLineEdit>

namespace mf {

NameEditDelegate::NameEditDelegate(BeforeEdit before, AfterEdit after, Apply apply, QObject* parent)
    : QStyledItemDelegate(parent), before_(std::move(before)), after_(std::move(after)), apply_(std::move(apply))
{
}

QWidget* NameEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    if (before_)
        before_(index.row());
    editor_ = QStyledItemDelegate::createEditor(parent, option, index);
    return editor_;
}

void NameEditDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    // Clears the record only if it still refers to this editor, so a newer editor stays tracked.
    if (editor == editor_)
        editor_.clear();
    QStyledItemDelegate::destroyEditor(editor, index);
}

QWidget* NameEditDelegate::openEditor() const
{
    // A hidden editor still waiting to be deleted does not count as an open edit.
    return editor_ && editor_->isVisible() ? editor_.data() : nullptr;
}

void NameEditDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (!line || ending_)
        return;
    ending_ = true;
    const QString text = line->text();
    bool cancel = false;
    if (after_)
        after_(index.row(), text, cancel);
    if (!cancel && apply_)
        apply_(index.row(), text);
    ending_ = false;
}

} // namespace mf
