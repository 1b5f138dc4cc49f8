/*
 * Turns PrinterOpen parameters into SerialSettings and derives from them an idle gap and a short
 * description. parse checks baud rate, parity, stop bits and flow control in that order and stops
 * at the first bad value with its own code (-351, -353, -355, -356). idleGapMs and describe read
 * only the fields parse set.
 */
#include "printd/serial_settings.h"

#include "taskfront/task_envelope.h"

#include <QJsonObject>

#include <array>
#include <cmath>

namespace vesmar::printd {

namespace {

// Only these rates pass parse; any other integer, or a missing "baunrate", gives -351.
constexpr std::array<qint32, 11> kBaudRates {2400,  4800,   9600,   14400,  19200, 38400,
                                             57600, 115200, 230400, 460800, 921600};

} // namespace

std::optional<SerialSettings> SerialSettings::parse(const QJsonObject &params, Error *error)
{
    // Writes through error without a null check, so parse needs a non-null Error.
    const auto fail = [error](int code, const QString &message) -> std::optional<SerialSettings> {
        *error = {code, message};
        return std::nullopt;
    };
    SerialSettings settings;
    int baud = 0;
    if (!taskfront::intParam(params, "baunrate", &baud)
        || std::find(kBaudRates.begin(), kBaudRates.end(), baud) == kBaudRates.end())
        return fail(-351, QStringLiteral("\"baunrate\" is no supported baud rate"));
    settings.baudRate = baud;

    const QString parity = taskfront::textParam(params, "party");
    if (parity == QLatin1String("n"))
        settings.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("o"))
        settings.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("e"))
        settings.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("m"))
        settings.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("s"))
        settings.parity = QSerialPort::SpaceParity;
    else
        return fail(-353, QStringLiteral("\"party\" must be n, o, e, m or s"));

    // termios knows one or two stop bits only; a receiver set to 1.5 accepts two.
    const QString stop = taskfront::textParam(params, "stopbit");
    if (stop == QLatin1String("1"))
        settings.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5") || stop == QLatin1String("2"))
        settings.stopBits = QSerialPort::TwoStop;
    else
        return fail(-355, QStringLiteral("\"stopbit\" must be 1, 1.5 or 2"));

    // Device rows keep no flow control, so an open from the device list names none.
    const QString control = taskfront::textParam(params, "control");
    // An absent or empty "control" means no flow control, the same as "n".
    if (control.isEmpty() || control == QLatin1String("n"))
        settings.flowControl = QSerialPort::NoFlowControl;
    else if (control == QLatin1String("c"))
        settings.flowControl = QSerialPort::HardwareControl;
    else if (control == QLatin1String("x"))
        settings.flowControl = QSerialPort::SoftwareControl;
    else
        return fail(-356, QStringLiteral("\"control\" must be n, c or x"));
    return settings;
}

int SerialSettings::idleGapMs(int floorMs) const
{
    // A character is a start bit, 8 data bits, the parity bit and the stop bits.
    const int bits
        = 1 + 8 + (parity == QSerialPort::NoParity ? 0 : 1) + (stopBits == QSerialPort::TwoStop ? 2 : 1);
    // Example: 9600 baud, no parity and one stop bit give 10 bits, so 20 characters take
    // ceil(200000 / 9600) = 21 ms; with a floor of 150 the result is 150.
    const int twentyChars = int(std::ceil(20.0 * bits * 1000.0 / baudRate));
    return std::max(floorMs, twentyChars);
}

QString SerialSettings::describe() const
{
    // Indexed by the QSerialPort::Parity value; the clamp keeps any other value inside the table.
    static const char *const kParity[] = {"n", "?", "e", "o", "s", "m"};
    const char *flow = flowControl == QSerialPort::HardwareControl ? "c"
        : flowControl == QSerialPort::SoftwareControl              ? "x"
                                                                   : "n";
    // Example: 9600 baud, even parity, two stop bits and no flow control read "9600 8e2 n".
    return QStringLiteral("%1 8%2%3 %4")
        .arg(baudRate)
        .arg(QLatin1String(kParity[std::clamp(int(parity), 0, 5)]))
        .arg(stopBits == QSerialPort::TwoStop ? 2 : 1)
        .arg(QLatin1String(flow));
}

} // namespace vesmar::printd
