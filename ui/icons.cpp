/*
 * Builds toolbar and application icons from drawing code, so they stay sharp at whatever size they
 * are asked for. A name is looked up in a table of drawing functions; the one found is wrapped in
 * an icon engine inside a QIcon, and nothing is painted until Qt asks that engine for a picture.
 * The engine then maps the 16x16 grid onto the requested rectangle and runs the function, greying
 * the result for disabled buttons. The drawing functions paint from back to front with a few
 * shared helpers, so the order of their calls decides what covers what. A name not in the table is
 * tried as an SVG in the program's resources, and failing that gives a null icon.
 */
#include "ui/icons.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cstring>
#include <functional>
#include <utility>

namespace lexoria {

namespace {

using Painter = std::function<void(QPainter &)>;

// Every picture is drawn in a 16x16 design grid. Outlines one unit wide lie on
// half units, so they cover whole pixels at 16 px and at every integer scale.
class VectorIconEngine : public QIconEngine
{
public:
    explicit VectorIconEngine(Painter paint)
        : m_paint(std::move(paint))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // Normal, Active and Selected look alike and go straight to the target; only Disabled
        // needs the detour through an image, because its pixels are changed after drawing.
        if (mode != QIcon::Disabled) {
            draw(*painter, rect);
            return;
        }
        // Disabled buttons show the picture greyed and faint, as the
        // platform does for its own bitmaps.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The image has device pixels while the drawing below uses logical ones: a 16x16 rectangle
        // at ratio 1.5 gives a 24x24 image, and the pixel ratio set on it makes the painter scale
        // by 1.5.
        QImage image(rect.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            // The painter lives in a block of its own so that it has finished before the image
            // under it is converted and replaced.
            QPainter p(&image);
            draw(p, QRect(QPoint(0, 0), rect.size()));
        }
        // Unpremultiplied, so that qGray sees the true colour of half-transparent edge pixels and
        // the grey written back may be larger than its alpha.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = line[x];
                // Squeezes brightness into the middle range: black (0) becomes 96 and white (255)
                // becomes 96 + 95 = 191. The alpha is halved as well, so an opaque pixel ends at
                // 127 and a clear one stays clear.
                const int grey = 96 + qGray(c) * 3 / 8;
                line[x] = qRgba(grey, grey, grey, qAlpha(c) / 2);
            }
        }
        painter->drawImage(rect, image);
    }

    // The base class paints onto an uninitialised pixmap; start from clear.
    // QIcon asks for device pixels and sets the pixel ratio itself, so the
    // picture is drawn at the size it is shown in: crisp at any density.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal) override
    {
        return pixmap(size, mode, state);
    }

    // A drawing has no natural size, so any request is granted as it stands; the sizes listed
    // below are suggestions and not limits.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return { QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48) };
    }

    // The caller owns the new engine, which holds its own copy of the drawing function.
    QIconEngine *clone() const override { return new VectorIconEngine(m_paint); }
    QString key() const override { return QStringLiteral("lexoria-vector"); }

private:
    // Maps the design grid onto `rect`: at 32x32 the scale is 2, so a one-unit line centred on 1.5
    // covers pixels 2 to 4. Width and height scale separately, so a rectangle that is not square
    // stretches the picture. Drawing functions may leave pens, brushes and transforms changed,
    // since the save and restore here undo them.
    void draw(QPainter &p, const QRect &rect) const
    {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(rect.topLeft());
        p.scale(rect.width() / 16.0, rect.height() / 16.0);
        m_paint(p);
        p.restore();
    }

    Painter m_paint;
};

const QColor outline(0x20, 0x20, 0x20);
const QColor paper(0xff, 0xff, 0xff);
const QColor textLine(0x70, 0x70, 0x90);

// The square cap adds half the width at both ends of an open line: drawn from 6 to 10, it covers
// 5.5 to 10.5. Mitred joins keep the corners of boxes sharp.
QPen pen(const QColor &c, qreal width = 1.0)
{
    return QPen(c, width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

void shape(QPainter &p, const QPolygonF &poly, const QColor &fill, const QColor &line = outline)
{
    p.setPen(pen(line));
    p.setBrush(fill);
    p.drawPolygon(poly);
}

// The arguments are the edges (left, top, right, bottom) on which the outline is centred, so they
// belong on half units: edges at 0.5 and 15.5 cover the grid from 0 to 16.
void box(QPainter &p, qreal l, qreal t, qreal r, qreal b, const QColor &fill,
    const QColor &line = outline)
{
    shape(p, QPolygonF({ { l, t }, { r, t }, { r, b }, { l, b } }), fill, line);
}

// Also takes edges, but has no outline and covers exactly what lies between them, so whole units
// fit here. Inside a box whose left edge is 0.5, the area free of the outline begins at 1.
void fill(QPainter &p, qreal l, qreal t, qreal r, qreal b, const QColor &c)
{
    p.fillRect(QRectF(l, t, r - l, b - t), c);
}

void lines(QPainter &p, qreal l, qreal r, qreal top, int count, qreal step = 2.0)
{
    p.setPen(pen(textLine));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(l, top + i * step), QPointF(r, top + i * step));
}

// A page with a folded corner; lines of text when `text` is set.
void page(QPainter &p, qreal l, qreal t, qreal r, qreal b, bool text)
{
    const qreal fold = 3.0;
    shape(p, QPolygonF({ { l, t }, { r - fold, t }, { r, t + fold }, { r, b }, { l, b } }), paper);
    p.setPen(pen(outline));
    p.setBrush(QColor(0xd8, 0xd8, 0xd8));
    p.drawPolygon(QPolygonF({ { r - fold, t }, { r - fold, t + fold }, { r, t + fold } }));
    // The count follows from the height: a page from 0.5 to 13.5 has room for (13 - 3 - 2) / 2 = 4
    // lines, at 5.5, 7.5, 9.5 and 11.5. A fraction is dropped, so the text stays clear of the
    // bottom edge.
    if (text)
        lines(p, l + 2, r - 2, t + fold + 2, int((b - t - fold - 2) / 2));
}

void questionMark(QPainter &p, const QPointF &centre, qreal radius, qreal width,
    const QColor &colour, const QColor &edge)
{
    QPainterPath hook;
    const QRectF arc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Angles run counter-clockwise from three o'clock, so the hook starts at the left, sweeps 230
    // degrees clockwise over the top and ends at -60, the lower right. The line that follows leads
    // back under the centre as the stem.
    hook.arcMoveTo(arc, 170);
    hook.arcTo(arc, 170, -230);
    hook.lineTo(centre.x(), centre.y() + radius + 2.0 * radius / 3.5);
    const qreal dotY = centre.y() + radius + 4.2 * radius / 3.5;
    const qreal dotR = width * 0.62;
    p.setBrush(Qt::NoBrush);
    // A valid `edge` gives a rim: the hook is first stroked 1.5 wider, and the stroke in `colour`
    // at the end leaves 0.75 of it showing on either side. The narrow stroke must therefore come
    // last. An invalid colour means no rim.
    if (edge.isValid()) {
        p.setPen(QPen(edge, width + 1.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.drawPath(hook);
        p.setPen(pen(edge, 0.9));
        p.setBrush(colour);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
    }
    p.drawEllipse(QPointF(centre.x(), dotY + dotR), dotR + 0.2, dotR + 0.2);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
}

void blankPage(QPainter &p)
{
    page(p, 3.5, 1.5, 13.5, 14.5, false);
}

void openFolder(QPainter &p)
{
    const QColor back(0xe0, 0xb0, 0x30);
    const QColor front(0xff, 0xd8, 0x60);
    shape(p,
        QPolygonF({ { 1.5, 13.5 }, { 1.5, 3.5 }, { 5.5, 3.5 }, { 6.5, 4.5 }, { 12.5, 4.5 },
            { 12.5, 7.5 }, { 4.5, 7.5 } }),
        back);
    // Drawn after the back, whose lower part it covers.
    shape(p, QPolygonF({ { 1.5, 13.5 }, { 4.5, 7.5 }, { 15.5, 7.5 }, { 12.5, 13.5 } }), front);
    // The bent arrow of a folder being opened.
    p.setPen(pen(QColor(0x20, 0x60, 0xc0)));
    p.setBrush(Qt::NoBrush);
    QPainterPath bend;
    bend.moveTo(9.5, 3.5);
    bend.quadTo(11.5, 0.5, 14.5, 2.5);
    p.drawPath(bend);
    p.drawLine(QPointF(14.5, 2.5), QPointF(12.5, 2.5));
    p.drawLine(QPointF(14.5, 2.5), QPointF(14.5, 0.5));
}

void diskette(QPainter &p)
{
    shape(p,
        QPolygonF({ { 1.5, 1.5 }, { 13.5, 1.5 }, { 14.5, 2.5 }, { 14.5, 14.5 }, { 1.5, 14.5 } }),
        QColor(0x30, 0x50, 0x98));
    box(p, 4.5, 1.5, 11.5, 6.5, QColor(0xc8, 0xc8, 0xd0));
    fill(p, 8, 2, 10, 6, QColor(0x30, 0x50, 0x98));
    box(p, 3.5, 9.5, 12.5, 14.5, paper);
    lines(p, 5, 11, 11.5, 2);
}

void envelopeWithArrow(QPainter &p)
{
    box(p, 0.5, 6.5, 12.5, 14.5, paper);
    p.setPen(pen(outline));
    p.drawLine(QPointF(0.5, 6.5), QPointF(6.5, 11.0));
    p.drawLine(QPointF(12.5, 6.5), QPointF(6.5, 11.0));
    const QColor red(0xd0, 0x20, 0x20);
    shape(p,
        QPolygonF({ { 7.5, 2.5 }, { 11.5, 2.5 }, { 11.5, 0.5 }, { 15.5, 3.5 }, { 11.5, 6.5 },
            { 11.5, 4.5 }, { 7.5, 4.5 } }),
        red, QColor(0x80, 0x10, 0x10));
}

void pageUnderMagnifier(QPainter &p)
{
    page(p, 1.5, 0.5, 11.5, 13.5, true);
    // The handle goes before the lens, so the lens outline closes over its end. It starts at 11.5,
    // about where the circle's edge lies on the diagonal (9 + 3.5 * 0.707 = 11.47). The lens is
    // slightly transparent, so the text shows through faintly.
    p.setPen(QPen(QColor(0x60, 0x40, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11.5, 11.5), QPointF(14.5, 14.5));
    p.setPen(pen(outline));
    p.setBrush(QColor(0xb0, 0xe0, 0xff, 0xd0));
    p.drawEllipse(QPointF(9.0, 9.0), 3.5, 3.5);
}

void printer(QPainter &p)
{
    box(p, 4.5, 1.5, 11.5, 7.5, paper);
    lines(p, 6, 10, 3.5, 2);
    shape(p, QPolygonF({ { 0.5, 7.5 }, { 15.5, 7.5 }, { 15.5, 12.5 }, { 0.5, 12.5 } }),
        QColor(0xb8, 0xb8, 0xb8));
    fill(p, 12, 9, 14, 10, QColor(0x20, 0xc0, 0x20));
    box(p, 3.5, 11.5, 12.5, 14.5, paper);
}

void scissors(QPainter &p)
{
    p.setPen(QPen(QColor(0x60, 0x60, 0x70), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5.0, 10.0), QPointF(11.5, 0.5));
    p.drawLine(QPointF(11.0, 10.0), QPointF(4.5, 0.5));
    p.setPen(pen(QColor(0x10, 0x10, 0x60), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.0, 12.5), 2.2, 2.2);
    p.drawEllipse(QPointF(12.0, 12.5), 2.2, 2.2);
    // The rivet covers the point where the blades cross, near (8, 5.6).
    p.setPen(Qt::NoPen);
    p.setBrush(outline);
    p.drawEllipse(QPointF(8.0, 6.2), 0.9, 0.9);
}

void twoPages(QPainter &p)
{
    page(p, 0.5, 0.5, 9.5, 10.5, true);
    page(p, 5.5, 5.5, 15.5, 15.5, true);
}

void clipboardWithPage(QPainter &p)
{
    box(p, 1.5, 2.5, 11.5, 14.5, QColor(0xa0, 0x70, 0x38));
    box(p, 4.5, 1.5, 8.5, 3.5, QColor(0xc0, 0xc0, 0xc8));
    page(p, 6.5, 5.5, 15.5, 15.5, true);
}

void greyPen(QPainter &p)
{
    const QColor body(0x90, 0x90, 0x90);
    const QColor dark(0x50, 0x50, 0x50);
    // Barrel from upper right to lower left, the nib at the bottom.
    shape(p, QPolygonF({ { 11.5, 1.5 }, { 14.5, 4.5 }, { 6.0, 13.0 }, { 3.0, 10.0 } }), body, dark);
    shape(p, QPolygonF({ { 3.0, 10.0 }, { 6.0, 13.0 }, { 1.5, 14.5 } }), QColor(0xd0, 0xd0, 0xd0),
        dark);
    p.setPen(pen(dark));
    p.drawLine(QPointF(10.0, 3.0), QPointF(13.0, 6.0));
}

QPolygonF arrowDown()
{
    return QPolygonF({ { 5.5, 1.5 }, { 10.5, 1.5 }, { 10.5, 7.5 }, { 14.5, 7.5 }, { 8.0, 14.5 },
        { 1.5, 7.5 }, { 5.5, 7.5 } });
}

void greenArrow(QPainter &p, bool up)
{
    QPolygonF poly = arrowDown();
    if (up) {
        // Mirrored about the middle of the grid: the tip moves from 14.5 to 1.5, and coordinates
        // on half units stay on half units.
        for (QPointF &pt : poly)
            pt.setY(16.0 - pt.y());
    }
    shape(p, poly, QColor(0x20, 0xb0, 0x20), QColor(0x00, 0x50, 0x00));
}

void capitalT(QPainter &p)
{
    fill(p, 2, 1, 14, 4, Qt::black);
    fill(p, 6.5, 4, 9.5, 15, Qt::black);
}

void twoPaneWindow(QPainter &p, bool upper, const QColor &colour)
{
    box(p, 0.5, 1.5, 15.5, 14.5, paper);
    fill(p, 1, 2, 15, 4, QColor(0x10, 0x20, 0x80));
    if (upper)
        fill(p, 1, 4, 15, 8.5, colour);
    else
        fill(p, 1, 8.5, 15, 14, colour);
    // The divider comes after the coloured pane, which reaches 8.5, and covers 8 to 9, hiding the
    // pane's edge in the middle of a unit.
    p.setPen(pen(outline));
    p.drawLine(QPointF(1, 8.5), QPointF(15, 8.5));
}

void yellowQuestionMark(QPainter &p)
{
    questionMark(
        p, QPointF(8.0, 5.0), 3.4, 2.4, QColor(0xff, 0xe0, 0x20), QColor(0x70, 0x50, 0x00));
}

void pointerWithQuestionMark(QPainter &p)
{
    shape(p,
        QPolygonF({ { 0.5, 0.5 }, { 0.5, 12.5 }, { 3.5, 9.5 }, { 5.5, 14.0 }, { 7.5, 13.0 },
            { 5.5, 8.5 }, { 9.5, 8.5 } }),
        paper, Qt::black);
    questionMark(p, QPointF(12.5, 3.5), 2.2, 1.6, QColor(0x10, 0x10, 0x90), QColor());
}

void appTile(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1c, 0x5c, 0xb0));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(10);
    QPainterPath letters;
    letters.addText(QPointF(0, 0), font, QStringLiteral("Аa"));
    // The letters are measured as drawn and moved so that their centre falls on (8, 8); they stay
    // centred even if another font is substituted with different metrics.
    const QRectF r = letters.boundingRect();
    p.translate(8.0 - r.center().x(), 8.0 - r.center().y());
    p.setBrush(Qt::white);
    p.drawPath(letters);
}

// The QIcon takes ownership of the engine.
QIcon make(Painter paint)
{
    return QIcon(new VectorIconEngine(std::move(paint)));
}

} // namespace

// Names are matched exactly, case included, and the table goes before the resource file. An empty
// or null name gives a null icon.
QIcon pictureIcon(const char *name)
{
    static const std::pair<const char *, Painter> drawn[] = {
        { "BlankPage", blankPage },
        { "OpeningFolder", openFolder },
        { "Diskette", diskette },
        { "EnvelopeWithArrow", envelopeWithArrow },
        { "PageUnderMagnifier", pageUnderMagnifier },
        { "Printer", printer },
        { "Scissors", scissors },
        { "TwoPages", twoPages },
        { "ClipboardWithPage", clipboardWithPage },
        { "GreyPen", greyPen },
        { "GreenArrowDown", [](QPainter &p) { greenArrow(p, false); } },
        { "GreenArrowUp", [](QPainter &p) { greenArrow(p, true); } },
        { "CapitalT", capitalT },
        { "UpperPaneGreen", [](QPainter &p) { twoPaneWindow(p, true, QColor(0x20, 0xc0, 0x40)); } },
        { "LowerPaneCyan", [](QPainter &p) { twoPaneWindow(p, false, QColor(0x00, 0xff, 0xff)); } },
        { "YellowQuestionMark", yellowQuestionMark },
        { "PointerWithQuestionMark", pointerWithQuestionMark },
    };
    if (!name || !*name)
        return QIcon();
    for (const auto &[drawnName, paint] : drawn) {
        if (std::strcmp(drawnName, name) == 0)
            return make(paint);
    }
    // A picture drawn elsewhere, shipped as a file with the program.
    const QString file = QStringLiteral(":/lexoria/toolbar/%1.svg").arg(QLatin1String(name));
    // Checked first, so that an unknown name gives a plainly null icon instead of one tied to a
    // missing file.
    return QFile::exists(file) ? QIcon(file) : QIcon();
}

QIcon applicationIcon()
{
    return make(appTile);
}

// `bar` is captured by value, as the drawing runs whenever the icon is painted, after this
// function has returned.
QIcon extensionIcon(Qt::Orientation bar)
{
    // Two chevrons pointing where the hidden items are: right of a
    // horizontal bar, below a vertical one.
    return make([bar](QPainter &p) {
        // Turns the right-pointing picture downwards within the grid: a point (x, y) lands on (16
        // - y, x), so the first chevron's tip moves from (7.5, 8) to (8, 7.5). The shift by 16
        // brings back what the rotation alone would put left of the grid.
        if (bar == Qt::Vertical) {
            p.translate(16, 0);
            p.rotate(90);
        }
        p.setPen(QPen(outline, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        for (const qreal x : { 4.0, 9.0 })
            p.drawPolyline(QPolygonF({ { x, 4.5 }, { x + 3.5, 8 }, { x, 11.5 } }));
    });
}

} // namespace lexoria
