// The application's table of named images: one live image per name, names freed with their
// images, safe from several threads.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/image/NamedImageTable.h"

namespace {

SharedImage picture()
{
    return std::make_shared<const QImage>(2, 2, QImage::Format_ARGB32);
}

} // namespace

TEST(NamedImageTable, ANameBelongsToOneLiveImage)
{
    NamedImageTable table;
    SharedImage a = picture();
    const SharedImage b = picture();
    EXPECT_TRUE(table.setName(a, QStringLiteral("a.mov")));
    EXPECT_FALSE(table.setName(b, QStringLiteral("a.mov"))); // taken
    EXPECT_TRUE(table.setName(a, QStringLiteral("a.mov")));  // its own name again
    EXPECT_EQ(table.imageNamed(QStringLiteral("a.mov")), a);
    EXPECT_EQ(table.nameOfImage(a), QStringLiteral("a.mov"));
    EXPECT_EQ(table.nameOfImage(b), QString());
    EXPECT_FALSE(table.setName(nullptr, QStringLiteral("x")));
    EXPECT_FALSE(table.setName(b, QString()));

    // Renaming frees the old name.
    EXPECT_TRUE(table.setName(a, QStringLiteral("a.mov 2")));
    EXPECT_EQ(table.imageNamed(QStringLiteral("a.mov")), nullptr);
    EXPECT_TRUE(table.setName(b, QStringLiteral("a.mov")));

    // The table holds its images weakly: the last holder letting go frees the name.
    a.reset();
    EXPECT_EQ(table.imageNamed(QStringLiteral("a.mov 2")), nullptr);
    const SharedImage c = picture();
    EXPECT_TRUE(table.setName(c, QStringLiteral("a.mov 2")));
    EXPECT_EQ(table.nameOfImage(c), QStringLiteral("a.mov 2"));
}

TEST(NamedImageTable, ThreadsRacingForOneNameGetItOnce)
{
    NamedImageTable table;
    std::vector<SharedImage> images;
    for (int i = 0; i < 8; ++i)
        images.push_back(picture());
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (const SharedImage &image : images)
        threads.emplace_back([&, image] {
            for (int k = 0; k < 200; ++k) {
                if (table.setName(image, QStringLiteral("shared")))
                    winners += table.nameOfImage(image) == QStringLiteral("shared") ? 1 : 0;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    // Only the first image ever holds it (naming an image again with its own name counts).
    const SharedImage holder = table.imageNamed(QStringLiteral("shared"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(winners.load(), 200);
}
