/*
 * Turns a text into a QR image with the qrencode library, then paints each dark module as a square
 * block on a white field. The field has a four-module margin on every side. The encoder's buffer
 * is freed before the image is returned.
 */
#include "serve/QrCode.h"

#include <QPainter>
#include <qrencode.h>

namespace QrCode {

QImage image(const QString& text, int moduleSize) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the encoder choose the smallest symbol that fits, at error-correction level
    // M, in 8-bit mode with case kept.
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return QImage();
    const int quiet = 4;
    // Example: a symbol 25 modules wide with moduleSize 4 gives (25 + 8) × 4 = 132 pixels a side.
    const int side = (code->width + 2 * quiet) * moduleSize;
    QImage img(side, side, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The painter lives in its own block so it finishes painting before the image is returned.
        QPainter p(&img);
        for (int y = 0; y < code->width; ++y) {
            for (int x = 0; x < code->width; ++x) {
                // Bit 0 of each byte is the module's colour.
                if (code->data[y * code->width + x] & 1)
                    p.fillRect((x + quiet) * moduleSize, (y + quiet) * moduleSize, moduleSize, moduleSize, Qt::black);
            }
        }
    }
    QRcode_free(code);
    return img;
}

} // namespace QrCode
