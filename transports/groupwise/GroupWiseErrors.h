#pragma once

#include "commons_clients/records/ErrorObject.h"

#include <exception>

// The error record of an exception that a GroupWise object raised.
namespace GroupWiseErrors {

// "<class>: <message> (<TransportTexts::kExceptionIn> <where>)."; answers false.
bool Report(TErrorObject &error, const std::exception &exception, const QString &where);

} // namespace GroupWiseErrors
