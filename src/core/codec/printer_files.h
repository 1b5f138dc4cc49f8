#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The files that printers store, as their answers name them, and the stored-image commands
// of the receipt printers.

// The names in a label printer's answer to getval of a file category ("bitmaps", "labels",
// "autoform", "fonts"), given as hexadecimal byte text. An answer of "" or "00" names
// nothing; otherwise its text (one terminating zero byte dropped) lists names separated by
// ",". Empty and blank parts (a trailing comma, a text of one blank) are no names. For
// "bitmaps" only names of 7-bit ASCII characters that contain ".BMP", ".PNG", ".JPG",
// ".JPEG" or ".GIF" (in any case) count.
QStringList parseFileList(const QString &category, const QString &answerHex);

// One stored image of a receipt printer: the two key-code bytes the printer listed, as
// hexadecimal byte text ("30 31"), and the name shown for them (the two characters, or the
// code text when they are not printable ASCII). Commands use the code as listed.
struct ReceiptImage
{
    QString name;
    QString code;
    bool operator==(const ReceiptImage &) const = default;
};

// The images in a receipt printer's answer to receiptListImagesCommand(): the answer starts
// with the bytes "7r@" (37 72 40), followed by two bytes per image up to a zero byte or the
// end. None when the answer does not start so or is not hexadecimal byte text.
std::optional<QList<ReceiptImage>> parseReceiptImageList(const QString &answerHex);

// Print positions of a stored receipt image.
namespace ReceiptPosition {
constexpr int Left = 0;
constexpr int Center = 1;
constexpr int Right = 2;
} // namespace ReceiptPosition

// ESC a n for a print position: left "1b 61 30", center "1b 61 31", right "1b 61 32"; any
// other position prints at the right.
QString receiptAlignment(int position);
QString receiptListImagesCommand();
QString receiptDeleteAllImagesCommand();
// `code`: the key code as listed (ReceiptImage::code).
QString receiptDeleteImageCommand(const QString &code);
// The alignment, GS ( L "print stored image" with the key code at normal size, a line feed
// and a partial cut.
QString receiptPrintImageCommand(int position, const QString &code);
