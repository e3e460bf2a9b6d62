// xp-icon FOLDER: writes the program's icon as xuanpian.svg and a 256-pixel xuanpian.png, both from
// the one drawing below (a camera aperture on a photo card over a maple-coloured tile).
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QStringList>
#include <QTextStream>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Describes one paint step shared by the SVG and PNG writers; kind picks which fields are used,
// and radius is the corner radius for Tile and Card.
struct Shape {
    enum Kind { Tile, Card, Circle, Polygon } kind;
    QRectF box;      // Tile, Card, Circle
    QPolygonF points; // Polygon
    QColor fill;
    QColor fill2;    // Tile: the gradient's bottom colour
    double radius = 0;
};

// Every coordinate is on a 256 by 256 canvas; png scales by size / Size.
constexpr double Size = 256;

// Returns shapes in paint order: tile, card, dark ring, six blades, then the lit opening on top.
// Both writers paint them in this order.
std::vector<Shape> drawing() {
    std::vector<Shape> shapes;
    shapes.push_back({Shape::Tile, QRectF(8, 8, 240, 240), {}, QColor(0xE3, 0x8B, 0x3A), QColor(0xB8, 0x3E, 0x24), 48});
    shapes.push_back({Shape::Card, QRectF(36, 52, 184, 152), {}, QColor(0xFF, 0xF7, 0xEC), {}, 14});
    const QPointF c(128, 128);
    // All three are radii: the ring's edge, the circle the blades reach, and the hexagon's
    // corners.
    const double ring = 58, blades = 50, opening = 20;
    shapes.push_back({Shape::Circle, QRectF(c.x() - ring, c.y() - ring, 2 * ring, 2 * ring), {}, QColor(0x2F, 0x29, 0x26), {}, 0});
    // Six blades: each lies between two neighbouring edges of the hexagonal opening, carried on to
    // the rim.
    auto at = [&](double r, double degrees) {
        const double a = degrees * M_PI / 180.0;
        return QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    };
    std::vector<QPointF> hex, rim;
    for (int k = 0; k < 6; ++k)
        hex.push_back(at(opening, 60.0 * k - 90));
    for (int k = 0; k < 6; ++k) {
        // The line through hex[k] and hex[k+1], from hex[k+1] on to the blades' circle.
        const QPointF a = hex[k], b = hex[(k + 1) % 6];
        const QPointF d = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
        const QPointF rel = b - c;
        const double bd = rel.x() * d.x() + rel.y() * d.y();
        // Takes the positive root of |rel + t d| = blades, that is t² + 2 bd t + |rel|² - blades²
        // = 0. Because b lies inside the circle (20 < 50), the discriminant is positive and t > 0.
        const double t = -bd + std::sqrt(bd * bd - (rel.x() * rel.x() + rel.y() * rel.y() - blades * blades));
        rim.push_back(b + d * t);
    }
    for (int k = 0; k < 6; ++k) {
        const QPointF from = rim[(k + 5) % 6], to = rim[k];
        QPolygonF blade;
        // Outlines the blade: the hexagon edge, out along its extension to rim[k], back along the
        // blades' circle to rim[k-1], closing at hex[k].
        blade << hex[k] << hex[(k + 1) % 6] << to;
        double a0 = std::atan2(to.y() - c.y(), to.x() - c.x());
        double a1 = std::atan2(from.y() - c.y(), from.x() - c.x());
        // Forces a1 ≤ a0, so the arc always sweeps from to towards from by decreasing angle, never
        // the long way round.
        while (a1 > a0)
            a1 -= 2 * M_PI;
        // Eleven inner points approximate the arc in twelve steps.
        for (int i = 1; i < 12; ++i) {
            const double a = a0 + (a1 - a0) * i / 12.0;
            blade << QPointF(c.x() + blades * std::cos(a), c.y() + blades * std::sin(a));
        }
        blade << from;
        // Alternate blades take the darker and lighter of two greys.
        shapes.push_back({Shape::Polygon, {}, blade, k % 2 ? QColor(0x6E, 0x5F, 0x56) : QColor(0x8A, 0x79, 0x6D), {}, 0});
    }
    QPolygonF light;
    for (const QPointF& p : hex)
        light << p;
    shapes.push_back({Shape::Polygon, {}, light, QColor(0xFF, 0xD0, 0x7A), {}, 0});
    return shapes;
}

// Two decimals keep the SVG short, and QString::number does not depend on the locale.
QString n(double v) {
    return QString::number(v, 'f', 2);
}

QString svg(const std::vector<Shape>& shapes) {
    QStringList out;
    out << QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">");
    for (const Shape& s : shapes) {
        switch (s.kind) {
        case Shape::Tile:
            // The fixed gradient id assumes one Tile. x1..y2 are in bounding-box units, so 0 to 1
            // on y runs top to bottom, as in png.
            out << QStringLiteral("<defs><linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                                  "<stop offset=\"0\" stop-color=\"%1\"/><stop offset=\"1\" stop-color=\"%2\"/>"
                                  "</linearGradient></defs>")
                       .arg(s.fill.name(), s.fill2.name());
            out << QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"url(#tile)\"/>")
                       .arg(n(s.box.x()), n(s.box.y()), n(s.box.width()), n(s.box.height()), n(s.radius));
            break;
        case Shape::Card:
            out << QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"/>")
                       .arg(n(s.box.x()), n(s.box.y()), n(s.box.width()), n(s.box.height()), n(s.radius), s.fill.name());
            break;
        case Shape::Circle:
            out << QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>")
                       .arg(n(s.box.center().x()), n(s.box.center().y()), n(s.box.width() / 2), s.fill.name());
            break;
        case Shape::Polygon: {
            QStringList pts;
            for (const QPointF& p : s.points)
                pts << n(p.x()) + QLatin1Char(',') + n(p.y());
            out << QStringLiteral("<polygon points=\"%1\" fill=\"%2\"/>").arg(pts.join(QLatin1Char(' ')), s.fill.name());
            break;
        }
        }
    }
    out << QStringLiteral("</svg>");
    // Puts one element per line and ends with a newline.
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QImage png(const std::vector<Shape>& shapes, int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling keeps drawing coordinates in 256 units whatever size is asked; at 256 the scale is
    // 1.
    p.scale(size / Size, size / Size);
    // No pen means no outline, matching the SVG's stroke-free elements.
    p.setPen(Qt::NoPen);
    for (const Shape& s : shapes) {
        switch (s.kind) {
        case Shape::Tile: {
            QLinearGradient g(s.box.topLeft(), s.box.bottomLeft());
            g.setColorAt(0, s.fill);
            g.setColorAt(1, s.fill2);
            p.setBrush(g);
            // Both radii are in drawing units, like the SVG's rx.
            p.drawRoundedRect(s.box, s.radius, s.radius);
            break;
        }
        case Shape::Card:
            p.setBrush(s.fill);
            p.drawRoundedRect(s.box, s.radius, s.radius);
            break;
        case Shape::Circle:
            p.setBrush(s.fill);
            p.drawEllipse(s.box);
            break;
        case Shape::Polygon:
            p.setBrush(s.fill);
            p.drawPolygon(s.points);
            break;
        }
    }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    // Exits with 2 for wrong usage and 1 for a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: xp-icon FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const std::vector<Shape> shapes = drawing();
    // The folder must already exist, since nothing here creates it; opening WriteOnly truncates an
    // existing file.
    QFile f(folder + QStringLiteral("/xuanpian.svg"));
    if (!f.open(QIODevice::WriteOnly) || f.write(svg(shapes).toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        return 1;
    }
    f.close();
    // Draws the PNG at 256 pixels from the same shapes as the SVG.
    if (!png(shapes, 256).save(folder + QStringLiteral("/xuanpian.png"), "PNG")) {
        std::fprintf(stderr, "cannot write %s/xuanpian.png\n", qPrintable(folder));
        return 1;
    }
    return 0;
}
