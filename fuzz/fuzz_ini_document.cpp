// Reads arbitrary INI text. Written back unchanged it must be the same bytes; every value it
// answers must be one it can write again, and a value set must read back as set, with nothing else
// in the file changed.
#include "platform/settings/IniDocument.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    TIniDocument document(content);
    if (document.toByteArray() != content)
        std::abort();
    const QStringList sections = document.sections();
    for (const QString &section : sections) {
        if (!document.hasSection(section))
            std::abort();
        for (const QString &key : document.keys(section))
            if (!document.value(section, key).has_value())
                std::abort();
    }

    const QString section = sections.value(0, QStringLiteral("Fuzz"));
    const QString key = QStringLiteral("FuzzKey");
    const QString value = QStringLiteral(" set \"value\" ");
    if (!TIniDocument::isValidSectionName(section) || !document.setValue(section, key, value))
        return 0;
    const TIniDocument again(document.toByteArray());
    if (again.value(section, key) != value)
        std::abort();
    for (const QString &other : sections) {
        if (!again.hasSection(other))
            std::abort();
        for (const QString &otherKey : document.keys(other))
            if (other.compare(section, Qt::CaseInsensitive) != 0 &&
                again.value(other, otherKey) != document.value(other, otherKey))
                std::abort();
    }
    return 0;
}
