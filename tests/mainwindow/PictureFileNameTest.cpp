/*
 * Checks how names for saved pictures are formed: the name proposed from a date and time, and the
 * path and format that result from a chosen path and a filter.
 */
#include <PictureFileName.h>

#include <gtest/gtest.h>

namespace {

TEST(PictureFileName, ProposedWithTheDateAndTime)
{
    // Single-digit parts show the zero padding: 5:06:07 becomes 050607. Without a format argument
    // the suffix is png.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(proposedPictureName(when), "tessagrab-2026-03-04-050607.png");
    EXPECT_EQ(proposedPictureName(when, PictureFormat::Bmp), "tessagrab-2026-03-04-050607.bmp");
}

struct ChosenCase {
    const char* chosen;
    PictureFormat filter;
    const char* path;
    PictureFormat format;
};

TEST(PictureFileName, ASuffixOfItsOwnSaysTheFormatElseTheFilterDoes)
{
    // A known suffix wins over the filter in either letter case, and its spelling is kept. An
    // unknown one such as .jpg stays, with the filter's suffix added after it. A dot in a folder
    // name, or a bare "png" without a dot, is no suffix.
    const ChosenCase cases[] = {
        {"/p/shot.png", PictureFormat::Png, "/p/shot.png", PictureFormat::Png},
        {"/p/shot.bmp", PictureFormat::Png, "/p/shot.bmp", PictureFormat::Bmp},
        {"/p/shot.PNG", PictureFormat::Bmp, "/p/shot.PNG", PictureFormat::Png},
        {"/p/shot.Bmp", PictureFormat::Png, "/p/shot.Bmp", PictureFormat::Bmp},
        {"/p/shot", PictureFormat::Bmp, "/p/shot.bmp", PictureFormat::Bmp},
        {"/p/shot.jpg", PictureFormat::Png, "/p/shot.jpg.png", PictureFormat::Png},
        {"/p/png", PictureFormat::Png, "/p/png.png", PictureFormat::Png},
        {"/p.bmp/shot", PictureFormat::Png, "/p.bmp/shot.png", PictureFormat::Png},
    };
    for (const ChosenCase& c : cases) {
        const PictureFile file = pictureFileFor(QString::fromLatin1(c.chosen), c.filter);
        EXPECT_EQ(file.path, QString::fromLatin1(c.path)) << c.chosen;
        EXPECT_EQ(file.format, c.format) << c.chosen;
    }
}

} // namespace
