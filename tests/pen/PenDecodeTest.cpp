/*
 * Tests for the static decoders of TDMPen, which read the reply that Receive puts in the shared
 * receive state and fill globals such as CodeCount, Codes, CodesPastList, PenData, ParamTexts and
 * PenParam. Each test feeds one reply or a table of replies, calls an Extract function, and checks
 * what the globals hold afterwards, including what a refused reply must leave untouched.
 * CheckPenClear is judged on the globals that ExtractCodes leaves behind. PenParamToRec turns the
 * parameter texts into typed fields and throws platform::ConvertError on text it cannot convert.
 */
#include <gtest/gtest.h>

#include "Errors.h"
#include "Pen.h"
#include "PenTestSupport.h"

namespace {

using namespace pentest;

class Decode : public ::testing::Test {
  protected:
    // The decoders write globals, so each test resets them here; without this, the codes and
    // parameters from one test would be seen by the next.
    ~Decode() override { ResetCPVars(); }
};

TEST_F(Decode, CodeUploadWithoutCodesStillGivesIdentityAndCounter) {
    Receive(CodesReply(" \x01ID42  ", 7, {}));
    // CodeCount is set beforehand to show that a reply holding no codes still resets it to 0, even
    // though ExtractCodes returns false.
    CodeCount = 5;
    EXPECT_FALSE(TDMPen::ExtractCodes());
    EXPECT_EQ(CodeCount, 0);
    EXPECT_EQ(PenData.Uploads, 7);
    EXPECT_EQ(PenData.DeviceID, "ID42");
}

TEST_F(Decode, CodeBlocks) {
    // Each length byte counts the bytes after it. 0x05 covers 0x41 and "1234", giving symbology
    // 0x41 and code "1234". 0x01 covers only 0x42, giving an empty code. Codes is indexed from 1,
    // and the counter 0x0102 comes through as 258.
    Receive(CodesReply("PEN00001", 0x0102, Bytes{0x05, 0x41, 0x31, 0x32, 0x33, 0x34, 0x01, 0x42}));
    ASSERT_TRUE(TDMPen::ExtractCodes());
    ASSERT_EQ(CodeCount, 2);
    EXPECT_EQ(Codes[1].Symbology, 0x41);
    EXPECT_EQ(Codes[1].Code, "1234");
    EXPECT_EQ(Codes[2].Symbology, 0x42);
    EXPECT_EQ(Codes[2].Code, "");
    EXPECT_EQ(PenData.Uploads, 0x0102);
    EXPECT_EQ(CodesNotRead, 0);
}

// Replies that cannot be told from a cut-off one are refused as a whole and
// never read beyond the received bytes.
TEST_F(Decode, IncompleteCodeListsAreRefused) {
    // The header is built unframed so that the "wrong check byte" case can close it by hand with a
    // 0x00 and a check byte that does not match.
    const Bytes header = Cat({{0x06, 0x00}, Text("PEN00001"), {0x00, 0x07, 0x00, 0x00}});
    struct Case {
        const char* what;
        Bytes reply;
    } cases[] = {
        {"list without its closing 0x00", Framed(Cat({header, CodeBlock('A', "1234")}))},
        {"length byte past the end", Framed(Cat({header, {0xF0, 0x41, 0x31}, {0x00}}))},
        {"header only", Framed(Cat({{0x06, 0x00}, Text("PEN")}))},
        {"wrong check byte", Cat({header, {0x00, 0x00}})},
        {"negative acknowledge", Bytes{0x15, 0x00, 0x15}},
    };
    for (const auto& c : cases) {
        Receive(c.reply);
        // Set before each extraction to show that a refused reply changes no part of PenData, not
        // just the code list.
        PenData.DeviceID = "unchanged";
        EXPECT_FALSE(TDMPen::ExtractCodes()) << c.what;
        EXPECT_EQ(CodeCount, 0) << c.what;
        EXPECT_EQ(PenData.DeviceID, "unchanged") << c.what;
    }
}

// The list keeps the first 200 codes; the rest of the reply is kept past it,
// in the pen's order, as far as the longest reply the link waits for can carry.
TEST_F(Decode, KeepsTheFirst200CodesInTheListAndTheRestPastIt) {
    Bytes blocks;
    for (int i = 1; i <= 203; ++i)
        blocks = Cat({blocks, CodeBlock('A' + i % 3, std::to_string(i))});
    Receive(CodesReply("PEN00001", 1, blocks));
    ASSERT_TRUE(TDMPen::ExtractCodes());
    EXPECT_EQ(CodeCount, 200);
    EXPECT_EQ(Codes[200].Code, "200");
    ASSERT_EQ(CodesPastList.size(), 3u);
    EXPECT_EQ(CodesPastList[0].Code, "201");
    EXPECT_EQ(CodesPastList[2].Code, "203");
    EXPECT_EQ(CodesPastList[2].Symbology, 'A' + 203 % 3);
    EXPECT_EQ(CodesNotRead, 0);
    // A later reply that is accepted and fits in the list leaves nothing past it from the earlier
    // reply.
    Receive(CodesReply("PEN00001", 1, CodeBlock('A', "1")));
    ASSERT_TRUE(TDMPen::ExtractCodes());
    EXPECT_TRUE(CodesPastList.empty());
    // A refused reply leaves nothing past the list either.
    Receive(CodesReply("PEN00001", 1, blocks));
    // The result is ignored; this call only fills CodesPastList, so that the refusal after it has
    // something to empty.
    TDMPen::ExtractCodes();
    Receive(Bytes{0x15, 0x00, 0x15});
    EXPECT_FALSE(TDMPen::ExtractCodes());
    EXPECT_TRUE(CodesPastList.empty());
}

// The pen may be cleared only when every code it holds was read.
TEST_F(Decode, ClearingOnlyWhenEveryCodeWasRead) {
    Bytes many;
    for (int i = 1; i <= 203; ++i) many = Cat({many, CodeBlock('A', std::to_string(i))});
    // More empty codes than the longest reply the link waits for can carry.
    Bytes flood;
    // kMaxReplyCodes+1 blocks, each with length 1 and symbology 'A' but no code text. That is one
    // more code than can be read, so held exceeds read by one and clearing is refused as
    // kCodesLeft.
    for (int i = 0; i <= kMaxReplyCodes; ++i) flood.insert(flood.end(), {0x01, 'A'});
    const Bytes two = CodesReply("PEN00001", 1, Cat({CodeBlock('A', "1"), CodeBlock('B', "2")}));
    struct Case {
        const char* what;
        Bytes reply;
        bool read;  // as ReadPenCodes returned
        bool safe;
        PenClearCheck::Reason reason;
        std::int32_t codesRead, listed, held;
    } cases[] = {
        {"all read", two, true, true, PenClearCheck::kAllRead, 2, 2, 2},
        {"empty pen", CodesReply("PEN00001", 1, {}), true, true, PenClearCheck::kAllRead, 0, 0, 0},
        {"more than 200", CodesReply("PEN00001", 1, many), true, true, PenClearCheck::kAllRead, 203,
         200, 203},
        {"more than a reply can carry", CodesReply("PEN00001", 1, flood), true, false,
         PenClearCheck::kCodesLeft, kMaxReplyCodes, 200, kMaxReplyCodes + 1},
        {"reply cut off", Bytes(two.begin(), two.end() - 3), false, false,
         PenClearCheck::kReadFailed, 0, 0, 0},
        {"no reply", {}, false, false, PenClearCheck::kReadFailed, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Receive(c.reply);
        // The result is ignored here because CheckPenClear takes the read outcome from the case,
        // as ReadPenCodes would have returned it.
        TDMPen::ExtractCodes();
        const PenClearCheck check = CheckPenClear(c.read);
        EXPECT_EQ(check.Safe(), c.safe) << c.what;
        EXPECT_EQ(check.reason, c.reason) << c.what;
        EXPECT_EQ(check.read, c.codesRead) << c.what;
        EXPECT_EQ(check.listed, c.listed) << c.what;
        EXPECT_EQ(check.held, c.held) << c.what;
    }
}

TEST_F(Decode, WakeUpReply) {
    const Bytes reply = Framed(Cat({{0x06, 0x00, 0x31, 0x02},
                                    {0x00, 0x01, 0xAB, 0xFF, 0x10, 0x20, 0x30, 0x40},
                                    Text("FW 1.0  "),
                                    {0x00}}));
    // Without its last two bytes the reply is refused, and Firmware is left empty.
    Receive(Bytes(reply.begin(), reply.end() - 2));
    EXPECT_FALSE(TDMPen::ExtractPenData());
    EXPECT_EQ(PenData.Firmware, "");
    Receive(reply);
    ASSERT_TRUE(TDMPen::ExtractPenData());
    EXPECT_EQ(PenData.ProtoVersion, 0x31);
    EXPECT_EQ(PenData.Status, 2);
    // The eight user bytes come back as uppercase hex pairs separated by spaces.
    EXPECT_EQ(PenData.UserData, "00 01 AB FF 10 20 30 40");
    EXPECT_EQ(PenData.Firmware, "FW 1.0  ");
}

// Every parameter 1 to 30 with a value that converts.
void ReceiveAllParameters() {
    // Each text is the length byte, the parameter number and the value in hex. Here the length is
    // 2, and each parameter gets its own number.
    for (int i = 1; i <= 30; ++i) ParamTexts[i] = "02 00 00";
    // Parameters 3 and 23 get a length of 9 and eight ASCII '0' bytes as their value.
    ParamTexts[3] = ParamTexts[23] = "09 03 30 30 30 30 30 30 30 30";
}

TEST_F(Decode, ParameterBlocks) {
    ReceiveAllParameters();
    // Parameter 17 is not in the reply below, so its text must stay as it is.
    ParamTexts[17] = "kept";
    // The length byte counts the bytes after it: 02 02 05 is parameter 2, value 5.
    Receive(Framed({0x06, 0x00, 0x02, 0x02, 0x05, 0x02, 0x00, 0x01,                       //
                    0x09, 0x03, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x00}));  //
    ASSERT_TRUE(TDMPen::ExtractPenParamMulti());
    EXPECT_EQ(ParamTexts[2], "02 02 05");
    EXPECT_EQ(ParamTexts[3], "09 03 41 42 43 44 45 46 47 48");
    EXPECT_EQ(ParamTexts[17], "kept");
    ParamTexts[17] = "02 11 FF";
    ParamTexts[6] = "04 06 0A 0B 0C";
    // Set beforehand; the test expects PenParamToRec to leave it at 9 even though text for
    // parameter 20 is present.
    PenParam.Param20 = 9;
    TDMPen::PenParamToRec();
    EXPECT_EQ(PenParam.Param02, 5);
    EXPECT_EQ(PenParam.Param03, "ABCDEFGH");
    // Parameters come out in different forms: 6 keeps its value bytes as hex text, 3 becomes ASCII
    // "ABCDEFGH", and 17 becomes the integer 0xFF.
    EXPECT_EQ(PenParam.Param06, "0A 0B 0C");
    EXPECT_EQ(PenParam.Param17, 0xFF);
    EXPECT_EQ(PenParam.Param20, 9);
}

TEST_F(Decode, ParameterRepliesThatChangeNothing) {
    struct Case {
        const char* what;
        Bytes reply;
        bool valid;
    } cases[] = {
        {"no blocks", Framed({0x06, 0x00, 0x00}), true},
        {"block numbered 0", Framed({0x06, 0x00, 0x02, 0x00, 0x07, 0x00}), true},
        {"block past the end", Framed({0x06, 0x00, 0x08, 0x02, 0x07, 0x00}), false},
        {"negative acknowledge", Bytes{0x15, 0x00, 0x15}, false},
    };
    for (const auto& c : cases) {
        ParamTexts[2] = "before";
        Receive(c.reply);
        EXPECT_EQ(TDMPen::ExtractPenParamMulti(), c.valid) << c.what;
        EXPECT_EQ(ParamTexts[2], "before") << c.what;
    }
}

TEST_F(Decode, ConversionErrors) {
    struct Case {
        int number;
        std::string text;
        std::string message;
    } cases[] = {
        {2, "", "'0x' ist kein gültiger Integerwert"},
        {5, "03 05 01 02", "'0x01 02' ist kein gültiger Integerwert"},
        {23, "04 17 41 42 43", "'0x' ist kein gültiger Integerwert"},
    };
    for (const auto& c : cases) {
        ReceiveAllParameters();
        // A valid parameter 1 shows that conversion has already stored it by the time a later
        // parameter throws.
        ParamTexts[1] = "03 01 AA";
        ParamTexts[c.number] = c.text;
        // PenParam is cleared so that Param01 reflects only this run.
        PenParam = {};
        try {
            TDMPen::PenParamToRec();
            ADD_FAILURE() << "parameter " << c.number << " converted";
        } catch (const platform::ConvertError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_EQ(PenParam.Param01, "AA");
    }
    ParamTexts.Clear();
    EXPECT_THROW(TDMPen::PenParamToRec(), platform::ConvertError);  // never read: at parameter 2
    // Parameter 1 converts to "" from the cleared text before parameter 2 throws.
    EXPECT_EQ(PenParam.Param01, "");
}

TEST_F(Decode, SingleParameter) {
    struct Case {
        Bytes reply;
        bool valid;
        const char* text;
    } cases[] = {
        {Framed({0x06, 0x00, 0x02, 0x02, 0x05, 0x00}), true, "02 02 05"},
        {Bytes{0x15, 0x00, 0x15}, false, "Err: 0x15"},
        {Bytes{0x06, 0x00}, false, "Err: 0x06"},
    };
    for (const auto& c : cases) {
        Receive(c.reply);
        EXPECT_EQ(TDMPen::ExtractPenParamEinzel(), c.valid);
        EXPECT_EQ(ParamEinzelText, c.text);
    }
}

}  // namespace
