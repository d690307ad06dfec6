// Writes the program's icon as PNG files of the given sizes, for the desktop
// menu: make-icon OUT_DIR SIZE...
#include "ui/ButtonPictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    const QIcon icon = mf::ButtonPictures::windowIcon();
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (!icon.pixmap(size, size).save(out + QStringLiteral("/marrowfen-browser-%1.png").arg(size)))
            return 1;
    }
    return 0;
}
