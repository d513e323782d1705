#pragma once

#include <QDomElement>
#include <QString>

#include <array>
#include <optional>

// The "gContact" elements; the XML name is "gContact:" and the value name without "cp_".
enum TcpTagEnum {
    cp_birthday,
    cp_event,
    cp_groupMembershipInfo,
    cp_nickname,
    cp_relation,
    cp_systemGroup,
    cp_userDefinedField,
    cp_website,
};

// What the gContact element classes share when they read their node.
namespace CpElement {

QString XmlName(TcpTagEnum element);
// Throws ECPException with the wrong-node text unless the node has that element's name.
void CheckName(const QDomElement &node, TcpTagEnum element);

// Runs read and keeps what it read before a failure: these elements never fail on their content.
template <typename Read> void ReadIgnoringFailures(Read &&read)
{
    try {
        read();
    } catch (const std::exception &) {
    }
}

} // namespace CpElement
