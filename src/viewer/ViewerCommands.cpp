#include "ViewerCommands.h"

#include "frmDisplay.h"

#include "browser/PreviewPane.h"
#include "decoder/Decoder.h"
#include "mainwindow/frmMain.h"
#include "ui/Messages.h"

namespace mf {

ViewerCommands::ViewerCommands(frmMain& main, SettingsStore& settings) : main_(main), settings_(settings) {}
ViewerCommands::~ViewerCommands() = default;

frmDisplay* ViewerCommands::viewer() const
{
    return viewer_ && !viewer_->isUnloaded() ? viewer_.data() : nullptr;
}

void ViewerCommands::View()
{
    if (main_.currentRow() < 0)
        return;
    const DecodeResult result = Decode(main_.CurrentDir + main_.currentText());
    if (isError(result)) {
        if (errorOf(result).number == kDamagedPicture)
            main_.messages().warn(&main_, QStringLiteral("Unedpected Error, File May Be Damaged"),
                                  QStringLiteral("Error:"));
        return;
    }
    open(pictureOf(result));
}

void ViewerCommands::Show()
{
    if (main_.currentRow() < 0 || main_.currentText().isEmpty())
        return;
    Picture picture = main_.imgImage->picture();
    // The preview may hold a picture decoded down to the pane's size; the viewer
    // wants it whole. A metafile renders at any size and needs no second read.
    const QString source = main_.imgImage->sourcePath();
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
        viewer_ = display = new frmDisplay(main_, settings_);
        display->Form_Load();
    }
    // The viewer steps on from the opened file's place in the folder.
    const QString name = main_.currentText();
    int index = -1;
    for (int i = 0; i < main_.File1.ListCount(); ++i) {
        if (main_.File1.List(i) == name) {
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
