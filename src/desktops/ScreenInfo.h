#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace mf {

// One screen as the desktop names it: its connector name ("HDMI-1"), the
// monitor's maker and model as it reports them, and where it sits on the
// virtual desktop, in pixels.
struct ScreenInfo {
    QString name;
    QString model;
    QRect geometry;

    // The screens Qt sees, the primary first, in the pixels the desktop
    // counts (not Qt's device-independent ones).
    static QList<ScreenInfo> ofSystem();

    // Why `name` names none of `screens` (the desktop's connector names),
    // listing those there are; empty when it names one, or is empty (all).
    static QString unknownScreen(const QString& name, const QStringList& screens);
    // The screens a request for `name` (empty: all) sets of `screens`, or
    // none with why in `error` when it names none of them.
    static QStringList chosen(const QString& name, const QStringList& screens, QString* error);
};

} // namespace mf
