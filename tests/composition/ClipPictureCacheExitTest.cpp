// The picture cache outlives whatever lets go of a clip's pictures as the program ends: the
// thumbnails' queue may still hold a clip's source while the program's statics go.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "composition/ClipFrameList.h"
#include "composition/ClipPictureCache.h"

namespace clippicturecacheexittest {

std::shared_ptr<ClipFrameSource> heldToTheEnd;

} // namespace clippicturecacheexittest

// The last holder of a source whose picture is in the cache lets go of it after the statics
// made after it were destroyed (a handler registered before the cache was first used), as the
// thumbnails' queue does when the program ends during a pass: the source's picture is
// forgotten in a cache that is still there, and the program ends cleanly.
TEST(ClipPictureCacheDeathTest, ASourceLetGoOfAsTheProgramEndsForgetsItsPictures)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            using clippicturecacheexittest::heldToTheEnd;
            std::atexit([] { heldToTheEnd.reset(); });
            heldToTheEnd = std::make_shared<ClipFrameSource>(nullptr, QList<MediaTime>{MediaTime::zero()},
                                                             MediaTime::invalid(), std::weak_ptr<ClipPictureMaker>());
            QImage picture(8, 6, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::red);
            ClipPictureCache::shared().insert(heldToTheEnd, 0, picture);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}
