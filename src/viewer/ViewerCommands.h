#pragma once

#include "decoder/Decoder.h"

#include <QPointer>

namespace mf {

class WindowServices;
class FileSelection;
class frmDisplay;
class Picture;

// Opens the full-size viewer from the main window.
class ViewerCommands {
public:
    ViewerCommands(WindowServices& services, FileSelection& selection, const Decoder& decoder);
    ~ViewerCommands();

    // View button and a double-click on the preview: decodes the current file afresh.
    void View();
    // "Show In Seperate Window": shows the preview's picture.
    void Show();

    // Tools > Slideshow: the folder's pictures from the current one.
    void Slideshow();

    // The open viewer, or null.
    frmDisplay* viewer() const;

    // The name of the file an open viewer steps on from (empty: none).
    QString steppingFrom() const;
    // The hidden list has been put in another order: an open viewer steps on
    // from that file's new place.
    void listReordered(const QString& steppingFrom);
    // Another program changed the folder: the open viewer steps on from
    // its file's new place (when it is still there) and shows it anew when
    // it is among the files rewritten (full paths).
    void folderChanged(const QString& steppingFrom, const QStringList& rewritten);

private:
    int placeInList(const QString& name) const;
    void open(const Picture& picture, const QString& path);

    WindowServices& services_;
    FileSelection& selection_;
    Decoder decoder_;
    QPointer<frmDisplay> viewer_;
};

} // namespace mf
