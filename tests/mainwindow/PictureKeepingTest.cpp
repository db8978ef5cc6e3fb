/*
 * Checks that a failed picture write shows a message naming the path and returns false, while a
 * successful one shows nothing and returns true.
 */
#include <PictureKeeping.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(PictureKeeping, APictureThatCannotBeWrittenIsSaidSoAndTheCallReturns)
{
    QWidget parent;
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QString message;
    // The message box blocks the call in its own event loop, where this timer still fires. Without
    // it the test would hang at the first write.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            box->accept();
        }
    });
    closer.start(10);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString unwritable = folder.filePath(QStringLiteral("no-such-folder/kept.png"));
    EXPECT_FALSE(writePictureOrSayWhy(parent, picture, {unwritable, PictureFormat::Png}));
    EXPECT_TRUE(message.contains(unwritable)) << message.toStdString();

    message.clear();
    const QString writable = folder.filePath(QStringLiteral("kept.bmp"));
    EXPECT_TRUE(writePictureOrSayWhy(parent, picture, {writable, PictureFormat::Bmp}));
    EXPECT_TRUE(message.isEmpty());
    // The file may load in another pixel format, so it is converted before the comparison.
    EXPECT_EQ(QImage(writable, "BMP").convertToFormat(QImage::Format_RGB32), picture);
}

} // namespace
