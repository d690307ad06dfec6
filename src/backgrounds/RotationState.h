#pragma once

#include "desktops/BackgroundFit.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mf {

// A background that changes by itself: where its pictures come from, how
// often and in which order, and how far it has got. Kept in the settings
// file as one line of JSON, so the timer's runs and the program share it.
class RotationState {
public:
    static constexpr int kMinMinutes = 5;
    static constexpr int kMaxMinutes = 24 * 60;
    static constexpr int kHistory = 50;

    QString source; // the category's name, or the folder as given
    QString folder; // the pictures' folder, ending in '/'
    int minutes = 15;
    bool shuffle = false;
    bool perScreen = false;
    BackgroundFit fit = BackgroundFit::Fill;
    QString desktop;     // $XDG_CURRENT_DESKTOP where it was started
    QStringList order;   // the pictures' names in the order they are shown
    int position = -1;   // the index in `order` of the picture shown last
    QStringList history; // the last pictures shown (names), the latest last
    quint32 seed = 1;    // draws the next shuffled order

    // Nothing for text that is not a rotation (empty: none is set up).
    static std::optional<RotationState> fromText(const QString& text);
    QString toText() const;

    // Takes the folder's pictures as they are now, in the file list's order.
    // In order, the rotation follows that order from the picture shown last
    // (or, when it has gone, from the last one before it still there).
    // Shuffled, the order keeps those still there, drops the gone ones and
    // shuffles new ones in among those not shown yet in this round.
    void refresh(const QStringList& pictures);

    // Moves one picture on (`forward`) or back and returns its name,
    // skipping those `usable` refuses (deleted, damaged); empty when none is
    // usable. Shuffled, a round shows every picture once before any repeats:
    // passing the end draws a new order, which does not start with the
    // picture shown last.
    QString step(bool forward, const std::function<bool(const QString&)>& usable);

    // Notes a picture as shown.
    void shown(const QString& name);

private:
    void reshuffle(const QString& avoidFirst);
};

} // namespace mf
