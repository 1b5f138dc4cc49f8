// The Windows half of password_protector.h; compiles to nothing elsewhere.
#include "core/storage/password_protector.h"

#ifdef Q_OS_WIN
#include <dpapi.h>
#include <windows.h>

#ifdef _MSC_VER
#pragma comment(lib, "crypt32.lib")
#endif

namespace {
QString lastErrorText()
{
    // GetLastError is read as a decimal number and must be called straight after the failing call,
    // before anything else can change it.
    return QStringLiteral("Windows error %1").arg(GetLastError());
}
} // namespace

Expected<QString> DpapiPasswordProtector::protect(const QString &password)
{
    QByteArray plain = password.toUtf8();
    // The blob points into `plain`'s own buffer, which is why it needs the non-const data().
    DATA_BLOB in {DWORD(plain.size()), reinterpret_cast<BYTE *>(plain.data())};
    DATA_BLOB out {};
    // The description is stored inside the blob, no optional entropy is passed, and
    // CRYPTPROTECT_UI_FORBIDDEN prevents any prompt.
    if (!CryptProtectData(&in, L"Vesmar remembered password", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out))
        return fail(QStringLiteral("CryptProtectData failed: ") + lastErrorText());
    // The output is copied before LocalFree releases the buffer that CryptProtectData allocated.
    const QByteArray blob(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    LocalFree(out.pbData);
    // Wipes the UTF-8 copy of the password after use.
    SecureZeroMemory(plain.data(), size_t(plain.size()));
    return tag() + QString::fromLatin1(blob.toBase64());
}

Expected<QString> DpapiPasswordProtector::unprotect(const QString &protectedText)
{
    if (!isProtected(protectedText))
        return fail(QStringLiteral("the remembered password is not in the DPAPI form"));
    const auto decoded = QByteArray::fromBase64Encoding(protectedText.mid(tag().size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // There is no length check here; a blob that cannot be opened is left for CryptUnprotectData
    // to reject.
    if (!decoded)
        return fail(QStringLiteral("the remembered password is damaged"));
    // A mutable copy is made because the blob needs a non-const pointer.
    QByteArray blob = decoded.decoded;
    DATA_BLOB in {DWORD(blob.size()), reinterpret_cast<BYTE *>(blob.data())};
    DATA_BLOB out {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return fail(QStringLiteral("CryptUnprotectData failed: ") + lastErrorText());
    const QString password
        = QString::fromUtf8(reinterpret_cast<const char *>(out.pbData), qsizetype(out.cbData));
    // The decrypted bytes are wiped before the buffer is freed.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return password;
}
#endif
