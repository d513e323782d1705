/*
 * Unit tests for building Google contacts feed elements from DOM fragments. They cover phone and
 * e-mail rel kinds, parse failures and their texts, feed date-time parsing and formatting,
 * birthdays without a year, the order in which a contact's display name is chosen, and titles read
 * from error pages. element wraps a fragment in a feed root that declares the gd and gContact
 * prefixes and returns its first child element. failureOf builds the given element type from a
 * fragment and returns the exception text, or a marker when no exception is thrown.
 */
#include "transports/gmail/contacts/CPException.h"
#include "transports/gmail/contacts/Contact.h"
#include "transports/gmail/contacts/cpBirthday.h"
#include "transports/gmail/feed/FeedDateTime.h"
#include "transports/gmail/feed/GDataException.h"
#include "transports/gmail/feed/gdEmail.h"
#include "transports/gmail/feed/gdPhoneNumber.h"
#include "transports/gmail/feed/gdWhen.h"

#include <QDomDocument>
#include <gtest/gtest.h>

namespace {

// The element of a fragment written with the feed's prefixes.
QDomElement element(const QString &xml)
{
    // One static document is refilled on each call; its root declares both prefixes, so fragments
    // need no declarations of their own.
    static QDomDocument document;
    document.setContent(QStringLiteral("<feed xmlns:gd='http://schemas.google.com/g/2005' "
                                       "xmlns:gContact='http://schemas.google.com/contact/2008'>%1</feed>")
                            .arg(xml));
    return document.documentElement().firstChildElement();
}

template <typename Element> QString failureOf(const QString &xml)
{
    try {
        // Building the element is the whole check; when no exception is thrown, the marker below
        // is returned.
        Element parsed(element(xml));
    } catch (const std::exception &exception) {
        // what() is decoded as UTF-8 so that the non-ASCII feed texts compare equal to the
        // expected QStrings.
        return QString::fromUtf8(exception.what());
    }
    return QStringLiteral("(no failure)");
}

TEST(FeedElementsTest, PhoneRelNamesItsKind)
{
    const struct
    {
        const char *rel;
        // nullopt stands for a rel that is present but not recognised, while tp_None stands for a
        // missing rel attribute.
        std::optional<TPhonesRel> kind;
    } cases[] = {
        {"http://schemas.google.com/g/2005#work_fax", tp_Work_fax},
        {"http://schemas.google.com/g/2005#fax", tp_Fax},
        {"http://schemas.google.com/g/2005#HOME_FAX", tp_Home_fax},
        {"http://schemas.google.com/g/2005#company_main", Tp_Company_main},
        {"http://schemas.google.com/g/2005#work_pager", tp_Work_pager},
        {"http://schemas.google.com/g/2005#telepathy", std::nullopt},
        {"http://example.test/other#fax", std::nullopt},
        {"", tp_None},
    };
    // The HOME_FAX case shows that the kind after '#' is matched regardless of case, and the
    // other-domain #fax case shows that the schema prefix must match too.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rel);
        // An empty rel in the table leaves the attribute out entirely instead of writing rel=''.
        const QString rel = *c.rel ? QStringLiteral(" rel='%1'").arg(c.rel) : QString();
        const TgdPhoneNumber phone(element(QStringLiteral("<gd:phoneNumber%1>030 1234</gd:phoneNumber>").arg(rel)));
        EXPECT_EQ(phone.Rel, c.kind);
        EXPECT_EQ(phone.Text, "030 1234");
    }
    const TgdEmail email(element("<gd:email rel='http://schemas.google.com/g/2005#work' address='a@b.test'/>"));
    EXPECT_EQ(email.Rel, em_work);
}

TEST(FeedElementsTest, ElementFailuresCarryTheFeedTexts)
{
    // A node with the wrong name fails with the "not a node" text, while a bad attribute value
    // fails with the "processing" text for that node.
    EXPECT_EQ(failureOf<TgdPhoneNumber>("<gd:email address='a@b.test'/>"),
              QStringLiteral("Узел не является узлом gd:phoneNumber"));
    EXPECT_EQ(failureOf<TgdEmail>("<gd:email address='a@b.test' primary='maybe'/>"),
              QStringLiteral("Ошибка обработки узла gd:email"));
    EXPECT_EQ(failureOf<TgdWhen>("<gd:when startTime='20x6-01-01'/>"), QStringLiteral("Ошибка обработки узла gd:when"));
    EXPECT_EQ(failureOf<TcpBirthday>("<gd:email/>"), QStringLiteral("Узел не является узлом gContact:birthday"));
    // A gContact element keeps what it could read.
    EXPECT_EQ(failureOf<TcpBirthday>("<gContact:birthday when='yesterday'/>"), "(no failure)");
    // A failing gd element ends the reading of the whole entry.
    EXPECT_EQ(
        failureOf<GMail::TContact>("<entry><title>A</title><gd:phoneNumber primary='x'>1</gd:phoneNumber></entry>"),
        QStringLiteral("Ошибка обработки узла gd:phoneNumber"));
}

TEST(FeedElementsTest, FeedDateTimeText)
{
    using namespace FeedDateTime;
    // Fractional seconds are dropped, and a date-only text gives midnight UTC.
    const struct
    {
        const char *text;
        QDateTime value;
    } cases[] = {
        {"2026-12-14T09:08:07.654Z", QDateTime(QDate(2026, 12, 14), QTime(9, 8, 7), Qt::UTC)},
        {"2026-12-14T09:08:07+01:00", QDateTime(QDate(2026, 12, 14), QTime(9, 8, 7), Qt::UTC)},
        {"1999-02-28", QDateTime(QDate(1999, 2, 28), QTime(0, 0), Qt::UTC)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseFeedDateTime(c.text), c.value);
    }
    // A malformed digit, a missing day, month 13 and hour 25 each throw EGDataException.
    for (const char *bad : {"2026-1x-14", "2026-12", "2026-13-01", "2026-12-14T25:00:00"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseFeedDateTime(bad), EGDataException);
    }
    // Milliseconds are written as three digits, followed by a Z suffix.
    EXPECT_EQ(FormatFeedDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)), "2026-01-02T03:04:05.006Z");
}

TEST(FeedElementsTest, BirthdayWithoutYearIsShortForm)
{
    // The leading "--" marks a date with no year; month and day are still read, and ShotrFormat is
    // set.
    const TcpBirthday noYear(element("<gContact:birthday when='--02-29'/>"));
    EXPECT_TRUE(noYear.ShotrFormat);
    EXPECT_EQ(noYear.Date.month(), 2);
    EXPECT_EQ(noYear.Date.day(), 29);
    const TcpBirthday full(element("<gContact:birthday when='1970-05-17'/>"));
    EXPECT_FALSE(full.ShotrFormat);
    EXPECT_EQ(full.Date, QDate(1970, 5, 17));
}

// The name is chosen in this order: a non-empty title, then the e-mail marked primary, then the
// first e-mail, then the nickname, then "NoName Contact". PrimaryEmail falls back to the first
// e-mail and is empty when there is none.
TEST(FeedElementsTest, ContactNameAndPrimaryEmail)
{
    const struct
    {
        const char *name;
        const char *inner;
        const char *contactName;
        const char *primary;
    } cases[] = {
        {"title first", "<title>Anna</title><gd:email address='a@x.test'/><gContact:nickname>An</gContact:nickname>",
         "Anna", "a@x.test"},
        {"then primary e-mail",
         "<title/><gd:email address='a@x.test'/><gd:email address='b@x.test' primary='true'/>"
         "<gContact:nickname>An</gContact:nickname>",
         "b@x.test", "b@x.test"},
        {"then first e-mail", "<gd:email address='a@x.test'/><gd:email address='b@x.test'/>", "a@x.test", "a@x.test"},
        {"then nickname", "<gContact:nickname>An</gContact:nickname>", "An", ""},
        {"else no name", "<content>note</content>", "NoName Contact", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const GMail::TContact contact(element(QStringLiteral("<entry>%1</entry>").arg(c.inner)));
        EXPECT_EQ(contact.ContactName(), c.contactName);
        EXPECT_EQ(contact.PrimaryEmail(), c.primary);
    }
}

TEST(FeedElementsTest, ErrorPageGivesItsTitle)
{
    // The title is taken from multi-line pages whatever the tag case or line ending; plain text,
    // and the one-line page, come back unchanged.
    const struct
    {
        const char *document;
        const char *message;
    } cases[] = {
        {"<HTML>\n<HEAD>\n<TITLE>Token invalid</TITLE>\n</HEAD>\n</HTML>", "Token invalid"},
        {"<html>\r\n<head>\r\n<title>Quota exceeded</title>\r\n</head>", "Quota exceeded"},
        {"Invalid request URI", "Invalid request URI"},
        {"<html><title>short</title></html>", "<html><title>short</title></html>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(ECPException::FromDocument(c.document).Message(), c.message);
    }
}

} // namespace
