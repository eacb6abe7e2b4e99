#include <gtest/gtest.h>

#include "vastrel/FuncRes.h"

using namespace vastrelUtils;

TEST(ResultCodes, Smoke) { EXPECT_EQ(GetTextCode(0), "OK"); }
