#include "diag/Diagnostic.h"

#include <gtest/gtest.h>

TEST(Diagnostic, DefaultIsNoError) {
    Diagnostic e;
    EXPECT_EQ(e.GetMessage(), "No Error");
    EXPECT_EQ(e.GetCode(), 0);
    EXPECT_EQ(e.GetKind(), 0);
    EXPECT_FALSE(e.IsError());
    EXPECT_EQ(e.GetLine(), -1);
    EXPECT_EQ(e.GetColumn(), -1);
}

TEST(Diagnostic, ReadsPlaceFromMessage) {
    struct Case {
        const char* message;
        int line, column;
    };
    const Case cases[] = {
        {"Line - 12 Column - 5 Duplicate Symbol", 12, 5},
        {"PC = 4096 -   Halt executed", -1, -1},
        {"Source Line 12 has No equivalent 8085 memory address", 12, -1},
        {"Line - x Column - y", 0, 0},
        {"Line - 3 Column - 7  Line 99 Column 88", 3, 7},
    };
    for (const auto& c : cases) {
        Diagnostic e(1, 13, c.message);
        EXPECT_EQ(e.GetLine(), c.line) << c.message;
        EXPECT_EQ(e.GetColumn(), c.column) << c.message;
        EXPECT_EQ(e.GetMessage(), c.message);
    }
}

TEST(Diagnostic, KindDecidesErrorFlagAndCopyKeepsFields) {
    Diagnostic stop(0, 28, "PC = 0 -   Halt executed");
    EXPECT_FALSE(stop.IsError());
    Diagnostic end(2, 35, "End of File Reached");
    EXPECT_TRUE(end.IsError());
    Diagnostic copy = end;
    EXPECT_EQ(copy.GetKind(), 2);
    EXPECT_EQ(copy.GetCode(), 35);
    EXPECT_EQ(copy.GetMessage(), "End of File Reached");
}
