#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM and SIGHUP (a session ending, `kill`, `timeout`) into a normal
// close of the program's windows, so the settings and categories are saved as
// on File > Close. The signal handler only writes a byte to a socket; the
// closing runs in the event loop.
class Termination : public QObject {
    Q_OBJECT
public:
    explicit Termination(QObject* parent = nullptr);
    ~Termination() override;

signals:
    void requested();

private:
    static void handler(int);
    QSocketNotifier* notifier_ = nullptr;
};
