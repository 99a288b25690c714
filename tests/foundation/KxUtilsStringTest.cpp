/*
 * Tests the string helpers: prefix and case-blind comparison, splitting on a separator, integer
 * parsing in decimal and hex, fixed character fields, padding and trimming, and cutting outside
 * text to a bound with a note of what was cut. Most tests run a table of cases through one helper
 * and print the input when a case fails.
 */
#include "foundation/KxUtilsString.h"
#include "foundation/KxUtilsString2.h"

#include <gtest/gtest.h>

TEST(UtilsString, StartsWithTopicIgnoresCaseAndNeedsTheWholePrefix)
{
    // StartsWithTopic matches regardless of case, but the text must hold the whole prefix, so
    // "bcast" without its dot fails.
    EXPECT_TRUE(StartsWithTopic("BCAST.ticks.r.1", "bcast."));
    EXPECT_TRUE(StartsWithText("abc", ""));
    EXPECT_FALSE(StartsWithTopic("bcast", "bcast."));
    EXPECT_FALSE(StartsWithText("xbcast.", "bcast."));
    EXPECT_TRUE(StartsWithAnyOf("scast.ticks.nse.1", {"bcast.", "SCAST."}));
    // With an empty list of prefixes nothing matches.
    EXPECT_FALSE(StartsWithAnyOf("scast.ticks", {}));
    EXPECT_TRUE(SameText("MUSRS", "musrs"));
    // SameText needs equal length as well as case-blind equality.
    EXPECT_FALSE(SameText("MUSR", "musrs"));
}

TEST(UtilsString, SplitToListTrimsAndKeepsEmptyItems)
{
    struct Case { const char* text; std::vector<std::string> items; };
    // Empty text still yields one empty item, and n separators give n+1 items, so ".." gives three
    // empty ones; blanks and tabs around items are trimmed.
    const Case cases[] = {
        {"", {""}},
        {"1.2.", {"1", "2", ""}},
        {" 1 .\t2", {"1", "2"}},
        {"..", {"", "", ""}},
    };
    for (const Case& c : cases) {
        // The list starts with an item so the test shows that SplitToList appends rather than
        // replaces.
        std::vector<std::string> list{"kept"};
        SplitToList('.', c.text, list);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(list, expected) << '"' << c.text << '"';
    }
}

TEST(UtilsString, IntegersAsTheSettingsStoreReadsThem)
{
    struct Case { const char* text; bool ok; int32_t value; };
    // Both "$" and "0x" mark hex, which is read as 32 bits, so "$FFFFFFFF" wraps to -1, while
    // decimal 2147483648 is refused as out of range; trailing blanks, fractions, and a bare sign
    // or prefix fail.
    const Case cases[] = {
        {"42", true, 42},         {" -17", true, -17},     {"+5", true, 5},
        {"$1F", true, 31},        {"0x10", true, 16},      {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, {"", false, 0},          {"12 ", false, 0},
        {"1.5", false, 0},        {"-", false, 0},         {"$", false, 0},
        {"$100000000", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        // The value is checked only on success; failing cases make no claim about it.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    // StrToIntDef returns the default when the text does not parse.
    EXPECT_EQ(StrToIntDef("x", 9), 9);
}

TEST(UtilsString, FixedFieldsAndPadding)
{
    // CharArrayToString stops at the first zero byte, or takes the whole array when there is none.
    const char field[6] = {'N', 'I', 'F', 0, 'Y', 'X'};
    EXPECT_EQ(CharArrayToString(field), "NIF");
    const char full[3] = {'A', 'B', 'C'};
    EXPECT_EQ(CharArrayToString(full), "ABC");

    EXPECT_EQ(PadLeft(" 42 ", 5), "   42");
    // PadLeft trims first, then pads on the left to the width; a longer text comes back whole,
    // never cut.
    EXPECT_EQ(PadLeft(" 123456 ", 3), "123456");
    EXPECT_EQ(Trim(" \t x y\r\n"), "x y");

    struct Case { std::string text, blanked; };
    // Only leading zeros become blanks, so the length is kept and an all-zero text becomes all
    // blanks.
    for (const Case& c : {Case{"0070", "  70"}, Case{"000", "   "}, Case{"", ""}, Case{"70", "70"}}) {
        std::string s = c.text;
        LeadingZerosToBlanks(s);
        EXPECT_EQ(s, c.blanked);
    }
}

TEST(UtilsString, OutsideTextIsCutWholeCharactersAndSaysWhatWasCut)
{
    struct Case { std::string text; size_t max; std::string cut; };
    // The bound counts characters, not bytes, and the note counts the characters left out:
    // "abcdef" with 3 keeps "abc" and notes 3 more.
    const Case cases[] = {
        {"", 3, ""},
        {"abc", 3, "abc"},
        {"abcdef", 3, "abc... (3 more characters)"},
        // Two-byte and three-byte characters count once and are never split.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9... (2 more characters)"},
        {"a\xE2\x82\xAC" "bc", 2, "a\xE2\x82\xAC... (2 more characters)"},
        // Stray continuation bytes at the start go with the first character.
        {"\x80\x80xyz", 1, "\x80\x80... (3 more characters)"},
        {"abc", 0, "... (3 more characters)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CutOutsideText(c.text, c.max), c.cut) << c.text;
    // Without a bound kMaxOutsideText applies; 3,000,000 characters with 2,999,700 noted puts it
    // at 300.
    EXPECT_EQ(CutOutsideText(std::string(3'000'000, 'x')), std::string(kMaxOutsideText, 'x') + "... (2999700 more characters)");
}
