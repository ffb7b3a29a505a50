// Intel HEX written and read back, the binary image, and the files the
// reader refuses.
#include "image/IntelHex.h"
#include "diag/Diagnostic.h"
#include "image/MemoryImage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The message a text is refused with ("" when it is accepted).
std::string Refusal(const std::string& text) {
    // Any exception that is not a Diagnostic propagates out of Refusal and fails the test.
    try {
        IntelHex::Read(text, "prog.hex");
    } catch (const Diagnostic& e) {
        // Every refusal of text must carry BadHexFile; the code is checked here so each case
        // checks it too.
        EXPECT_EQ(e.GetCode(), ErrCode::BadHexFile);
        return e.GetMessage();
    }
    return "";
}

// Bytes at 10h through 1Ah, plus 0000h and FFFFh, come out as three data records in address order,
// followed by the end-of-file record.
TEST(IntelHex, RecordsWithTheirChecksumsInAddressOrder) {
    MemoryImage image;
    const std::string gap = "address gap";
    for (std::size_t i = 0; i < gap.size(); ++i)
        image.StoreByte(static_cast<std::uint16_t>(0x10 + i), gap[i]);
    // Stored out of order: the records still come in address order.
    image.StoreByte(0xFFFF, 0x76);
    // Checksum trace for the first record: 01 + 00 + 00 + 00 + 3E = 3F, and 100h - 3Fh = C1.
    image.StoreByte(0x0000, 0x3E);
    // Write takes the raw 64 KiB memory and the written ranges, and emits only the bytes inside
    // those ranges.
    EXPECT_EQ(IntelHex::Write(image.memory.data(), image.WrittenRanges()),
              ":010000003EC1\n"
              ":0B0010006164647265737320676170A7\n"
              ":01FFFF00768B\n"
              ":00000001FF\n");
}

TEST(IntelHex, RecordsSplitAtSixteenBytesAndAtEveryRangeEnd) {
    MemoryImage image;
    // Addresses 2000h to 2020h are 33 bytes, which give records of 16, 16 and 1 bytes; 2021h stays
    // unwritten.
    for (unsigned a = 0x2000; a < 0x2021; ++a)
        image.StoreByte(static_cast<std::uint16_t>(a), 0x11); // 33 bytes
    // Bytes 2022h to 2024h form a range of their own, so they get a separate 3-byte record.
    for (unsigned a = 0x2022; a < 0x2025; ++a)
        image.StoreByte(static_cast<std::uint16_t>(a), 0x22); // after a gap
    const std::string hex = IntelHex::Write(image.memory.data(), image.WrittenRanges());
    std::vector<std::string> heads;
    // Each head is the first 9 characters of a record: colon, length, address and type. Stepping
    // past each newline ends with at equal to hex.size(), because the text ends with a newline.
    for (std::size_t at = 0; at < hex.size(); at = hex.find('\n', at) + 1)
        heads.push_back(hex.substr(at, 9));
    EXPECT_EQ(heads, (std::vector<std::string>{":10200000", ":10201000", ":01202000", ":03202200",
                                               ":00000001"}));
}

TEST(IntelHex, EveryByteOfTheAddressSpaceComesBack) {
    // A fixed seed makes the random contents the same on every run.
    std::mt19937 random(8085);
    MemoryImage full, sparse;
    for (unsigned a = 0; a < 0x10000; ++a) {
        const auto b = static_cast<std::uint8_t>(random());
        full.StoreByte(static_cast<std::uint16_t>(a), b);
        // random() % 3 is nonzero about two times in three, so the sparse image has written runs
        // and gaps of varied lengths.
        if (random() % 3)
            sparse.StoreByte(static_cast<std::uint16_t>(a), b); // ranges of every length
    }
    for (const MemoryImage* image : {&full, &sparse}) {
        const std::string hex = IntelHex::Write(image->memory.data(), image->WrittenRanges());
        // Both arrays start at zero, and only bytes inside written ranges are copied into
        // expected, so stray data in the hex text would show as a difference.
        std::vector<std::uint8_t> loaded(65536, 0), expected(65536, 0);
        const IntelHex::Data data = IntelHex::Read(hex, "all.hex");
        data.ApplyTo(loaded.data());
        for (const AddressRange& r : image->WrittenRanges())
            for (unsigned a = r.first; a <= r.last; ++a)
                expected[a] = image->memory[a];
        EXPECT_EQ(loaded, expected);
        // And nothing else: each block lies inside a written range.
        WrittenAddresses seen;
        // Marking every byte of every block and comparing the resulting ranges shows the blocks
        // cover exactly the written ranges.
        for (const auto& block : data.blocks)
            for (std::size_t i = 0; i < block.bytes.size(); ++i)
                seen.Mark(static_cast<std::uint16_t>(block.address + i));
        EXPECT_EQ(seen.Ranges(), image->WrittenRanges());
    }
}

TEST(IntelHex, AcceptedVariants) {
    // Lower-case digits, CR LF, blank lines and trailing blanks; extended
    // address records of 0, and start address records, which are ignored.
    const std::string text = ":020000040000FA\r\n"
                             ":020000020000FC\n"
                             "\n"
                             ":03200000c30020FA  \r\n"
                             ":0400000500002000D7\n"
                             ":00000001FF\r\n"
                             "\n";
    // The extended and segment records of 0 leave the data at 2000h, and the start address record
    // adds no block.
    const IntelHex::Data data = IntelHex::Read(text, "ok.hex");
    ASSERT_EQ(data.blocks.size(), 1u);
    EXPECT_EQ(data.blocks[0].address, 0x2000);
    EXPECT_EQ(data.blocks[0].bytes, (std::vector<std::uint8_t>{0xC3, 0x00, 0x20}));
    // Lowest and Highest are the first and last byte addresses: 3 bytes from 2000h end at 2002h.
    EXPECT_EQ(data.Lowest(), 0x2000);
    EXPECT_EQ(data.Highest(), 0x2002);
    // A segment base of 1000h moves the data to 10000h + offset: too far
    // unless the offset keeps it below; 0100h * 16 = 1000h is fine.
    const IntelHex::Data based =
        IntelHex::Read(":020000020100FB\n:01001000559A\n:00000001FF\n", "seg.hex");
    // Base 0100h x 16 = 1000h, plus offset 0010h, gives 1010h.
    ASSERT_EQ(based.blocks.size(), 1u);
    EXPECT_EQ(based.blocks[0].address, 0x1010);
}

TEST(IntelHex, MalformedFilesAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"10200000\n:00000001FF\n", "prog.hex:1: a record must start with ':', not '1'"},
        {" :00000001FF\n", "prog.hex:1: a record must start with ':', not 0x20"},
        {":0120000G76\n:00000001FF\n", "prog.hex:1: bad character 'G' in column 9"},
        {":01200000 7669\n:00000001FF\n", "prog.hex:1: bad character 0x20 in column 10"},
        {":012000007669\n:00000001F\n",
         "prog.hex:2: bad length: a record has at least 5 bytes, this one 4"},
        {":01200000766\n:00000001FF\n",
         "prog.hex:1: bad length: an odd number of hexadecimal digits"},
        {":02200000766A\n:00000001FF\n",
         "prog.hex:1: bad length: the record says 2 data bytes but holds 1"},
        {":0120000076690\n:00000001FF\n",
         "prog.hex:1: bad length: an odd number of hexadecimal digits"},
        {":01200000766900\n:00000001FF\n",
         "prog.hex:1: bad length: the record says 1 data bytes but holds 2"},
        {":0120000076FF\n:00000001FF\n", "prog.hex:1: bad checksum FF, expected 69"},
        {":00000006FA\n:00000001FF\n", "prog.hex:1: unknown record type 06"},
        {":02FFFF00767614\n:00000001FF\n", "prog.hex:1: data past address FFFF"},
        // An extended linear base of 10000h puts every byte past FFFF.
        {":020000040001F9\n:010000007689\n:00000001FF\n", "prog.hex:2: data past address FFFF"},
        // The highest base and offset: past FFFF, not wrapped round to 0.
        {":02000004FFFFFC\n:02FFFF001122CD\n:00000001FF\n", "prog.hex:2: data past address FFFF"},
        {":010000047685\n:00000001FF\n",
         "prog.hex:1: bad length: an extended address record holds 2 bytes"},
        {":010000037686\n:00000001FF\n",
         "prog.hex:1: bad length: a start address record holds 4 bytes"},
        {":010000017688\n", "prog.hex:1: bad length: the end-of-file record holds no data"},
        {":012000007669\n", "prog.hex:1: no end-of-file record"},
        {":012000007669\n\n\n", "prog.hex:3: no end-of-file record"},
        {"", "prog.hex:1: no end-of-file record"},
        {":00000001FF\n:012000007669\n", "prog.hex:2: a record after the end-of-file record"},
    };
    // The text is streamed after each failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(Refusal(c.text), c.message) << c.text;
}

// Each test process gets a folder named with its pid, so parallel runs do not share files;
// TearDown removes it.
class HexFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orvanta-image-test-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Returns the message of the Diagnostic thrown by ReadFile, or "" when the file is read. The
    // name shown in messages is "f.hex", not the real path.
    std::string Refused(const fs::path& p, bool regularOnly) {
        try {
            IntelHex::ReadFile(p.string(), "f.hex", regularOnly);
        } catch (const Diagnostic& e) {
            return e.GetMessage();
        }
        return "";
    }
    fs::path dir;
};

TEST_F(HexFiles, OnlyRegularFilesOfBoundedSizeWhenAsked) {
    const fs::path fifo = dir / "fifo.hex";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer: a blocking open would hang here.
    EXPECT_EQ(Refused(fifo, true), "f.hex: not a regular file");
    // A directory is refused with the system's error text rather than the regular-file message.
    EXPECT_EQ(Refused(dir, true), "f.hex: Is a directory");
    // With regularOnly false, a missing file still fails, with the system's text for that error.
    EXPECT_EQ(Refused(dir / "missing.hex", false), "f.hex: No such file or directory");
    const fs::path big = dir / "big.hex";
    std::ofstream(big) << ":00000001FF\n";
    // One byte over MaxFileBytes is refused before anything is parsed; the message states the 16
    // MiB limit.
    fs::resize_file(big, IntelHex::MaxFileBytes + 1);
    EXPECT_EQ(Refused(big, true), "f.hex: larger than 16 MiB");
    const fs::path good = dir / "good.hex";
    std::ofstream(good) << ":012000007669\n:00000001FF\n";
    EXPECT_EQ(Refused(good, true), "");
}

TEST(BinaryImage, FromTheLowestToTheHighestAddressWithGapsAsZero) {
    MemoryImage image;
    // Unwritten memory is filled with EEh, yet the gaps below come out as 00, so gap bytes are
    // zero-filled and not copied from memory.
    image.memory.fill(0xEE); // what was not written never shows
    image.StoreByte(0x2002, 0x76);
    image.StoreByte(0x2000, 0x3E);
    image.StoreByte(0x2005, 0x01);
    // Written bytes at 2000h, 2002h and 2005h give start 2000h and six bytes, with zeros at 2001h,
    // 2003h and 2004h.
    const BinaryImage binary = BinaryImage::From(image.memory.data(), image.WrittenRanges());
    EXPECT_EQ(binary.start, 0x2000);
    EXPECT_EQ(binary.Last(), 0x2005);
    EXPECT_EQ(binary.bytes, std::string("\x3E\x00\x76\x00\x00\x01", 6));
    // No ranges give no bytes.
    EXPECT_TRUE(BinaryImage::From(image.memory.data(), {}).bytes.empty());
    // The whole space at once.
    MemoryImage ends;
    ends.StoreByte(0x0000, 1);
    ends.StoreByte(0xFFFF, 2);
    const BinaryImage whole = BinaryImage::From(ends.memory.data(), ends.WrittenRanges());
    EXPECT_EQ(whole.bytes.size(), 65536u);
    EXPECT_EQ(whole.bytes.back(), '\x02');
}

} // namespace
