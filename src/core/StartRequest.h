#pragma once

#include <QString>
#include <QStringList>

namespace mf {

// What the command line asks of a start: `marrowfen-browser [--help]
// [--version] [FOLDER | PICTURE | file://URI ...]`, or a background to set:
// of several paths the first is opened, and a notice names the others. Read
// before any window exists, so --help and --version work without a display.
struct StartRequest {
    enum class Action {
        Run,                // start the program
        Print,              // print `output` and end, successfully
        Refuse,             // print `output` on standard error and end with status 1
        SetBackground,      // set `background` as the desktop's background, without a window
        Rotate,             // --rotate SOURCE --every MINUTES: start a rotation
        NextBackground,     // --next-background
        PreviousBackground, // --previous-background
        StopRotating,       // --stop-rotating
        RotateLoop,         // --rotate-backgrounds: the windowless loop an autostart entry runs
        RestoreBackground,  // --restore-background: the root window's background drawn again
        Serve,              // --dbus-service: started by the session bus, told what to open by its first call
    };
    Action action = Action::Run;
    // What to print; for Run a notice for standard error (empty: none).
    QString output;

    // The folder to open instead of the last one (a program path ending in
    // '/'), and the picture in it to make current; both empty for the
    // normal start.
    QString folder;
    QString file;
    // A path that was given but is not there: the normal start, and a message naming it.
    QString missing;

    // --set-background FILE [--fit WORD] [--screen NAME|all] [--lock-screen|--both]
    // [--style light|dark|both] [--this-workspace]:
    // the picture (absolute), the fit's word as given (empty: the remembered
    // fit), the screen (empty: all), and where it goes.
    QString background;
    QString fit;
    QString screen;
    bool lockScreen = false;
    bool both = false;
    QString style;              // --style light|dark|both, lower case (empty: both)
    bool thisWorkspace = false; // --this-workspace

    // --rotate CATEGORY-OR-FOLDER --every MINUTES [--shuffle] [--per-screen]
    // [--fit WORD]: the category's name or the folder as given, the minutes.
    QString rotateSource;
    int everyMinutes = 0;
    bool shuffle = false;
    bool perScreen = false;

    // Reads the arguments (without the program name) as given; relative
    // paths are taken against `workingDir`.
    static StartRequest parse(const QStringList& arguments, const QString& workingDir);
    // What a list of paths or file:// URIs opens, as when given alone on the
    // command line: never read as options, whatever they begin with.
    static StartRequest forPaths(const QStringList& paths, const QString& workingDir);
};

} // namespace mf
