/*
 * Pins the bundle identifier string that AppIdentity reports for the program.
 */
#include <gtest/gtest.h>

#include "platform/foundation/AppIdentity.h"

TEST(AppIdentity, NamesTheProgram)
{
    EXPECT_EQ(AppIdentity::bundleIdentifier(), "io.ombrel.Ombrel");
}
