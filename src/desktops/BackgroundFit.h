#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace mf {

// How a picture fills the screen, named as people know the choices.
enum class BackgroundFit {
    Fill,    // zoomed to cover the screen, the overflow cropped
    Fit,     // the whole picture, bars where the shapes differ
    Stretch, // to the screen's shape, distorted
    Centre,  // at its own size in the middle
    Tile,    // repeated from the top left corner
    Span,    // one picture across all screens
};

// Every fit, in the order the dialog offers them.
QList<BackgroundFit> allFits();
// The lower-case word the command line and the settings file use ("fill").
QString fitWord(BackgroundFit fit);
// The label shown ("Fill").
QString fitLabel(BackgroundFit fit);
// Reads a word in any letter case; "center" is taken for "centre".
std::optional<BackgroundFit> fitFromWord(const QString& word);

// A picture is small when it is less than half the screen on both sides (an
// icon, a thumbnail-sized picture): Fill would blow it up more than twice.
bool isSmallPicture(const QSize& picture, const QSize& screen);
// The fit a picture gets when the user has not chosen for it: `remembered`,
// except that a small picture is centred rather than blown up (unless the
// remembered fit is Tile or Centre, which already keep its size).
BackgroundFit defaultFitFor(const QSize& picture, const QSize& screen, BackgroundFit remembered);

} // namespace mf
