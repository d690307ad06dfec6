#pragma once

#include "core/FileOrder.h"
#include "core/Settings.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>

namespace mf {

// How Delete removes files: to the Trash, or for good.
enum class DeleteMethod { Recycle, Delete };

// A thumbnail side as stored: the whole number, or why the text is not one.
struct ThumbSide {
    enum class Fault { None, NotANumber, OutOfRange };
    std::int16_t value = 0;
    Fault fault = Fault::None;
};

// The program's settings: the keys of kSettingKeys, stored as text. A
// subclass keeps the texts; the typed accessors here read and write them, so
// every store parses the same texts the same way.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    // The stored text of a key when it is present (also when it is empty).
    virtual std::optional<QString> storedText(const QString& key) const = 0;
    // Stores the text of a key; false when the store could not be written.
    virtual bool storeText(const QString& key, const QString& text) = 0;

    // The stored text, or the table's default when the key is absent.
    QString text(const QString& key) const;

    // The main window's outer rectangle in twips. An absent Left or Top
    // defaults to the given corner; nothing when a part is not a number or
    // the size is not positive.
    std::optional<QRectF> mainWindowRect(QPointF defaultTopLeft) const;
    // Writes Height, Width, Top and Left, in that order.
    bool setMainWindowRect(const QRectF& outer);

    // The drag bars' positions in twips; nothing when not a number.
    std::optional<double> splitter() const;
    std::optional<double> splitterH() const;
    bool setSplitter(double twips);
    bool setSplitterH(double twips);

    // The last folder, or `fallback` when none is stored. A folder whose
    // name is not UTF-8 keeps its bytes.
    QString lastDir(const QString& fallback) const;
    bool setLastDir(const QString& folder);

    // True until the default categories have been written; a value that is
    // not a boolean counts as a first start.
    bool firstStart() const;
    bool setFirstStart(bool first);

    // Thumbnails build on every folder change; false for a non-boolean.
    bool alwaysLoad() const;
    bool setAlwaysLoad(bool on);

    // Recycle only for the exact text "Recycle".
    DeleteMethod deleteMethod() const;
    bool setDeleteMethod(DeleteMethod method);

    // The thumbnail sides in twips, rounded half to even into 16 bits.
    ThumbSide thumbHeight() const;
    ThumbSide thumbWidth() const;
    // The sides as stored, for the settings dialog to show as they are.
    QString thumbHeightText() const { return text(QStringLiteral("ThumbHeight")); }
    QString thumbWidthText() const { return text(QStringLiteral("ThumbWidth")); }
    // Stores whole numbers, written without a fraction.
    bool setThumbHeight(double whole);
    bool setThumbWidth(double whole);

    // The viewer's Auto Center (default on) and Auto Fit (default off).
    bool autoCenter() const;
    bool autoFit() const;
    bool setAutoCenter(bool on);
    bool setAutoFit(bool on);

    // The desktop background's last fit, as its word ("fill", "centre", ...).
    QString backgroundFit() const { return text(QStringLiteral("BackgroundFit")); }
    bool setBackgroundFit(const QString& word) { return storeText(QStringLiteral("BackgroundFit"), word); }
    // Each screen's picture and fit where the desktop keeps one picture for all.
    QString screenBackgrounds() const { return text(QStringLiteral("ScreenBackgrounds")); }
    bool setScreenBackgrounds(const QString& text) { return storeText(QStringLiteral("ScreenBackgrounds"), text); }
    // The rotating background's state, empty when none is set up.
    QString rotation() const { return text(QStringLiteral("Rotation")); }
    bool setRotation(const QString& text) { return storeText(QStringLiteral("Rotation"), text); }
    // The slideshow: the seconds each picture shows (1 to 60, default 5),
    // shuffled (default off) and starting again at the end (default on).
    int slideshowSeconds() const;
    bool slideshowShuffle() const;
    bool slideshowLoop() const;
    bool setSlideshow(int seconds, bool shuffle, bool loop);

    // The order the file list, the stepping and an in-order rotation follow;
    // nothing when the stored text names no order (the caller says so and
    // lists by name, leaving the text as it is until an order is chosen).
    std::optional<SortOrder> fileOrder() const { return SortOrder::fromText(text(QStringLiteral("FileOrder"))); }
    QString fileOrderText() const { return text(QStringLiteral("FileOrder")); }
    bool setFileOrder(const SortOrder& order) { return storeText(QStringLiteral("FileOrder"), order.toText()); }

private:
    ThumbSide thumbSide(const QString& key) const;
};

} // namespace mf
