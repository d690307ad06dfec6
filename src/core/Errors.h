#pragma once

#include <QString>

namespace mf {

// The program's failure numbers, the same for every part: the numbering the
// messages have always shown ("Error: 76").
enum ErrorNumber : int {
    kOverflow = 6,
    kOutOfMemory = 7, // a picture larger than the program will decode
    kTypeMismatch = 13,
    kFileNotFound = 53,
    kFileExists = 58,
    kDiskFull = 61,
    kPermissionDenied = 70,
    kPathFileAccessError = 75, // the path names something that cannot be used as asked
    kPathNotFound = 76,
    kInvalidPropertyValue = 380,
    kComponentMissing = 429, // a format whose decoder library is not installed
    kInvalidPicture = 481,   // not a picture the decoder knows
    kClipboardError = 521,
    kDamagedPicture = 50003, // recognisably of its format, but its data is damaged
    kNoSandbox = 50004,      // a format the program draws only inside a sandbox, and none is available
};

// A failure: its number and a plain description. Number 0 means success.
struct Failure {
    int number = 0;
    QString description;

    bool ok() const { return number == 0; }
};

// Failures that are not the file's fault but the machine's (a decoder library
// or a sandbox missing): their description says what to install, so every
// place that opens a picture shows it.
bool showsItsReason(int number);

// The caption of a failure's message box: "Error: " and the number.
QString errorCaption(int number);

} // namespace mf
