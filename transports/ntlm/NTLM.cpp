/*
 * Builds the client messages of NTLM authentication, the negotiate message (type 1) and the
 * authenticate message (type 3), as little-endian binary that is base64-encoded unless
 * DontBase64EncodeMsgs is set. SetUserNameTarget splits the user name into the user and target
 * that GetMessage3 uses. GetMessage3 parses the server's type 2 challenge, picks NTLM2 session,
 * NTLMv2 or LM/NTLM responses from its flags, and lays the strings and responses out behind
 * descriptors. Responses that need DES use libcrypto, loaded on first use. When it cannot be
 * loaded, those responses are empty and GetMessage3 returns empty.
 */
#include "transports/ntlm/NTLM.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLibrary>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>
#include <openssl/opensslv.h>

namespace {

const QByteArray kSignature("NTLMSSP\0", 8);

constexpr quint32 kFlagUnicode = 0x1;
constexpr quint32 kFlagNTLM = 0x200;
constexpr quint32 kFlagDomainSupplied = 0x1000;
constexpr quint32 kFlagWorkstationSupplied = 0x2000;
constexpr quint32 kFlagExtendedSessionSecurity = 0x80000;
constexpr quint32 kFlagTargetInfo = 0x800000;

// Windows file time of 1970-01-01: 100-ns ticks since 1601.
constexpr quint64 kUnixEpochAsFileTime = 116444736000000000ULL;

QByteArray utf16le(const QString &text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        // Each UTF-16 code unit is written low byte first; a surrogate pair stays as two units,
        // which gives 4 bytes.
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// The ANSI code page of the protocol; characters outside it become '?'.
QByteArray ansi(const QString &text) { return text.toLatin1(); }

void appendLE16(QByteArray &out, quint16 value)
{
    char buf[2];
    qToLittleEndian(value, buf);
    out.append(buf, 2);
}

void appendLE32(QByteArray &out, quint32 value)
{
    char buf[4];
    qToLittleEndian(value, buf);
    out.append(buf, 4);
}

// A descriptor is the length twice (length and allocated length, 16 bits each) and then a 32-bit
// offset; the offset of an empty field is written as 0.
void appendDescriptor(QByteArray &out, int length, quint32 offset)
{
    appendLE16(out, quint16(length));
    appendLE16(out, quint16(length));
    appendLE32(out, length == 0 ? 0 : offset);
}

// These readers do no bounds checks: each caller checks that pos plus the field width lies within
// data first.
quint16 readLE16(const QByteArray &data, qsizetype pos) { return qFromLittleEndian<quint16>(data.constData() + pos); }

quint32 readLE32(const QByteArray &data, qsizetype pos) { return qFromLittleEndian<quint32>(data.constData() + pos); }

// The DES functions of libcrypto, loaded the first time a response needs them rather than with the
// program: few connections ever ask for NTLM, and a library loaded with the program slows every
// start and stays resident (this one over a megabyte).
struct TDesFunctions
{
    void (*setOddParity)(DES_cblock *) = nullptr;
    void (*setKeyUnchecked)(const_DES_cblock *, DES_key_schedule *) = nullptr;
    void (*ecbEncrypt)(const_DES_cblock *, DES_cblock *, DES_key_schedule *, int) = nullptr;
    bool loaded() const { return setOddParity && setKeyUnchecked && ecbEncrypt; }
};

const TDesFunctions &desFunctions()
{
    // The function-local static is initialised once, thread-safely, on the first call. loaded() is
    // false if any of the three symbols is missing.
    static const TDesFunctions functions = [] {
        TDesFunctions f;
        // The library of the headers this was built with; it stays loaded.
        QLibrary crypto(QStringLiteral("crypto"), OPENSSL_SHLIB_VERSION);
        f.setOddParity = reinterpret_cast<decltype(f.setOddParity)>(crypto.resolve("DES_set_odd_parity"));
        f.setKeyUnchecked = reinterpret_cast<decltype(f.setKeyUnchecked)>(crypto.resolve("DES_set_key_unchecked"));
        f.ecbEncrypt = reinterpret_cast<decltype(f.ecbEncrypt)>(crypto.resolve("DES_ecb_encrypt"));
        return f;
    }();
    return functions;
}

// DES key from 7 bytes: 56 key bits spread over 8 bytes with odd parity in the low bit.
void desKey(const char *seven, DES_cblock &key)
{
    const auto *k = reinterpret_cast<const unsigned char *>(seven);
    // The 56 key bits are spread 7 per byte into the top of each output byte: byte 1 takes the
    // last bit of k[0] and the first 7 bits of k[1], and so on. setOddParity then sets the low
    // bit. It is reached only from desEncrypt after loaded() is checked.
    key[0] = k[0];
    key[1] = (k[0] << 7) | (k[1] >> 1);
    key[2] = (k[1] << 6) | (k[2] >> 2);
    key[3] = (k[2] << 5) | (k[3] >> 3);
    key[4] = (k[3] << 4) | (k[4] >> 4);
    key[5] = (k[4] << 3) | (k[5] >> 5);
    key[6] = (k[5] << 2) | (k[6] >> 6);
    key[7] = (k[6] << 1);
    desFunctions().setOddParity(&key);
}

// Empty when libcrypto cannot be loaded.
QByteArray desEncrypt(const char *sevenByteKey, const QByteArray &block8)
{
    const TDesFunctions &des = desFunctions();
    if (!des.loaded())
        return {};
    DES_cblock key;
    desKey(sevenByteKey, key);
    DES_key_schedule schedule;
    des.setKeyUnchecked(&key, &schedule);
    DES_cblock in;
    DES_cblock out;
    memcpy(in, block8.constData(), 8);
    des.ecbEncrypt(&in, &out, &schedule, DES_ENCRYPT);
    return QByteArray(reinterpret_cast<const char *>(out), 8);
}

// The three DES encryptions of an 8-byte challenge under a 16-byte hash padded to 21 bytes; empty
// without DES.
QByteArray desLong(const QByteArray &hash16, const QByteArray &challenge8)
{
    if (hash16.size() < 16)
        return {};
    QByteArray key = hash16.left(16);
    // The 16-byte hash is zero-padded to 21 bytes, which gives three 7-byte DES keys at 0, 7 and
    // 14. Their three 8-byte outputs make the 24-byte response. Because loaded() is the same for
    // all three calls, the result is either 24 bytes or empty.
    key.resize(21, '\0');
    return desEncrypt(key.constData(), challenge8) + desEncrypt(key.constData() + 7, challenge8) +
           desEncrypt(key.constData() + 14, challenge8);
}

QByteArray hmacMd5(const QByteArray &key, const QByteArray &data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Md5);
}

QByteArray currentFileTime()
{
    // Milliseconds times 10000 gives 100-ns ticks; adding the 1970 offset turns Unix time into the
    // 8-byte little-endian file time.
    const quint64 ticks = quint64(QDateTime::currentMSecsSinceEpoch()) * 10000ULL + kUnixEpochAsFileTime;
    QByteArray out(8, '\0');
    qToLittleEndian(ticks, out.data());
    return out;
}

} // namespace

void TNTLM::SetUserNameTarget(const QString &userName)
{
    NTLMTarget.clear();
    NTLMUserName = userName;
    const qsizetype slash = userName.indexOf(QLatin1Char('\\'));
    if (slash >= 0) {
        NTLMUserName = userName.mid(slash + 1);
        if (slash > 0)
            NTLMTarget = userName.left(slash);
    }
}

QByteArray TNTLM::Encode(const QByteArray &message) const
{
    return DontBase64EncodeMsgs ? message : message.toBase64();
}

QByteArray TNTLM::VersionStructure() const
{
    if (!NTLMFixedOSVersionStr.isEmpty()) {
        // A fixed version text is cut or zero-padded to exactly the 8 bytes of the structure.
        QByteArray fixed = NTLMFixedOSVersionStr.left(8);
        fixed.resize(8, '\0');
        return fixed;
    }
    // No Windows version to report here: the structure of its documented fallback.
    QByteArray version;
    version.append(char(5));
    version.append(char(1));
    appendLE16(version, 2600);
    version.append(3, '\0');
    version.append(char(15));
    return version;
}

QByteArray TNTLM::GetMessage1(int version, const QString &domain, const QString &workstation) const
{
    // Versions 1 and 2 are chosen explicitly; any other value gives the version 3 message.
    switch (version) {
    case 1:
        return GetMessage1Ver1();
    case 2:
        return GetMessage1Ver2(domain, workstation);
    default:
        return GetMessage1Ver3(domain, workstation);
    }
}

QByteArray TNTLM::GetMessage1Ver1() const
{
    QByteArray msg = kSignature;
    appendLE32(msg, 1);
    // A nonzero NTLMFlags replaces the default flags entirely; here, and in versions 2 and 3, it
    // is not combined with them.
    appendLE32(msg, NTLMFlags != 0 ? NTLMFlags : 0x282);
    return Encode(msg);
}

namespace {

QByteArray message1WithDescriptors(quint32 flags, const QString &domain, const QString &workstation,
                                   const QByteArray &versionStructure, int headerSize)
{
    // Domain and workstation are upper-cased and sent in the 8-bit code page. The supplied flags
    // are added only when the texts are non-empty, so even caller-given flags gain them.
    const QByteArray dom = ansi(domain.toUpper());
    const QByteArray ws = ansi(workstation.toUpper());
    if (!dom.isEmpty())
        flags |= kFlagDomainSupplied;
    if (!ws.isEmpty())
        flags |= kFlagWorkstationSupplied;
    QByteArray msg = kSignature;
    appendLE32(msg, 1);
    appendLE32(msg, flags);
    // headerSize is 32 for signature, type, flags and two descriptors, or 40 with the 8-byte
    // version. The domain starts right after the header and the workstation right after the
    // domain.
    appendDescriptor(msg, int(dom.size()), quint32(headerSize));
    appendDescriptor(msg, int(ws.size()), quint32(headerSize + dom.size()));
    if (headerSize == 40)
        msg.append(versionStructure.isEmpty() ? QByteArray(8, '\0') : versionStructure);
    msg.append(dom);
    msg.append(ws);
    return msg;
}

} // namespace

QByteArray TNTLM::GetMessage1Ver2(const QString &domain, const QString &workstation) const
{
    return Encode(message1WithDescriptors(NTLMFlags != 0 ? NTLMFlags : 0x285, domain, workstation, {}, 32));
}

QByteArray TNTLM::GetMessage1Ver3(const QString &domain, const QString &workstation) const
{
    return Encode(message1WithDescriptors(NTLMFlags != 0 ? NTLMFlags : 0x80285, domain, workstation,
                                          SendOSVersion ? VersionStructure() : QByteArray(), 40));
}

QByteArray TNTLM::NewClientNonce()
{
    if (!m_fixedClientNonce.isEmpty()) {
        FClientNonce = m_fixedClientNonce.left(8);
        // A fixed nonce is cut or zero-padded to 8 bytes so that responses can be reproduced;
        // otherwise 8 bytes come from the system random generator. The value is also kept in
        // FClientNonce.
        FClientNonce.resize(8, '\0');
        return FClientNonce;
    }
    const quint64 nonce = QRandomGenerator::system()->generate64();
    FClientNonce = QByteArray(reinterpret_cast<const char *>(&nonce), 8);
    return FClientNonce;
}

QByteArray TNTLM::GetMessage3(const QByteArray &challengeBase64)
{
    // Any invalid base64 aborts the decoding, and surrounding whitespace of the challenge line is
    // trimmed first.
    const auto decoded =
        QByteArray::fromBase64Encoding(challengeBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    const QByteArray challenge = decoded.decoded;
    // Signature, type 2, target-name descriptor, flags and the 8-byte server challenge.
    if (challenge.size() < 32 || !challenge.startsWith(kSignature) || readLE32(challenge, 8) != 2)
        return {};

    const quint32 flags = readLE32(challenge, 20);
    const QByteArray serverChallenge = challenge.mid(24, 8);
    QByteArray targetInfo;
    if (flags & kFlagTargetInfo) {
        // The target-info descriptor sits at bytes 40 to 47: a 16-bit length at 40 and a 32-bit
        // offset at 44. The 64-bit sum rejects a range running past the end even when offset plus
        // length would wrap in 32 bits.
        if (challenge.size() < 48)
            return {};
        const quint32 length = readLE16(challenge, 40);
        const quint32 offset = readLE32(challenge, 44);
        if (quint64(offset) + length > quint64(challenge.size()))
            return {};
        targetInfo = challenge.mid(offset, length);
    }

    const bool unicode = flags & kFlagUnicode;
    // The challenge's Unicode flag decides the encoding of domain, user and workstation: UTF-16LE
    // when it is set, the 8-bit code page otherwise.
    auto encodeText = [unicode](const QString &text) { return unicode ? utf16le(text) : ansi(text); };
    const QByteArray domain = encodeText(NTLMTarget);
    const QByteArray user = encodeText(NTLMUserName);
    const QByteArray workstation = encodeText(NTLMWorkstation);

    QByteArray lmResponse;
    QByteArray ntResponse;
    if (flags & kFlagExtendedSessionSecurity) {
        const QByteArray nonce = NewClientNonce();
        if (nonce.isEmpty())
            return {};
        // With extended session security the LM field holds the 8-byte client nonce padded with 16
        // zero bytes, 24 bytes in all.
        lmResponse = nonce + QByteArray(16, '\0');
        ntResponse = getNTLM2SessionResponse(NTLMPassword, serverChallenge, nonce);
    } else if (!targetInfo.isEmpty() && (flags & kFlagNTLM)) {
        const QByteArray nonce = NewClientNonce();
        if (nonce.isEmpty())
            return {};
        const QByteArray timeStamp = NTLMFixedTimeStamp.isEmpty() ? currentFileTime() : NTLMFixedTimeStamp;
        lmResponse = getLMv2Response(NTLMUserName, NTLMPassword, nonce, serverChallenge, NTLMTarget);
        ntResponse =
            getNTLMv2Response(NTLMUserName, NTLMPassword, targetInfo, nonce, serverChallenge, NTLMTarget, timeStamp);
    } else {
        lmResponse = getLMResponse(NTLMPassword, serverChallenge);
        ntResponse = getNTLMResponse(NTLMPassword, serverChallenge);
    }
    // Only the DES-based responses can come back empty, so this stops the message when libcrypto
    // is missing.
    if (lmResponse.isEmpty() || ntResponse.isEmpty())
        return {}; // no DES

    // The 72-byte header holds signature (8), type (4), six descriptors (48), flags (4) and
    // version (8). The payload follows in the order domain, user, workstation, LM and NT, while
    // the descriptors list LM and NT first, then domain, user, workstation and an empty session
    // key.
    constexpr quint32 headerSize = 72;
    quint32 offset = headerSize;
    QByteArray msg = kSignature;
    appendLE32(msg, 3);
    const quint32 domainOffset = offset;
    const quint32 userOffset = domainOffset + quint32(domain.size());
    const quint32 workstationOffset = userOffset + quint32(user.size());
    const quint32 lmOffset = workstationOffset + quint32(workstation.size());
    const quint32 ntOffset = lmOffset + quint32(lmResponse.size());
    appendDescriptor(msg, int(lmResponse.size()), lmOffset);
    appendDescriptor(msg, int(ntResponse.size()), ntOffset);
    appendDescriptor(msg, int(domain.size()), domainOffset);
    appendDescriptor(msg, int(user.size()), userOffset);
    appendDescriptor(msg, int(workstation.size()), workstationOffset);
    appendDescriptor(msg, 0, 0);
    // The flags written are those of the server's challenge, not NTLMFlags.
    appendLE32(msg, flags);
    msg.append(SendOSVersion ? VersionStructure() : QByteArray(8, '\0'));
    msg.append(domain);
    msg.append(user);
    msg.append(workstation);
    msg.append(lmResponse);
    msg.append(ntResponse);
    return Encode(msg);
}

QByteArray TNTLM::getNTLMHash(const QString &password)
{
    return QCryptographicHash::hash(utf16le(password), QCryptographicHash::Md4);
}

QByteArray TNTLM::getNTLMv2Hash(const QString &user, const QString &password, const QString &target)
{
    // The user name is upper-cased but the target is not; the HMAC is keyed with the MD4 hash of
    // the UTF-16LE password.
    return hmacMd5(getNTLMHash(password), utf16le(user.toUpper()) + utf16le(target));
}

QByteArray TNTLM::getLMHash(const QString &password)
{
    // The password is upper-cased, cut or zero-padded to 14 bytes, and used as two 7-byte DES keys
    // on the same 8-byte constant, giving a 16-byte hash, or empty without DES.
    QByteArray key = ansi(password.toUpper()).left(14);
    key.resize(14, '\0');
    const QByteArray magic("KGS!@#$%");
    return desEncrypt(key.constData(), magic) + desEncrypt(key.constData() + 7, magic);
}

QByteArray TNTLM::getLMResponse(const QString &password, const QByteArray &serverChallenge)
{
    return desLong(getLMHash(password), serverChallenge);
}

QByteArray TNTLM::getNTLMResponse(const QString &password, const QByteArray &serverChallenge)
{
    return desLong(getNTLMHash(password), serverChallenge);
}

QByteArray TNTLM::getNTLMv2Response(const QString &user, const QString &password, const QByteArray &targetInfo,
                                    const QByteArray &clientChallenge, const QByteArray &serverChallenge,
                                    const QString &target, const QByteArray &timeStamp)
{
    QByteArray blob;
    // The blob is two bytes of value 1, six zero bytes, the 8-byte time stamp, the client
    // challenge, four zero bytes, the server's target info, and four zero bytes. The 16-byte HMAC
    // proof over the server challenge plus blob is put in front of it.
    blob.append(char(1));
    blob.append(char(1));
    blob.append(6, '\0');
    QByteArray stamp = timeStamp.left(8);
    stamp.resize(8, '\0');
    blob.append(stamp);
    blob.append(clientChallenge);
    blob.append(4, '\0');
    blob.append(targetInfo);
    blob.append(4, '\0');
    const QByteArray proof = hmacMd5(getNTLMv2Hash(user, password, target), serverChallenge + blob);
    return proof + blob;
}

QByteArray TNTLM::getLMv2Response(const QString &user, const QString &password, const QByteArray &clientChallenge,
                                  const QByteArray &serverChallenge, const QString &target)
{
    return hmacMd5(getNTLMv2Hash(user, password, target), serverChallenge + clientChallenge) + clientChallenge;
}

QByteArray TNTLM::getNTLM2SessionResponse(const QString &password, const QByteArray &serverChallenge,
                                          const QByteArray &clientChallenge)
{
    const QByteArray sessionHash =
        QCryptographicHash::hash(serverChallenge + clientChallenge, QCryptographicHash::Md5).left(8);
    return desLong(getNTLMHash(password), sessionHash);
}

QString TNTLM::GetTargetInfoType(const QByteArray &targetInfo, quint16 attributeId, bool unicode)
{
    qsizetype pos = 0;
    while (pos + 4 <= targetInfo.size()) {
        const quint16 id = readLE16(targetInfo, pos);
        const quint16 length = readLE16(targetInfo, pos + 2);
        // The list is id, length and value entries; id 0 ends it, and a truncated entry stops the
        // walk, so an attribute that is missing or lies past the break gives an empty string.
        if (id == 0 || pos + 4 + length > targetInfo.size())
            break;
        const QByteArray value = targetInfo.mid(pos + 4, length);
        if (id == attributeId) {
            // Without the Unicode flag a zero second byte is still taken as UTF-16LE; an odd last
            // byte is dropped, and any other value is read as Latin-1.
            if (unicode || (value.size() > 1 && value.at(1) == '\0')) {
                QString text;
                for (qsizetype i = 0; i + 1 < value.size(); i += 2)
                    text.append(QChar(quint16(quint8(value.at(i)) | (quint8(value.at(i + 1)) << 8))));
                return text;
            }
            return QString::fromLatin1(value);
        }
        pos += 4 + length;
    }
    return {};
}
