#pragma once

#include <QByteArray>
#include <QString>

// Client side of an NTLM authentication: the negotiate message (type 1) and, from the server's
// challenge (type 2), the authenticate message (type 3) with the response pair the challenge
// asks for.
class TNTLM
{
public:
    TNTLM() = default;

    quint32 NTLMFlags = 0; // 0: the default flags of the message version
    QString NTLMUserName;
    QString NTLMPassword;
    QString NTLMTarget; // domain
    QString NTLMWorkstation;
    QByteArray NTLMFixedTimeStamp;    // replaces the current time in NTLMv2 when set
    QByteArray NTLMFixedOSVersionStr; // replaces the version structure when set
    bool SendOSVersion = true;
    bool DontBase64EncodeMsgs = false;

    // Splits "domain\user" into domain and user; any other text is the user name.
    void SetUserNameTarget(const QString &userName);

    QByteArray GetMessage1(int version, const QString &domain, const QString &workstation) const;
    QByteArray GetMessage1Ver1() const;
    QByteArray GetMessage1Ver2(const QString &domain, const QString &workstation) const;
    QByteArray GetMessage1Ver3(const QString &domain, const QString &workstation) const;

    // The authenticate message for a base64 challenge; empty when the challenge cannot be
    // decoded or does not hold a well-formed type-2 message.
    QByteArray GetMessage3(const QByteArray &challengeBase64);

    static QByteArray getNTLMHash(const QString &password);
    static QByteArray getNTLMv2Hash(const QString &user, const QString &password, const QString &target);
    static QByteArray getLMHash(const QString &password);
    static QByteArray getLMResponse(const QString &password, const QByteArray &serverChallenge);
    static QByteArray getNTLMResponse(const QString &password, const QByteArray &serverChallenge);
    static QByteArray getNTLMv2Response(const QString &user, const QString &password, const QByteArray &targetInfo,
                                        const QByteArray &clientChallenge, const QByteArray &serverChallenge,
                                        const QString &target, const QByteArray &timeStamp);
    static QByteArray getLMv2Response(const QString &user, const QString &password, const QByteArray &clientChallenge,
                                      const QByteArray &serverChallenge, const QString &target);
    static QByteArray getNTLM2SessionResponse(const QString &password, const QByteArray &serverChallenge,
                                              const QByteArray &clientChallenge);
    static QString GetTargetInfoType(const QByteArray &targetInfo, quint16 attributeId, bool unicode);

    // The 8-byte version structure sent with version-3 type-1 and with type-3 messages.
    QByteArray VersionStructure() const;

    // The last client challenge; tests may fix the next one to compare known answers.
    QByteArray ClientNonce() const { return FClientNonce; }
    void SetFixedClientNonceForTest(const QByteArray &nonce) { m_fixedClientNonce = nonce; }

private:
    QByteArray Encode(const QByteArray &message) const;
    QByteArray NewClientNonce();

    QByteArray FClientNonce;
    QByteArray m_fixedClientNonce;
};
