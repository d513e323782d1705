#pragma once

#include <QString>

// Values of data-source fields for the mass-fax options, compared ignoring case.
namespace MailMergeValues {

// 1 high, 0 low, -1 anything else.
int ParseQualityValue(const QString &value);
// 2 with a PDF copy, 1 yes, 0 no, -1 anything else.
int ParseSentNotificationValue(const QString &value);
// 1 yes, 0 no, -1 anything else.
int ParseErrorNotificationValue(const QString &value);
// -4 no template, -5 the default one, 0 anything else.
int ParseTemplateValue(const QString &value);

} // namespace MailMergeValues
