/*
 * Tests TNTLM against fixed known answers for each hash and response function, then through whole
 * messages: the negotiate message of each version, the splitting of Domain\User text, and the
 * authenticate message built from a challenge assembled here. The helpers write little-endian
 * fields by hand, build a type 2 challenge with chosen flags and target info, and read a field
 * back through its length-and-offset descriptor. knownUser fixes the timestamp and client nonce,
 * so the authenticate message is deterministic and can be compared with the static response
 * functions.
 */
#include "transports/ntlm/NTLM.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Fixed 8-byte server and client challenges, shared by the expected values and the messages built
// here.
const QByteArray kServerChallenge = QByteArray::fromHex("0123456789abcdef");
const QByteArray kClientChallenge = QByteArray(8, char(0xaa));

// UTF-16 little-endian by hand: the low byte, then the high byte of each character, with no
// terminator.
QByteArray utf16(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// One target-info entry: a 16-bit id and a 16-bit value length, both little-endian, followed by
// the value.
QByteArray avPair(quint16 id, const QByteArray &value)
{
    QByteArray out(4, '\0');
    qToLittleEndian(id, out.data());
    qToLittleEndian(quint16(value.size()), out.data() + 2);
    return out + value;
}

// NbDomain "Domain", NbComputer "Server", end of list.
QByteArray knownTargetInfo() { return avPair(2, utf16("Domain")) + avPair(1, utf16("Server")) + avPair(0, {}); }

// Writes the signature, type 2 at byte 8, flags at 20, the server challenge at 24, the target
// info's length twice at 40 and 42, and offset 48 at 44, so the info directly follows the 48-byte
// header; the result is base64, as GetMessage3 takes it.
QByteArray challengeMessage(quint32 flags, const QByteArray &targetInfo = {})
{
    QByteArray msg("NTLMSSP\0", 8);
    msg.resize(48, '\0');
    qToLittleEndian(quint32(2), msg.data() + 8);
    qToLittleEndian(flags, msg.data() + 20);
    memcpy(msg.data() + 24, kServerChallenge.constData(), 8);
    qToLittleEndian(quint16(targetInfo.size()), msg.data() + 40);
    qToLittleEndian(quint16(targetInfo.size()), msg.data() + 42);
    qToLittleEndian(quint32(48), msg.data() + 44);
    return (msg + targetInfo).toBase64();
}

struct Field
{
    QByteArray bytes;
    quint32 offset;
};

// Reads a descriptor: a 16-bit length at its start and a 32-bit offset four bytes later, returning
// the bytes it points to along with that offset.
Field field(const QByteArray &msg, int descriptorOffset)
{
    const quint16 len = qFromLittleEndian<quint16>(msg.constData() + descriptorOffset);
    const quint32 off = qFromLittleEndian<quint32>(msg.constData() + descriptorOffset + 4);
    return {msg.mid(off, len), off};
}

// A user with a fixed timestamp and client nonce; the zero timestamp matches the QByteArray(8,
// '\0') passed to getNTLMv2Response in the expected values.
TNTLM knownUser()
{
    TNTLM ntlm;
    ntlm.SetUserNameTarget("Domain\\User");
    ntlm.NTLMPassword = "Password";
    ntlm.NTLMWorkstation = "COMPUTER";
    ntlm.NTLMFixedTimeStamp = QByteArray(8, '\0');
    ntlm.SetFixedClientNonceForTest(kClientChallenge);
    return ntlm;
}

} // namespace

TEST(NTLM, KnownAnswersOfThePublishedVectors)
{
    // Each function's output, as hex, must equal a fixed known answer; NTProofStr is the first 16
    // bytes of the NTLMv2 response.
    const struct
    {
        const char *name;
        QByteArray actual;
        const char *expected;
    } cases[] = {
        {"LMOWFv1", TNTLM::getLMHash("Password"), "e50ad92fe673450930a80f8c0a5b027b"},
        {"NTOWFv1", TNTLM::getNTLMHash("Password"), "a46ecfd7d3e5be03630ec990b6f5164d"},
        {"NTLMv1", TNTLM::getNTLMResponse("Password", kServerChallenge),
         "67c43011f30298a2ad35ece64f16331c44bdbed927841f94"},
        {"LMv1", TNTLM::getLMResponse("Password", kServerChallenge),
         "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13"},
        {"NTLM2 session", TNTLM::getNTLM2SessionResponse("Password", kServerChallenge, kClientChallenge),
         "7537f803ae367128ca458204bde7caf81e97ed2683267232"},
        {"NTOWFv2", TNTLM::getNTLMv2Hash("User", "Password", "Domain"), "0cf446880e611facb7821b2f543912ed"},
        {"NTProofStr",
         TNTLM::getNTLMv2Response("User", "Password", knownTargetInfo(), kClientChallenge, kServerChallenge, "Domain",
                                  QByteArray(8, '\0'))
             .left(16),
         "68cd0ab851e51c96aabc927bebef6a1c"},
        {"LMv2", TNTLM::getLMv2Response("User", "Password", kClientChallenge, kServerChallenge, "Domain"),
         "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.actual.toHex(), QByteArray(c.expected)) << c.name;
}

TEST(NTLM, NegotiateMessagesOfTheThreeVersions)
{
    TNTLM ntlm;
    // Versions 1, 2 and 3 give fixed base64 messages, each longer than the one before; version 7
    // gives the same message as 3.
    EXPECT_EQ(ntlm.GetMessage1(1, {}, {}), "TlRMTVNTUAABAAAAggIAAA==");
    EXPECT_EQ(ntlm.GetMessage1(2, {}, {}), "TlRMTVNTUAABAAAAhQIAAAAAAAAAAAAAAAAAAAAAAAA=");
    EXPECT_EQ(ntlm.GetMessage1(3, {}, {}), "TlRMTVNTUAABAAAAhQIIAAAAAAAAAAAAAAAAAAAAAAAFASgKAAAADw==");
    EXPECT_EQ(ntlm.GetMessage1(7, {}, {}), ntlm.GetMessage1(3, {}, {}));

    // Domain and workstation: upper case, flags 0x1000 and 0x2000, payload after the header.
    const QByteArray v2 = QByteArray::fromBase64(ntlm.GetMessage1Ver2("dom", "ws"));
    EXPECT_EQ(qFromLittleEndian<quint32>(v2.constData() + 12), 0x285u | 0x1000u | 0x2000u);
    EXPECT_EQ(field(v2, 16).bytes, "DOM");
    EXPECT_EQ(field(v2, 16).offset, 32u);
    EXPECT_EQ(field(v2, 24).bytes, "WS");
    // Domain at 32 and the workstation right after it at 35, since DOM takes 3 bytes.
    EXPECT_EQ(field(v2, 24).offset, 35u);
    const QByteArray v3 = QByteArray::fromBase64(ntlm.GetMessage1Ver3({}, "ws"));
    // The version 3 header is 8 bytes longer, so with no domain the workstation starts at 40
    // instead of 32.
    EXPECT_EQ(field(v3, 24).offset, 40u);
    EXPECT_EQ(v3.mid(40), "WS");
}

TEST(NTLM, UserNameAndDomainFromOneText)
{
    const struct
    {
        const char *text;
        const char *user;
        const char *domain;
    } cases[] = {
        {"Domain\\User", "User", "Domain"}, {"\\User", "User", ""}, {"user@example.org", "user@example.org", ""},
        {"a\\b\\c", "b\\c", "a"},           {"", "", ""},
    };
    // Split at the first backslash: a\b\c gives user b\c and domain a. Text without a backslash is
    // all user, and the domain is cleared, replacing the stale value.
    for (const auto &c : cases) {
        TNTLM ntlm;
        ntlm.NTLMTarget = "stale";
        ntlm.SetUserNameTarget(c.text);
        EXPECT_EQ(ntlm.NTLMUserName, QString(c.user)) << c.text;
        EXPECT_EQ(ntlm.NTLMTarget, QString(c.domain)) << c.text;
    }
}

TEST(NTLM, ChallengeFlagsChooseTheResponsePair)
{
    // Every row sets the unicode and NTLM flags; the rows differ in 0x80000 and 0x800000, which
    // the row names call extended session security and target info.
    const quint32 unicodeNtlm = 0x1 | 0x200;
    const struct
    {
        const char *name;
        quint32 flags;
        QByteArray targetInfo;
        QByteArray lm;
        QByteArray nt;
    } cases[] = {
        {"extended session security wins over target info", unicodeNtlm | 0x80000 | 0x800000, knownTargetInfo(),
         kClientChallenge + QByteArray(16, '\0'),
         TNTLM::getNTLM2SessionResponse("Password", kServerChallenge, kClientChallenge)},
        {"target info and NTLM give NTLMv2", unicodeNtlm | 0x800000, knownTargetInfo(),
         TNTLM::getLMv2Response("User", "Password", kClientChallenge, kServerChallenge, "Domain"),
         TNTLM::getNTLMv2Response("User", "Password", knownTargetInfo(), kClientChallenge, kServerChallenge, "Domain",
                                  QByteArray(8, '\0'))},
        {"neither gives the classic pair",
         unicodeNtlm,
         {},
         TNTLM::getLMResponse("Password", kServerChallenge),
         TNTLM::getNTLMResponse("Password", kServerChallenge)},
    };
    // With extended session security, the LM field is the client challenge padded with 16 zero
    // bytes; the fixed nonce and timestamp of knownUser make every field match the static
    // functions.
    for (const auto &c : cases) {
        TNTLM ntlm = knownUser();
        const QByteArray msg = QByteArray::fromBase64(ntlm.GetMessage3(challengeMessage(c.flags, c.targetInfo)));
        // 72 bytes is the header together with its version field, before any payload.
        ASSERT_GE(msg.size(), 72) << c.name;
        EXPECT_TRUE(msg.startsWith(QByteArray("NTLMSSP\0\3\0\0\0", 12))) << c.name;
        EXPECT_EQ(field(msg, 12).bytes.toHex(), c.lm.toHex()) << c.name;
        EXPECT_EQ(field(msg, 20).bytes.toHex(), c.nt.toHex()) << c.name;
        EXPECT_EQ(field(msg, 28).bytes, utf16("Domain")) << c.name;
        EXPECT_EQ(field(msg, 36).bytes, utf16("User")) << c.name;
        EXPECT_EQ(field(msg, 44).bytes, utf16("COMPUTER")) << c.name;
        // Payload order: domain, user, workstation, LM, NT, consecutive from 72.
        EXPECT_EQ(field(msg, 28).offset, 72u) << c.name;
        // Worked: the payload starts at 72 with Domain (12 bytes in UTF-16), User (8) and COMPUTER
        // (16), so LM starts at 72 + 36 = 108.
        EXPECT_EQ(field(msg, 12).offset, 72u + 12 + 8 + 16) << c.name;
        EXPECT_EQ(field(msg, 20).offset, field(msg, 12).offset + quint32(c.lm.size())) << c.name;
        EXPECT_EQ(msg.size(), qsizetype(field(msg, 20).offset) + c.nt.size()) << c.name;
        // The flags written at byte 60 equal the challenge's flags, and bytes 64 to 72 hold the
        // version structure.
        EXPECT_EQ(qFromLittleEndian<quint32>(msg.constData() + 60), c.flags) << c.name;
        EXPECT_EQ(msg.mid(64, 8), ntlm.VersionStructure()) << c.name;
    }
}

TEST(NTLM, AnsiStringsAndLongPasswords)
{
    TNTLM ntlm = knownUser();
    ntlm.NTLMPassword = "ABCDEFGHIJKLMNOPQ";
    // Only 0x200 is set, without the unicode bit, so names are written as 8-bit text.
    const QByteArray msg = QByteArray::fromBase64(ntlm.GetMessage3(challengeMessage(0x200)));
    EXPECT_EQ(field(msg, 36).bytes, "User");
    EXPECT_EQ(field(msg, 28).bytes, "Domain");
    // The LM response uses only the first 14 of the 17 password characters.
    EXPECT_EQ(field(msg, 12).bytes, TNTLM::getLMResponse("ABCDEFGHIJKLMN", kServerChallenge));
}

TEST(NTLM, FreshClientChallengeForEveryMessage)
{
    // No fixed nonce here, so each GetMessage3 draws a new 8-byte client challenge, read back
    // through ClientNonce.
    TNTLM ntlm;
    ntlm.NTLMPassword = "x";
    ntlm.GetMessage3(challengeMessage(0x80201));
    const QByteArray first = ntlm.ClientNonce();
    ntlm.GetMessage3(challengeMessage(0x80201));
    EXPECT_EQ(first.size(), 8);
    EXPECT_NE(first, ntlm.ClientNonce());
}

TEST(NTLM, MalformedChallengesFailTheAttempt)
{
    // Valid challenges with one field spoiled: a target info length of 0xfff0 past the message's
    // end, type 3 instead of 2, and an offset near the 32-bit limit.
    QByteArray shortTargetInfo = QByteArray::fromBase64(challengeMessage(0x800201, knownTargetInfo()));
    qToLittleEndian(quint16(0xfff0), shortTargetInfo.data() + 40);
    QByteArray wrongType = QByteArray::fromBase64(challengeMessage(0x201));
    wrongType[8] = 3;
    QByteArray hugeOffset = QByteArray::fromBase64(challengeMessage(0x800201, knownTargetInfo()));
    qToLittleEndian(quint32(0xfffffff0), hugeOffset.data() + 44);
    const struct
    {
        const char *name;
        QByteArray challenge;
    } cases[] = {
        {"not base64", "***"},
        {"empty", ""},
        {"too short", challengeMessage(0x201).left(20)},
        {"wrong message type", wrongType.toBase64()},
        {"target info past the end", shortTargetInfo.toBase64()},
        {"target info offset past the end", hugeOffset.toBase64()},
    };
    // Every malformed challenge makes GetMessage3 return empty, including text that is not base64,
    // an empty one, and 20 base64 characters, which are 15 bytes, short of the 48-byte header.
    for (const auto &c : cases) {
        TNTLM ntlm = knownUser();
        EXPECT_TRUE(ntlm.GetMessage3(c.challenge).isEmpty()) << c.name;
    }
}

TEST(NTLM, TargetInfoAttributes)
{
    // Looks up an entry by id in the target info and returns its value as text; an id that is not
    // in the list, here 4, gives an empty string.
    EXPECT_EQ(TNTLM::GetTargetInfoType(knownTargetInfo(), 1, true), "Server");
    EXPECT_EQ(TNTLM::GetTargetInfoType(knownTargetInfo(), 2, false), "Domain");
    EXPECT_EQ(TNTLM::GetTargetInfoType(knownTargetInfo(), 4, true), "");
    EXPECT_EQ(TNTLM::GetTargetInfoType(avPair(3, "abc"), 3, false), "abc");
}
