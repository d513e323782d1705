#pragma once

// Numbers of the language texts that the compose logic picks by outcome (send results, recipient
// notices, address-book loading), so the rules read without the language file at hand.
namespace ComposeTexts {

inline constexpr int kBalloonErrorCaption = 69;
inline constexpr int kContactHasNoFaxNumber = 112;
inline constexpr int kFaxNumberAlreadyChosen = 114;
inline constexpr int kSendError = 218; // "Error", the caption of a failure
inline constexpr int kFaxSentCaption = 219;
inline constexpr int kFaxSentText = 220;
inline constexpr int kFaxSentTo = 90906;      // holds the recipients
inline constexpr int kFaxSentNamedTo = 90907; // holds the subject or document, then the recipients
inline constexpr int kLoadingAddressBooks = 222;
inline constexpr int kAddressBookLoading = 223;
inline constexpr int kAddressBooksLoaded = 224;
inline constexpr int kAddressBooksIncomplete = 225;
inline constexpr int kBodyTooLong = 245; // holds the number of characters too many
inline constexpr int kNoRecipient = 284;
inline constexpr int kFaxNotSent = 285;
inline constexpr int kRecipientWithoutFaxNumber = 286;
inline constexpr int kNoFaxServerAddress = 80059;
// the hints that stand in empty fields, and the body's stand-in without a cover sheet
inline constexpr int kNoBodyText = 244;
inline constexpr int kBodyPlaceholder = 426;
inline constexpr int kSubjectPlaceholder = 427;
// closing a fax that holds something unsent on a transport that cannot store it
inline constexpr int kDiscardFax = 90660;
inline constexpr int kDiscardFaxCaption = 90661;
inline constexpr int kDiscard = 90662;
inline constexpr int kBackToFax = 90663;
// the same question about a fax that may have been sent before the program ended
inline constexpr int kDiscardFaxInDoubt = 90904;

} // namespace ComposeTexts
