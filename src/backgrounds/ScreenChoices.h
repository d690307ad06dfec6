#pragma once

#include "desktops/BackgroundFit.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace mf {

// The picture and fit chosen for each screen, by connector name, as kept in
// the settings file (one line of JSON), so that setting one screen keeps the
// others' pictures on desktops that hold one picture for all screens, and
// the dialog starts each screen at its own fit.
class ScreenChoices {
public:
    struct Choice {
        QString picture; // the copy in the backgrounds folder
        BackgroundFit fit = BackgroundFit::Fill;
        bool operator==(const Choice&) const = default;
    };

    // Text that is not such a list reads as no choices.
    static ScreenChoices fromText(const QString& text);
    QString toText() const;

    void set(const QString& screen, const Choice& choice) { choices_[screen] = choice; }
    void remove(const QString& screen) { choices_.remove(screen); }
    std::optional<Choice> of(const QString& screen) const;
    bool isEmpty() const { return choices_.isEmpty(); }
    // Every screen's picture.
    QStringList pictures() const;

private:
    QMap<QString, Choice> choices_;
};

} // namespace mf
