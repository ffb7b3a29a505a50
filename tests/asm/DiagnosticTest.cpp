/*
 * Checks Diagnostic, the value the assembler throws: a default one means no error and has no
 * place, line and column come only from constructor arguments, the kind alone decides IsError, and
 * assignment replaces every field.
 */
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

TEST(Diagnostic, PlaceIsWhatTheRaiserSetsNeverReadFromTheMessage) {
    // Words that look like a place, from a file name or a machine context.
    const char* const messages[] = {
        "Line - 12 Column - 5 Duplicate Symbol",
        "CdebugData::Error could not open debug info file </tmp/Line9/Column2/a.85.debug>",
        "PC = 4096 -   Halt executed",
    };
    for (const char* message : messages) {
        // With three arguments the place stays -1, -1 even when the message reads like a place.
        const Diagnostic none(1, 22, message);
        EXPECT_EQ(none.GetLine(), -1) << message;
        EXPECT_EQ(none.GetColumn(), -1) << message;
        EXPECT_EQ(none.GetMessage(), message);

        const Diagnostic placed(1, 13, message, 3, 0);
        EXPECT_EQ(placed.GetLine(), 3) << message;
        EXPECT_EQ(placed.GetColumn(), 0) << message;
        EXPECT_EQ(placed.GetMessage(), message);
    }
}

TEST(Diagnostic, KindDecidesErrorFlagAndCopyKeepsFields) {
    Diagnostic stop(0, 28, "PC = 0 -   Halt executed");
    // Kind 0 is not an error; kind 2 is.
    EXPECT_FALSE(stop.IsError());
    Diagnostic end(2, 35, "End of File Reached");
    EXPECT_TRUE(end.IsError());
    Diagnostic copy = Diagnostic(1, 13, "Duplicate Symbol", 4, 9);
    EXPECT_EQ(copy.GetLine(), 4);
    EXPECT_EQ(copy.GetColumn(), 9);
    copy = end;
    EXPECT_EQ(copy.GetLine(), -1);
    EXPECT_EQ(copy.GetKind(), 2);
    EXPECT_EQ(copy.GetCode(), ErrCode::EndOfFile);
    EXPECT_EQ(copy.GetMessage(), "End of File Reached");
}
