/*
 * Tests for completing an Exchange Web Services address as it is typed, and for noticing a
 * plain-HTTP address used with a password.
 */
#include "client/settings/EwsUrlCompletion.h"

#include <gtest/gtest.h>

TEST(EwsUrlCompletion, TypedAddressGetsProtocolAndServicePath)
{
    struct Case
    {
        const char *typed;
        const char *text;
        int selectionStart;
    } cases[] = {
        {"", "", -1},
        {"mail", "mail", -1},
        {"mail.", "https://mail.", -1},
        {"mail.example.com/", "https://mail.example.com/EWS/Exchange.asmx", 25},
        {"https://mail.example.com/", "https://mail.example.com/EWS/Exchange.asmx", 25},
        {"http://mail.example.com/", "http://mail.example.com/EWS/Exchange.asmx", 24},
        {"server/", "server/EWS/Exchange.asmx", 7},
        {"https://mail.example.com/owa", "https://mail.example.com/owa", -1},
        {"https://mail.example.com/EWS/Exchange.asmx", "https://mail.example.com/EWS/Exchange.asmx", -1},
        {"http://", "http://", -1},
        {"https://", "https://", -1},
        {"http", "http", -1},
        {"HTTPS", "HTTPS", -1},
        {"ftp://mail.example.com", "ftp://mail.example.com", -1},
    };
    for (const auto &c : cases) {
        const TEwsUrlCompletion result = EwsUrlCompletion::Complete(c.typed);
        EXPECT_EQ(result.text, c.text) << c.typed;
        EXPECT_EQ(result.selectionStart, c.selectionStart) << c.typed;
        EXPECT_EQ(result.selectionLength, c.selectionStart < 0 ? 0 : 17) << c.typed;
    }
}

TEST(EwsUrlCompletion, PlainHttpWithAPasswordIsNoticed)
{
    // A leading space and upper-case HTTP are still noticed; an empty password or https is not
    // flagged.
    EXPECT_TRUE(EwsUrlCompletion::IsPlainHttpWithPassword(" HTTP://mail.example.com/EWS/Exchange.asmx", "secret"));
    EXPECT_FALSE(EwsUrlCompletion::IsPlainHttpWithPassword("http://mail.example.com/", ""));
    EXPECT_FALSE(EwsUrlCompletion::IsPlainHttpWithPassword("https://mail.example.com/", "secret"));
}
