#pragma once

#include "browser/FolderListing.h"
#include "mainwindow/frmMain.h"

#include <QEventLoop>

// Waits until the main window's folder listing asked for last has arrived
// (folders are read off the window's thread).
inline void waitListed(mf::frmMain& w)
{
    QEventLoop loop;
    QObject::connect(&w.listing(), &mf::FolderListing::finished, &loop, &QEventLoop::quit);
    if (w.isListing())
        loop.exec();
}
