#pragma once

// A spinning process on every core while it lives: other processes, as a
// person's other programs would be, not threads of the benchmark. They die
// with the benchmark, also when it is killed.

#include <QProcess>
#include <QString>

#include <vector>

#include <csignal>
#include <sys/prctl.h>

class BusyMachine {
public:
    explicit BusyMachine(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            auto* p = new QProcess;
            p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
            p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            p->waitForStarted();
            spinners_.push_back(p);
        }
    }
    ~BusyMachine()
    {
        for (QProcess* p : spinners_) {
            p->kill();
            p->waitForFinished();
            delete p;
        }
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::vector<QProcess*> spinners_;
};
