/*
 * Writes an exception into a TErrorObject as its class name, its what() text and a localized note
 * naming where it was caught.
 */
#include "transports/groupwise/GroupWiseErrors.h"

#include "commons_clients/texts/LanguageTexts.h"
#include "transports/core/TransportTexts.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace GroupWiseErrors {

bool Report(TErrorObject &error, const std::exception &exception, const QString &where)
{
    int status = 0;
    char *demangled = abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &status);
    // When demangling fails, status is nonzero and the mangled type name is used instead.
    const QString className = QString::fromLatin1(status == 0 && demangled ? demangled : typeid(exception).name());
    // __cxa_demangle allocates with malloc, so free is needed; freeing nullptr does nothing.
    std::free(demangled);
    error.SetErrorMessage(
        QStringLiteral("%1: %2 (%3 %4).")
            .arg(className, QString::fromUtf8(exception.what()), GetLanguageText(TransportTexts::kExceptionIn), where));
    return false;
}

} // namespace GroupWiseErrors
