#pragma once

#include <QString>

// Names of the registered window messages the client answers.
inline const QString kWmQuorvaneTerminate = QStringLiteral("WM_QUORVANE_TERMINATE");
inline const QString kWmQuorvaneContextAddAtach = QStringLiteral("WM_QUORVANE_CONTEXT_ADD_ATACH");
inline const QString kWmQuorvaneCheckStatus = QStringLiteral("WM_QUORVANE_CHECK_STATUS");
inline const QString kWmQuorvaneLoadTemplatesAndExtensions =
    QStringLiteral("WM_QUORVANE_LOAD_TEMPLATES_AND_EXTENSIONS");
inline const QString kWmQuorvaneSendFaxEx = QStringLiteral("WM_QUORVANE_SEND_FAX_EX");
inline const QString kWmQuorvaneNewFax = QStringLiteral("WM_QUORVANE_NEW_FAX");
inline const QString kWmTaskbarCreated = QStringLiteral("TaskbarCreated");

// Result of WM_QUORVANE_CHECK_STATUS with an open transport connection.
inline constexpr int kCheckStatusReady = 3333;

// Results of WM_QUORVANE_SEND_FAX_EX. Callers count only kSendFaxExSent as sent; a fax whose end
// went to the mail server without an answer may have arrived and is answered apart, so that
// nobody sends it again unchecked.
inline constexpr int kSendFaxExSent = 1;
inline constexpr int kSendFaxExFailed = -1;
inline constexpr int kSendFaxExMayHaveBeenSent = -2;
inline constexpr int kSendFaxExDocumentMissing = -1000;
