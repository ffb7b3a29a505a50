// The kept texts are the ones the raisers raise and the help shows, so a
// text corrected in the table would show up in the fixtures and here.
#include "diag/KeptTexts.h"
#include "asm/Assembler.h"
#include "core/Machine.h"
#include "debuginfo/DebugInfo.h"
#include "isa/Keywords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Each case assembles one line at 2000h and expects a Diagnostic whose message is the context
// glued straight onto the kept text, so the context's trailing space is the only separator between
// them.
TEST(KeptTexts, AreWhatTheAssemblerRaises) {
    struct Case {
        const char* line;
        int code;
        const char* context;
        const char* text;
    };
    // Columns are one-based and can point one past the text: "push" fails at column 5, where its
    // missing operand would start.
    const Case cases[] = {
        {"mvi a 5", ErrCode::ExpectingComma, "Line - 1 Column - 7 ", KeptText::ExpectingIdentifier},
        {"mov a", ErrCode::ExpectingComma, "Line - 1 Column - 6 ", KeptText::ExpectingIdentifier},
        {"push", ErrCode::ExpectingIdentifier, "Line - 1 Column - 5 ",
         KeptText::ExpectingIdentifier},
        {"mov m,m", ErrCode::IllegalRegister, "Line - 1 Column - 7 ", KeptText::BothOperandsMemory},
        {"push a", ErrCode::IllegalRegister, "Line - 1 Column - 6 ", KeptText::IllegalRegister},
        {"mov ax,b", ErrCode::IllegalRegister, "Line - 1 Column - 5 ", KeptText::IllegalRegister},
        {"mvi a,'", ErrCode::SyntaxError, "Line - 1 Column - 7 ", KeptText::NextTokenSyntaxError},
        {"mvi a,q", ErrCode::ExpectingNumber, "Line - 1 Column - 7 ", KeptText::ExpectingNumber},
        {".db 2000h, 300", ErrCode::ByteTooLarge, "Line - 1 Column - 12 ", KeptText::ByteTooLarge},
        {"end", ErrCode::EndOfFile, "Line - 1 Column - 1 ", KeptText::PseudoEndOfFile},
    };
    auto machine = std::make_unique<Machine>();
    Assembler assembler(*machine);
    for (const Case& c : cases) {
        // Tags any failure inside the loop with the source line being assembled.
        SCOPED_TRACE(c.line);
        try {
            assembler.AssembleLine(0x2000, c.line);
            // Reached only if AssembleLine returned, so a line that stops raising fails the case
            // instead of passing unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Diagnostic& e) {
            EXPECT_EQ(e.GetCode(), c.code);
            EXPECT_EQ(e.GetMessage(), std::string(c.context) + c.text);
        }
    }
}

// The same DebugInfo is opened for writing twice, first with an empty name and then with a path in
// a folder that is never created.
TEST(KeptTexts, AreWhatTheDebugInformationRaises) {
    DebugInfo debug;
    try {
        debug.Open("", DebugInfo::Mode::Write);
        ADD_FAILURE() << "no error";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetCode(), ErrCode::EmptyFileName);
        EXPECT_EQ(e.GetMessage(), KeptText::DebugEmptyFileName);
    }
    const std::string missing = testing::TempDir() + "/no such folder/x.debug";
    try {
        debug.Open(missing, DebugInfo::Mode::Write);
        ADD_FAILURE() << "no error";
    } catch (const Diagnostic& e) {
        EXPECT_EQ(e.GetCode(), ErrCode::CannotOpenFile);
        // rfind at position 0 asks whether the message starts with the kept text, the path and
        // '>', and lets any trailing text vary.
        EXPECT_EQ(e.GetMessage().rfind(KeptText::DebugCannotOpen + missing + ">", 0), 0u)
            << e.GetMessage();
    }
}

// The help is picked from the whole line: leading blanks, operands and an undefined label such as
// x do not change which text comes back.
TEST(KeptTexts, AreWhatTheHelpShows) {
    struct Case {
        const char* line;
        const char* help;
    };
    const Case cases[] = {
        {"jmp start", KeptText::HelpJmp}, {"  jp 2000h", KeptText::HelpJp},
        {"cz x", KeptText::HelpCz},       {"aci 5", KeptText::HelpAci},
        {"mov a,b", KeptText::HelpMov},   {"out 1", KeptText::HelpOut},
        {"ldax b", KeptText::HelpLdax},   {"xri 1", KeptText::HelpXri},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(KeywordHelpText(c.line), c.help);
    }
    // The slip users quote, kept where the help of a jump says it.
    EXPECT_NE(std::string_view(KeptText::HelpJmp).find("addres must"), std::string_view::npos);
}
