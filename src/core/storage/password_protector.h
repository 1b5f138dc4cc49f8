#pragma once

#include "core/codec/expected.h"

#include <QString>
#include <memory>

// Protects a remembered login password for the operating-system user who runs the console,
// so that the preference file never holds it in the clear. The protected form is one line of
// text that starts with the protector's tag ("sbx1:" or "dpapi1:") followed by Base64.
class PasswordProtector
{
public:
    virtual ~PasswordProtector();
    virtual QString tag() const = 0;
    virtual Expected<QString> protect(const QString &password) = 0;
    virtual Expected<QString> unprotect(const QString &protectedText) = 0;
    // True when `text` carries this protector's tag.
    bool isProtected(const QString &text) const { return text.startsWith(tag()); }
};

// Linux and other Unix systems: a libsodium secret box (XSalsa20-Poly1305) under a random
// 32-byte key kept in a key file that only the user may read (mode 0600, in a folder of mode
// 0700). The key file is created on first use; a key file that others may read, or that
// belongs to someone else, is refused rather than used.
class KeyFilePasswordProtector : public PasswordProtector
{
public:
    explicit KeyFilePasswordProtector(QString keyFilePath);
    // "<user configuration folder>/vesmar/remember.key"
    static QString defaultKeyFilePath();

    QString tag() const override { return QStringLiteral("sbx1:"); }
    Expected<QString> protect(const QString &password) override;
    Expected<QString> unprotect(const QString &protectedText) override;
    QString keyFilePath() const { return m_keyFilePath; }

private:
    // The key, made and written on first use when `create` is true.
    Expected<QByteArray> loadKey(bool create);

    QString m_keyFilePath;
};

#ifdef Q_OS_WIN
// Windows: the data-protection interface (CryptProtectData) for the current user.
class DpapiPasswordProtector : public PasswordProtector
{
public:
    QString tag() const override { return QStringLiteral("dpapi1:"); }
    Expected<QString> protect(const QString &password) override;
    Expected<QString> unprotect(const QString &protectedText) override;
};
#endif

// The protector of this platform: DPAPI on Windows, the key file elsewhere.
std::unique_ptr<PasswordProtector> makePlatformPasswordProtector();
