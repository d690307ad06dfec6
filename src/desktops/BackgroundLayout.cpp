#include "BackgroundLayout.h"

#include <cmath>

namespace mf {

namespace {
constexpr qsizetype kMaxTiles = 10000;
}

QList<QRectF> backgroundPlacement(const QSizeF& picture, const QSizeF& screen, BackgroundFit fit)
{
    if (picture.isEmpty() || screen.isEmpty())
        return {};
    auto centred = [&](const QSizeF& size) {
        return QRectF(QPointF((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size);
    };
    switch (fit) {
    case BackgroundFit::Fill:
    case BackgroundFit::Span:
        return {centred(picture.scaled(screen, Qt::KeepAspectRatioByExpanding))};
    case BackgroundFit::Fit:
        return {centred(picture.scaled(screen, Qt::KeepAspectRatio))};
    case BackgroundFit::Stretch:
        return {QRectF(QPointF(0, 0), screen)};
    case BackgroundFit::Centre:
        return {centred(picture)};
    case BackgroundFit::Tile: {
        // Row by row from the top left corner; a picture so small that it
        // would take more copies than a person could tell apart stops there.
        QList<QRectF> tiles;
        const int across = int(std::ceil(screen.width() / picture.width()));
        const int down = int(std::ceil(screen.height() / picture.height()));
        for (int y = 0; y < down && tiles.size() < kMaxTiles; ++y) {
            for (int x = 0; x < across && tiles.size() < kMaxTiles; ++x)
                tiles << QRectF(QPointF(x * picture.width(), y * picture.height()), picture);
        }
        return tiles;
    }
    }
    return {};
}

} // namespace mf
