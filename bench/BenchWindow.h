#pragma once

// What the benchmarks of the main window share: the window over an
// in-memory settings store, and the machine's load to print beside a figure.

#include "core/MemorySettingsStore.h"
#include "fileops/BrowseFolderPicker.h"
#include "mainwindow/frmMain.h"
#include "ui/Desktop.h"
#include "ui/Messages.h"

#include <cstdio>

// The machine's load average over the last minute; -1 when unknown.
inline double loadAverage()
{
    double one = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &one) != 1)
            one = -1;
        std::fclose(f);
    }
    return one;
}

// Every message is printed and answered at once; none is expected.
class QuietMessages : public mf::Messages {
public:
    mf::MsgAnswer show(QWidget*, const QString& text, const QString&, mf::MsgIcon, mf::MsgButtons,
                       mf::MsgAnswer answer) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return answer;
    }
    bool askText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    void beep() override {}
};

// The real main window, shown at 1000 x 800, that stays open when closed.
struct BenchWindow {
    mf::QtMessages messages;
    mf::QtDesktop desktop;
    mf::MemorySettingsStore settings;
    mf::BrowseFolderPicker picker{desktop};
    const mf::Decoder decoder;
    mf::frmMain w{messages, desktop, settings, picker, decoder};

    BenchWindow()
    {
        w.setEndsProgramOnClose(false);
        w.resize(1000, 800);
        w.show();
    }
};
