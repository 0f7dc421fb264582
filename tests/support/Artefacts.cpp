#include "Artefacts.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace vesk::test {

bool showsSomething(const QImage& picture)
{
    const QImage small = picture.scaled(64, 64);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x)
            if (small.pixel(x, y) != small.pixel(0, 0))
                return true;
    return false;
}

void saveArtefact(QWidget& widget, const QString& area, const QString& name)
{
    const QString folder = qEnvironmentVariable("VESK_BINARY_DIR", QCoreApplication::applicationDirPath())
                           + QStringLiteral("/artefacts/") + area;
    ASSERT_TRUE(QDir().mkpath(folder)) << folder.toStdString();
    const QImage picture = widget.grab().toImage();
    ASSERT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_TRUE(showsSomething(picture)) << name.toStdString() << " is one flat colour";
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
}

}  // namespace vesk::test
