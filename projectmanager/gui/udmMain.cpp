/*
 * Draws every picture of the program with a painter when the data module is built, so no image
 * files are read here. Small functions each return one finished pixmap; the constructor collects
 * them into lists whose positions are the picture numbers, and derives the disabled and gray
 * versions from the coloured ones. The finished module then announces itself in dmMain, through
 * which ActionIcon finds the action pictures. Code that asks for an icon before the module exists,
 * or after it is gone, gets an empty one.
 */
#include "udmMain.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wul {

// Set at the end of the constructor and cleared by the destructor; users test it for null before
// they take a picture.
TdmMain* dmMain = nullptr;

namespace {

const QColor Ink(0x2B, 0x5C, 0x9E);
const QColor Accent(0xE7, 0x8A, 0x61);

QPixmap Canvas(int side) {
    QPixmap pixmap(side, side);
    // A new pixmap has undefined contents, so it is cleared before anything is painted on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Leaves its own pen and brush set in the painter, so a caller that draws on top has to choose its
// pen again.
void Folder(QPainter& p) {
    QPainterPath path;
    path.moveTo(2, 6);
    path.lineTo(9, 6);
    path.lineTo(11, 8);
    path.lineTo(22, 8);
    path.lineTo(22, 20);
    path.lineTo(2, 20);
    path.closeSubpath();
    p.setBrush(Ink.lighter(160));
    p.setPen(QPen(Ink, 1.5));
    p.drawPath(path);
}

QPixmap Icon(TdmMain::TImage image) {
    QPixmap pixmap = Canvas(24);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
        case TdmMain::imgProjects:
            Folder(p);
            break;
        case TdmMain::imgNewProject:
            Folder(p);
            p.setPen(QPen(Accent, 3));
            p.drawLine(12, 10, 12, 18);
            p.drawLine(8, 14, 16, 14);
            break;
        case TdmMain::imgTrackProject:
            p.setPen(QPen(Ink, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(12, 12), 9, 9);
            p.drawEllipse(QPointF(12, 12), 4, 4);
            p.drawLine(12, 0, 12, 6);
            p.drawLine(12, 18, 12, 24);
            break;
        case TdmMain::imgPeerLux:
            p.setPen(QPen(Ink, 1.5));
            // Eight rays, 45 degrees apart, run from radius 5 to radius 10 around the centre. For
            // i = 2 the angle is 90 degrees and the ray goes from (12, 17) to (12, 22), downwards
            // because y grows down.
            for (int i = 0; i < 8; ++i) {
                const double a = i * M_PI / 4;
                p.drawLine(QPointF(12 + 5 * std::cos(a), 12 + 5 * std::sin(a)),
                           QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
            }
            p.setBrush(Accent);
            p.drawEllipse(QPointF(12, 12), 4, 4);
            break;
        case TdmMain::imgConfigManager:
            p.setPen(QPen(Ink, 3));
            // Six teeth, 60 degrees apart, start on the radius of the ring that is drawn after
            // them, so the ring covers their inner ends.
            for (int i = 0; i < 6; ++i) {
                const double a = i * M_PI / 3;
                p.drawLine(QPointF(12 + 6 * std::cos(a), 12 + 6 * std::sin(a)),
                           QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
            }
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(Ink, 2.5));
            p.drawEllipse(QPointF(12, 12), 6, 6);
            break;
        case TdmMain::imgCheckUpdate:
            p.setPen(QPen(Ink, 2.5));
            // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
            // This arc starts at the top and runs three quarters round to the right side; the
            // arrowhead sits at its start.
            p.drawArc(QRectF(4, 4, 16, 16), 90 * 16, 270 * 16);
            p.setBrush(Ink);
            p.drawPolygon(QPolygonF({QPointF(12, 1), QPointF(17, 4), QPointF(12, 7)}));
            break;
        case TdmMain::imgSignin:
            p.setPen(QPen(Ink, 2));
            p.drawRect(13, 3, 8, 18);
            p.setPen(QPen(Accent, 2.5));
            p.drawLine(2, 12, 14, 12);
            p.drawLine(10, 8, 14, 12);
            p.drawLine(10, 16, 14, 12);
            break;
        // The count is no picture; the case completes the switch and would give an empty pixmap.
        case TdmMain::imgCount:
            break;
    }
    return pixmap;
}

QPixmap Gray(const QPixmap& pixmap, bool faded) {
    // The fixed format of 32 bits a pixel is what lets each line be walked as an array of QRgb
    // below.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            int g = qGray(line[x]);
            // Fading squeezes the gray into the upper half of the range, 0 to 128 and 255 to 255,
            // and the alpha is halved as well, so 255 becomes 127. Transparent pixels stay
            // transparent.
            if (faded) g = 128 + g / 2;
            line[x] = qRgba(g, g, g, faded ? qAlpha(line[x]) / 2 : qAlpha(line[x]));
        }
    }
    return QPixmap::fromImage(image);
}

// The dashboard picture: a field of stars crossed by an orbit with its asteroid.
QPixmap AboutPicture() {
    QPixmap pixmap = Canvas(160);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient sky(QPointF(80, 80), 78);
    sky.setColorAt(0, QColor(0x1E, 0x3C, 0x72));
    sky.setColorAt(1, QColor(0x0B, 0x16, 0x33));
    p.setBrush(sky);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(80, 80), 78, 78);
    p.setBrush(Qt::white);
    const QPointF stars[] = {{40, 50}, {110, 38}, {60, 112}, {122, 100}, {88, 64}, {48, 86}, {102, 128}, {72, 30}};
    for (const QPointF& s : stars) p.drawEllipse(s, 1.6, 1.6);
    // The origin moves to the centre before the turn; the other way round the picture would swing
    // about its corner. The orbit and the asteroid are both drawn in these turned coordinates,
    // which keeps them together.
    p.translate(80, 80);
    p.rotate(-25);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Accent, 2.5));
    p.drawEllipse(QPointF(0, 0), 62, 24);
    p.setBrush(Accent);
    p.setPen(Qt::NoPen);
    // The point lies on the orbit within a fraction of a pixel: (44/62)² + (17/24)² is about
    // 1.005. Changing the orbit's radii means moving it too.
    p.drawEllipse(QPointF(44, 17), 6, 6);
    return pixmap;
}

QPixmap CredentialsPicture() {
    QPixmap pixmap = Canvas(32);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Ink);
    p.drawEllipse(QPointF(16, 10), 6, 6);
    // The upper half of an ellipse centred at y = 30 makes the shoulders, from y = 18 down to 30,
    // inside the 32 pixels.
    p.drawChord(QRectF(5, 18, 22, 24), 0, 180 * 16);
    return pixmap;
}

// A small picture of the actions' list; numbers without one stay empty.
QPixmap ActionPicture(int image) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    auto folder = [&p](bool open) {
        QPainterPath path;
        path.moveTo(1, 3);
        path.lineTo(6, 3);
        path.lineTo(7.5, 5);
        path.lineTo(15, 5);
        path.lineTo(15, 14);
        path.lineTo(1, 14);
        path.closeSubpath();
        p.setBrush(Ink.lighter(170));
        p.setPen(QPen(Ink, 1));
        p.drawPath(path);
        if (open) {
            p.setBrush(Ink.lighter(140));
            p.drawPolygon(QPolygonF({QPointF(3, 8), QPointF(16, 8), QPointF(14, 14), QPointF(1, 14)}));
        }
    };
    auto pencil = [&p] {
        // The flat cap ends the thick stroke exactly at (5, 14), where the thin line of the tip
        // begins.
        p.setPen(QPen(Accent, 2.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(5, 14), QPointF(14, 5));
        p.setPen(QPen(Ink, 1));
        p.drawLine(QPointF(3, 15), QPointF(5, 14));
    };
    switch (image) {
        case 1:  // edit a configuration: a sheet with a pencil
        case 7:  // edit a task file
            p.setPen(QPen(Ink, 1));
            p.setBrush(image == 1 ? Ink.lighter(170) : Qt::white);
            p.drawRect(QRectF(2.5, 1.5, 9, 12));
            pencil();
            break;
        case 2:
            p.setPen(QPen(Ink, 2.5));
            p.drawLine(8, 2, 8, 14);
            p.drawLine(2, 8, 14, 8);
            break;
        case 4:
            p.setPen(QPen(Ink, 2.5));
            p.drawLine(2, 8, 14, 8);
            break;
        case 5:
            p.setPen(QPen(Accent, 2.5));
            p.drawLine(3, 3, 13, 13);
            p.drawLine(13, 3, 3, 13);
            break;
        case 8:
            folder(true);
            break;
        case 14:
            folder(false);
            break;
        default:
            break;
    }
    return pixmap;
}

}  // namespace

QIcon ActionIcon(int image) {
    // A number outside the list gives a null icon. A number inside it without a drawing, such as
    // 3, gives an icon made of a transparent picture.
    if (dmMain == nullptr || image < 0 || image >= static_cast<int>(dmMain->imglActions.size())) return QIcon();
    return QIcon(dmMain->imglActions[static_cast<size_t>(image)]);
}

TdmMain::TdmMain(QObject* parent) : QObject(parent) {
    // The pictures are added in the order of TImage, so an enum value serves directly as the index
    // into both lists.
    for (int i = 0; i < imgCount; ++i) {
        imglMainEnabled.push_back(Icon(static_cast<TImage>(i)));
        imglMainDisabled.push_back(Gray(imglMainEnabled.back(), true));
    }
    for (int i = 0; i < ActionImageCount; ++i) imglActions.push_back(ActionPicture(i));
    About = AboutPicture();
    AboutGray = Gray(About, false);
    Credentials = CredentialsPicture();
    // Done last, so whoever finds dmMain set also finds the lists filled.
    dmMain = this;
}

TdmMain::~TdmMain() {
    // A module created later has taken the place over and must keep it when this one goes.
    if (dmMain == this) dmMain = nullptr;
}

}  // namespace wul
