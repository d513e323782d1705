#pragma once

#include <QByteArray>

namespace qvtest {

// A template list as a fax server writes it, with `extraFields` further field declarations
// ("field00001" ...) and `rows` records; record i names the file "t<i>.rtf" when withFiles.
inline QByteArray templateListData(int rows, int extraFields = 0, bool withFiles = true)
{
    QByteArray list = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<DATAPACKET Version=\"2.0\">\n<METADATA><FIELDS>\n"
                      "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>\n"
                      "<FIELD attrname=\"description\" fieldtype=\"string\" WIDTH=\"100\"/>\n"
                      "<FIELD attrname=\"modifieddate\" fieldtype=\"dateTime\"/>\n"
                      "<FIELD attrname=\"filename\" fieldtype=\"string\" WIDTH=\"255\"/>\n";
    for (int i = 1; i <= extraFields; ++i)
        list += "<FIELD attrname=\"field" + QByteArray::number(i).rightJustified(5, '0') +
                "\" fieldtype=\"string\" WIDTH=\"20\"/>\n";
    list += "</FIELDS><PARAMS/></METADATA>\n<ROWDATA>\n";
    for (int i = 1; i <= rows; ++i) {
        const QByteArray n = QByteArray::number(i);
        list += "<ROW ID=\"" + n + "\" description=\"Template " + n + "\" modifieddate=\"20240105T09:30:00000\"";
        if (withFiles)
            list += " filename=\"t" + n + ".rtf\"";
        list += "/>\n";
    }
    list += "</ROWDATA>\n</DATAPACKET>\n";
    return list;
}

} // namespace qvtest
