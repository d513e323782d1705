#include "commons_clients/records/ClientDataPacket.h"
#include "tests/common/HostilePeer.h"
#include "tests/common/TestSupport.h"

#include <cstdio>
#include <gtest/gtest.h>

// Field names match without regard to case: the fixture's six rows are queried as "ID",
// "description", "FILENAME" and other mixed spellings. HasField answers true for a declared name
// and false for one that is not declared.
TEST(ClientDataPacket, ReadsFieldsByNameIgnoringCase)
{
    TClientDataPacket packet;
    ASSERT_TRUE(packet.LoadFromFile(qvtest::sourcePath("tests/client/fixtures/FaxTemplates-v2.xml")))
        << packet.ErrorText().toStdString();
    ASSERT_EQ(packet.RecordCount(), 6);
    int id = 0;
    EXPECT_TRUE(packet.AsInteger(0, "ID", id));
    EXPECT_EQ(id, 1);
    EXPECT_EQ(packet.AsString(1, "description"), "Short note");
    EXPECT_EQ(packet.AsString(3, "FILENAME"), "prices.rtf");
    EXPECT_TRUE(packet.AsBoolean(3, "isenclosure"));
    EXPECT_FALSE(packet.AsBoolean(1, "isEnclosure"));
    EXPECT_EQ(packet.AsDateTime(1, "modifieddate"), QDateTime(QDate(2024, 2, 11), QTime(16, 0)));
    EXPECT_TRUE(packet.HasField("rowstate"));
    EXPECT_FALSE(packet.HasField("isStandard"));
}

// A declared field that a row lacks reads as null. The readers then fall back: AsBoolean gives
// false, AsInteger returns false, and AsDateTime gives an invalid QDateTime. A record index past
// the end (5 of 2 records) also reads as null rather than failing.
TEST(ClientDataPacket, MissingFieldsAreNull)
{
    TClientDataPacket packet;
    ASSERT_TRUE(packet.LoadFromData("<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"id\"/><FIELD attrname=\"Flag\"/>"
                                    "</FIELDS></METADATA><ROWDATA><ROW id=\"x\"/><ROW/></ROWDATA></DATAPACKET>"));
    ASSERT_EQ(packet.RecordCount(), 2);
    EXPECT_TRUE(packet.HasField("flag"));
    EXPECT_TRUE(packet.IsNull(0, "flag"));
    EXPECT_FALSE(packet.AsBoolean(0, "flag"));
    // Starting at 7 shows that a failed conversion, whether of the text "x" or of a missing
    // attribute, leaves the output as it was.
    int id = 7;
    EXPECT_FALSE(packet.AsInteger(0, "id", id)); // not a number
    EXPECT_FALSE(packet.AsInteger(1, "id", id));
    EXPECT_EQ(id, 7);
    EXPECT_FALSE(packet.AsDateTime(1, "id").isValid());
    EXPECT_TRUE(packet.IsNull(5, "id"));
}

// Each case is refused with a non-empty ErrorText and zero records: empty text, an HTML error
// page, a packet cut off mid-way with no field list, and text that is not XML. A path that does
// not exist is refused too.
TEST(ClientDataPacket, RefusesWhatIsNotAPacket)
{
    const char *cases[] = {"", "<html><body>503</body></html>", "<DATAPACKET><ROWDATA><ROW id=\"1\"></ROWDATA>",
                           "not xml at all"};
    for (const char *c : cases) {
        SCOPED_TRACE(c);
        TClientDataPacket packet;
        EXPECT_FALSE(packet.LoadFromData(c));
        EXPECT_FALSE(packet.ErrorText().isEmpty());
        EXPECT_EQ(packet.RecordCount(), 0);
    }
    TClientDataPacket packet;
    EXPECT_FALSE(packet.LoadFromFile("/nonexistent/FaxTemplates.xml"));
}

// Each row gives the text, whether ParseBoolean should accept it, and the value it should give.
// TRUE/FALSE are accepted in either case, and 1/0 with surrounding spaces; "yes", empty text and
// "2" are refused.
TEST(ClientDataPacket, BooleanForms)
{
    const struct
    {
        const char *text;
        bool ok;
        bool value;
    } cases[] = {{"TRUE", true, true}, {"true", true, true},  {" 1 ", true, true}, {"FALSE", true, false},
                 {"0", true, false},   {"yes", false, false}, {"", false, false},  {"2", false, false}};
    for (const auto &c : cases) {
        // The output starts at the opposite of the expected value, so an accepted case that did
        // not write it would show.
        bool value = !c.value;
        EXPECT_EQ(TClientDataPacket::ParseBoolean(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Two forms are read. The packet's compact form is a date, then T, then hours:minutes and a last
// group where seconds and milliseconds run together (15250 gives 15 s 250 ms). The other is ISO
// 8601. A bare date gives midnight. An impossible month (13) or hour (25), free text and empty
// text each give an invalid QDateTime.
TEST(ClientDataPacket, DateForms)
{
    const struct
    {
        const char *text;
        QDateTime expected;
    } cases[] = {
        {"20240105T09:30:00000", QDateTime(QDate(2024, 1, 5), QTime(9, 30))},
        {"20240105T09:30:15250", QDateTime(QDate(2024, 1, 5), QTime(9, 30, 15, 250))},
        {"20240105T9:30:00", QDateTime(QDate(2024, 1, 5), QTime(9, 30))},
        {"20240105", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"2024-01-05T09:30:00", QDateTime(QDate(2024, 1, 5), QTime(9, 30))},
        {"2024-01-05T09:30:00.500", QDateTime(QDate(2024, 1, 5), QTime(9, 30, 0, 500))},
        {"2024-01-05", QDateTime(QDate(2024, 1, 5), QTime(0, 0))},
        {"20241305T09:30:00000", QDateTime()},
        {"20240105T25:30:00000", QDateTime()},
        {"yesterday", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TClientDataPacket::ParseDateTime(c.text), c.expected) << c.text;
    // With an offset the moment is kept and shown in local time.
    EXPECT_EQ(TClientDataPacket::ParseDateTime("2024-01-05T09:30:00Z").toUTC(),
              QDateTime(QDate(2024, 1, 5), QTime(9, 30), Qt::UTC));
}

// Loads a packet of 70,000 field declarations, then a second packet of 140,000 rows into the same
// object. It checks that the rise in peak memory during the second load stays under twenty times
// the size of the row text.
TEST(ClientDataPacket, LargeValidPacketsAreReadWholeInASmallMultipleOfTheirSize)
{
    // 70,000 declared fields, then 140,000 records of three attributes each.
    QByteArray fields = "<DATAPACKET><METADATA><FIELDS>";
    for (int i = 1; i <= 70000; ++i)
        fields += "<FIELD attrname=\"field" + QByteArray::number(i) + "\" fieldtype=\"string\" WIDTH=\"20\"/>\n";
    fields += "</FIELDS></METADATA><ROWDATA/></DATAPACKET>";
    QByteArray rows = "<DATAPACKET><ROWDATA>";
    for (int i = 1; i <= 140000; ++i)
        rows += "<ROW ID=\"" + QByteArray::number(i) + "\" description=\"Template " + QByteArray::number(i) +
                "\" modifieddate=\"20240105T09:30:00000\"/>\n";
    rows += "</ROWDATA></DATAPACKET>";

    TClientDataPacket packet;
    ASSERT_TRUE(packet.LoadFromData(fields)) << packet.ErrorText().toStdString();
    EXPECT_TRUE(packet.HasField("FIELD1"));
    EXPECT_TRUE(packet.HasField("field70000"));
    EXPECT_FALSE(packet.HasField("field70001"));

    // Measuring an empty lambda first gives a baseline taken the same way, so the difference
    // counts only what loading the rows added.
    const qint64 before = qvtest::peakMemoryDuring([] {}); // what is held now, measured alike
    const qint64 peak = qvtest::peakMemoryDuring([&] { ASSERT_TRUE(packet.LoadFromData(rows)); });
    std::printf("[ figures  ] %lld bytes of records took %lld bytes at their peak\n", qint64(rows.size()),
                peak - before);
    // A row read into a hash of its attributes took about 150 bytes per byte.
    EXPECT_LT(peak - before, 20 * rows.size());
    ASSERT_EQ(packet.RecordCount(), 140000);
    int id = 0;
    EXPECT_TRUE(packet.AsInteger(139999, "id", id));
    EXPECT_EQ(id, 140000);
    EXPECT_EQ(packet.AsString(139999, "Description"), "Template 140000");
    // An attribute that no row carries reads as null rather than failing.
    EXPECT_TRUE(packet.IsNull(139999, "filename"));
    EXPECT_FALSE(packet.HasField("field1")); // a new load forgets the last
}
