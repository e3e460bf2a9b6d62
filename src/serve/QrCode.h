#pragma once
#include <QImage>
#include <QString>

// The QR code of an address, for a tablet's camera: black modules on white with the quiet zone of
// four modules the standard asks for.
namespace QrCode {
// moduleSize pixels per module; a null image when the text cannot be encoded.
QImage image(const QString& text, int moduleSize);
} // namespace QrCode
