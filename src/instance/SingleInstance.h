#pragma once

#include "HandOver.h"
#include "RuntimeFolder.h"

#include <QObject>
#include <QProcessEnvironment>
#include <optional>

namespace mf {

class BusInstance;
class LocalListener;

// One program, one window: a start hands what it opens to the program
// already running for this user, which shows it, and ends; the first start
// becomes the program later ones reach. The way is the desktop's: the
// session bus (org.freedesktop.Application, see BusInstance) and, for
// sessions without one, a per-user socket in the private runtime folder
// (LocalListener). Without either, every start has a window of its own.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a second start waits for the running program to take it.
    static constexpr int kAnswerMs = 10000;

    explicit SingleInstance(const QProcessEnvironment& environment, QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Start {
        First,      // this program runs on, and later starts reach it
        HandedOver, // a running program took it: this one ends
        Alone,      // one runs but did not take it (said on standard error): this one runs on, unreachable
    };
    // Under the runtime folder's lock, so two starts at once find each
    // other: hands over on the bus, then on the socket; else takes both.
    Start start(const HandOver& handOver);
    // A start by the bus itself (D-Bus activation of the desktop entry):
    // takes the name and, if nobody listens there, the socket, and waits at
    // most `waitMs` for the call the bus started it for, which says what to
    // open. None: the name is held by another process, or no call came.
    std::optional<HandOver> serve(int waitMs);

    QString socketPath() const;

signals:
    void arrived(const mf::HandOver& handOver);

private:
    void takeSocket();

    RuntimeFolder runtime_;
    BusInstance* bus_ = nullptr;        // where a session bus runs
    LocalListener* listener_ = nullptr; // once this program listens
};

} // namespace mf
