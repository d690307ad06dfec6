#include "ViewerCommands.h"

#include "frmDisplay.h"

#include "browser/BrowserContext.h"
#include "browser/FileList.h"
#include "decoder/Decoder.h"
#include "ui/Messages.h"

namespace mf {

ViewerCommands::ViewerCommands(BrowserContext& context, const Decoder& decoder) : context_(context), decoder_(decoder)
{
}
ViewerCommands::~ViewerCommands() = default;

frmDisplay* ViewerCommands::viewer() const
{
    return viewer_ && !viewer_->isUnloaded() ? viewer_.data() : nullptr;
}

void ViewerCommands::View()
{
    if (context_.currentRow() < 0)
        return;
    const QString path = context_.currentFolder() + context_.currentText();
    const DecodeResult result = decoder_.decode(path);
    if (isError(result)) {
        if (errorOf(result).number == kDamagedPicture)
            context_.warn(QStringLiteral("Unedpected Error, File May Be Damaged"), QStringLiteral("Error:"));
        else if (showsItsReason(errorOf(result).number))
            context_.warn(errorOf(result).description, errorCaption(errorOf(result).number));
        return;
    }
    open(pictureOf(result), path);
}

void ViewerCommands::Show()
{
    if (context_.currentRow() < 0 || context_.currentText().isEmpty())
        return;
    Picture picture = context_.previewPicture();
    // The preview may hold a picture decoded down to the pane's size; the viewer
    // wants it whole. A metafile renders at any size and needs no second read.
    const QString source = context_.previewSource();
    if (!picture.isNull() && !picture.vectorSource() && !source.isEmpty() &&
        (picture.image().width() < picture.naturalSize().width() ||
         picture.image().height() < picture.naturalSize().height())) {
        const DecodeResult full = decoder_.decode(source);
        if (!isError(full))
            picture = pictureOf(full);
    }
    open(picture, source.isEmpty() ? context_.currentFolder() + context_.currentText() : source);
}

void ViewerCommands::open(const Picture& picture, const QString& path)
{
    frmDisplay* display = viewer();
    if (!display) {
        viewer_ = display = new frmDisplay(context_, decoder_);
        display->Form_Load();
    }
    // The viewer steps on from the opened file's place in the folder.
    const QString name = context_.currentText();
    int index = -1;
    for (int i = 0; i < context_.files().ListCount(); ++i) {
        if (context_.files().List(i) == name) {
            index = i;
            break;
        }
    }
    display->startAt(index);
    display->showPicture(picture, path);
    display->show();
    display->raise();
    display->activateWindow();
}

} // namespace mf
