#pragma once

// Numbers of the language texts of the GroupWise transport's errors and warnings.
namespace GroupWiseTexts {

inline constexpr int kLoginFailed = 201;
inline constexpr int kNotAvailable = 202;
inline constexpr int kNoAccount = 203;
inline constexpr int kEntryUnreadable = 204;
inline constexpr int kAttachmentMissing = 205;
inline constexpr int kAddressBooksUnopened = 208;
inline constexpr int kMessageNotFound = 209;
inline constexpr int kNotInTrash = 214;
inline constexpr int kAddressBookNotFound = 215;
inline constexpr int kFieldsUnreadable = 216;
inline constexpr int kFaxNotCreated = 20024;

} // namespace GroupWiseTexts
