#pragma once

#include <QString>
#include <QVector>

namespace mf {

// The files a thumbnail build could make no thumbnail for (not a picture,
// gone, too large): the build goes on past them, and names them in one
// message when it ends.
class SkippedFiles {
public:
    void clear() { files_.clear(); }
    void add(const QString& name, int number, const QString& description);
    bool isEmpty() const { return files_.isEmpty(); }
    int count() const { return int(files_.size()); }

    // "No thumbnail could be made for these files:" and a line for each,
    // its name and why; a long list ends with how many more there are.
    QString text() const;
    // "Error: " and the failures' number when they share one, else "Error:".
    QString caption() const;

    // The most files the message names one by one.
    static constexpr int kNamed = 20;

private:
    struct File {
        QString name;
        int number;
        QString description;
    };
    QVector<File> files_;
};

} // namespace mf
