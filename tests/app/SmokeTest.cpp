/*
 * Passes once the test program links and runs; checks nothing else.
 */
#include <gtest/gtest.h>
TEST(App, Links) { SUCCEED(); }
