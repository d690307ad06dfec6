#include "ViewerCommands.h"

#include "frmDisplay.h"

#include "browser/BrowserContext.h"
#include "browser/FileList.h"
#include "decoder/Decoder.h"
#include "ui/Messages.h"

namespace mf {

ViewerCommands::ViewerCommands(BrowserContext& context) : context_(context) {}
ViewerCommands::~ViewerCommands() = default;

frmDisplay* ViewerCommands::viewer() const
{
    return viewer_ && !viewer_->isUnloaded() ? viewer_.data() : nullptr;
}

void ViewerCommands::View()
{
    if (context_.currentRow() < 0)
        return;
    const DecodeResult result = Decode(context_.currentFolder() + context_.currentText());
    if (isError(result)) {
        if (errorOf(result).number == kDamagedPicture)
            context_.warn(QStringLiteral("Unedpected Error, File May Be Damaged"), QStringLiteral("Error:"));
        return;
    }
    open(pictureOf(result));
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
        const DecodeResult full = Decode(source);
        if (!isError(full))
            picture = pictureOf(full);
    }
    open(picture);
}

void ViewerCommands::open(const Picture& picture)
{
    frmDisplay* display = viewer();
    if (!display) {
        viewer_ = display = new frmDisplay(context_);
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
    display->showPicture(picture);
    display->show();
    display->raise();
    display->activateWindow();
}

} // namespace mf
