/*
 * Reads printers' file listings and stored-image listings from hexadecimal byte text, and builds
 * the fixed receipt-printer commands for stored images. File listings go through hexToString and
 * are split at commas. Image listings are read byte by byte and walked in pairs of key-code bytes.
 * The print command is the alignment command followed by the print-image command.
 */
#include "core/codec/printer_files.h"

#include "core/codec/hex_transfer.h"

namespace {

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

bool isPicture(const QString &name)
{
    // Matches anywhere in the name, not only at its end, so "a.png.txt" also counts as a picture.
    static const QStringList kinds {QStringLiteral(".BMP"), QStringLiteral(".PNG"), QStringLiteral(".JPG"),
                                    QStringLiteral(".JPEG"), QStringLiteral(".GIF")};
    for (const QString &kind : kinds)
        if (name.contains(kind, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace

QStringList parseFileList(const QString &category, const QString &answerHex)
{
    const QString answer = answerHex.trimmed();
    // Decoding "00" would give one U+0000 character, which trimmed() keeps, so it would come out
    // as a name.
    if (answer.isEmpty() || answer == QLatin1String("00"))
        return {};
    const QString text = hexToString(answer);
    QStringList names;
    for (const QString &part : text.split(QLatin1Char(','))) {
        if (part.trimmed().isEmpty())
            continue;
        if (category == QLatin1String("bitmaps") && !(isAscii(part) && isPicture(part)))
            continue;
        names.append(part);
    }
    return names;
}

std::optional<QList<ReceiptImage>> parseReceiptImageList(const QString &answerHex)
{
    QByteArray bytes;
    for (const QString &piece : answerHex.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Pieces of more than two digits are refused rather than cut to a byte; repeated spaces
        // are skipped.
        const std::optional<quint64> value = piece.size() <= 2 ? parseHexDigits(piece) : std::nullopt;
        if (!value)
            return std::nullopt;
        bytes.append(char(*value));
    }
    if (!bytes.startsWith("7r@"))
        return std::nullopt;
    QList<ReceiptImage> images;
    // Stops at a pair holding a zero byte or when fewer than two bytes remain: "37 72 40 30 31 00"
    // lists one image, with code "30 31" and name "01".
    for (qsizetype i = 3; i + 1 < bytes.size() && bytes[i] != '\0' && bytes[i + 1] != '\0'; i += 2) {
        const QByteArray code = bytes.mid(i, 2);
        const auto printable = [](char c) { return c >= 0x20 && c < 0x7f; };
        ReceiptImage image;
        image.code = bytesToHexText(code);
        image.name = printable(code[0]) && printable(code[1]) ? QString::fromLatin1(code) : image.code;
        images.append(image);
    }
    return images;
}

QString receiptAlignment(int position)
{
    switch (position) {
    case ReceiptPosition::Left:
        return QStringLiteral("1b 61 30");
    case ReceiptPosition::Center:
        return QStringLiteral("1b 61 31");
    default:
        return QStringLiteral("1b 61 32");
    }
}

QString receiptListImagesCommand()
{
    return QStringLiteral("1d 28 4c 04 00 30 40 4b 43");
}

QString receiptDeleteAllImagesCommand()
{
    return QStringLiteral("1d 28 4c 05 00 30 41 43 4c 52");
}

QString receiptDeleteImageCommand(const QString &code)
{
    return QStringLiteral("1d 28 4c 04 00 30 42 ") + code;
}

QString receiptPrintImageCommand(int position, const QString &code)
{
    return receiptAlignment(position) + QStringLiteral(" 1d 28 4c 06 00 30 45 ") + code
        + QStringLiteral(" 01 01 0d 0a 1d 56 42 00");
}
