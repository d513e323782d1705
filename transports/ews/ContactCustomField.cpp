/*
 * Builds a string-typed property URI; the name is XML-escaped, the set id is inserted as it is.
 */
#include "transports/ews/ContactCustomField.h"

#include "transports/ews/EWSXml.h"

QByteArray TContactCustomField::ExtendedFieldUri() const
{
    return EWSXml::Format("<t:ExtendedFieldURI PropertySetId=\"%s\" PropertyName=\"%s\" PropertyType=\"String\" />",
                          {GUID.toUtf8(), EWSXml::Escaped(Name)});
}
