/*
 * Carries out the commands that put the selected file on screen, in a viewer window or a
 * slideshow. View() decodes the file afresh while Show() starts from the preview's picture, and
 * both finish in open(), which reuses the current viewer window or creates one. The viewer's place
 * is an index into the file list, so code that reorders the list must call steppingFrom() first
 * and hand the name it returns to listReordered() or folderChanged() afterwards, which look up the
 * new index.
 */
#include "ViewerCommands.h"

#include "frmDisplay.h"
#include "frmSlideshow.h"

#include "browser/FileList.h"
#include "decoder/Decoder.h"
#include "hub/FileSelection.h"
#include "hub/WindowServices.h"
#include "ui/Messages.h"

namespace mf {

ViewerCommands::ViewerCommands(WindowServices& services, FileSelection& selection, const Decoder& decoder)
    : services_(services), selection_(selection), decoder_(decoder)
{
}
ViewerCommands::~ViewerCommands() = default;

// An unloaded window counts as none, so open() builds a new one in its place and the list updates
// pass it by.
frmDisplay* ViewerCommands::viewer() const
{
    return viewer_ && !viewer_->isUnloaded() ? viewer_.data() : nullptr;
}

void ViewerCommands::View()
{
    if (selection_.currentRow() < 0)
        return;
    const QString path = selection_.currentFolder() + selection_.currentText();
    const DecodeResult result = decoder_.decode(path);
    // On failure open() is not reached, so no viewer is created or changed. An error that is
    // neither damage nor one showsItsReason() accepts ends the command without a warning from
    // here.
    if (isError(result)) {
        if (errorOf(result).number == kDamagedPicture)
            services_.warn(QStringLiteral("Unedpected Error, File May Be Damaged"), QStringLiteral("Error:"));
        else if (showsItsReason(errorOf(result).number))
            services_.warn(errorOf(result).description, errorCaption(errorOf(result).number));
        return;
    }
    open(pictureOf(result), path);
}

void ViewerCommands::Show()
{
    if (selection_.currentRow() < 0 || selection_.currentText().isEmpty())
        return;
    Picture picture = selection_.previewPicture();
    // The preview may hold a picture decoded down to the pane's size; the viewer
    // wants it whole. A metafile renders at any size and needs no second read.
    const QString source = selection_.previewSource();
    // A 4000 by 3000 picture previewed at 400 by 300 is decoded again; one already at its natural
    // size is not. If that second decode fails, the smaller preview picture is opened instead.
    if (!picture.isNull() && !picture.vectorSource() && !source.isEmpty() &&
        (picture.image().width() < picture.naturalSize().width() ||
         picture.image().height() < picture.naturalSize().height())) {
        const DecodeResult full = decoder_.decode(source);
        if (!isError(full))
            picture = pictureOf(full);
    }
    open(picture, source.isEmpty() ? selection_.currentFolder() + selection_.currentText() : source);
}

int ViewerCommands::placeInList(const QString& name) const
{
    for (int i = 0; i < selection_.files().ListCount(); ++i) {
        if (selection_.files().List(i) == name)
            return i;
    }
    return -1;
}

QString ViewerCommands::steppingFrom() const
{
    const frmDisplay* display = viewer();
    return display && display->isVisible() ? selection_.files().List(display->CurrentIndex()) : QString();
}

void ViewerCommands::listReordered(const QString& steppingFrom)
{
    frmDisplay* display = viewer();
    if (display && !steppingFrom.isEmpty())
        display->startAt(placeInList(steppingFrom));
}

void ViewerCommands::folderChanged(const QString& steppingFrom, const QStringList& rewritten)
{
    frmDisplay* display = viewer();
    if (!display)
        return;
    // When the file is gone from the list, the viewer's index is left alone; listReordered() would
    // hand startAt() a -1.
    if (!steppingFrom.isEmpty() && placeInList(steppingFrom) >= 0)
        listReordered(steppingFrom);
    for (const QString& path : rewritten)
        display->reloadIfShown(path);
}

void ViewerCommands::Slideshow()
{
    frmSlideshow::start(services_, decoder_, selection_.files(), selection_.currentText());
}

void ViewerCommands::open(const Picture& picture, const QString& path)
{
    frmDisplay* display = viewer();
    if (!display) {
        viewer_ = display = new frmDisplay(services_, selection_, decoder_);
        display->Form_Load();
    }
    // The viewer steps on from the opened file's place in the folder.
    display->startAt(placeInList(selection_.currentText()));
    display->showPicture(picture, path);
    display->show();
    display->raise();
    display->activateWindow();
}

} // namespace mf
