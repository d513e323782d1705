/*
 * Builds a font of the given family, size and weight, with DejaVu Sans listed as the fallback
 * family.
 */
#include "commons_clients/forms/FormStyle.h"

#include <QStringList>

QFont TFormStyle::Font(const QString &family, int pointSize, bool bold)
{
    QFont font;
    font.setFamilies({family, QStringLiteral("DejaVu Sans")});
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}
