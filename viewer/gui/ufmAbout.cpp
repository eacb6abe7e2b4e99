/*
 * Builds a dialog with a painted picture on the left and, on the right, a column of version text,
 * a rule, a link and a button. The constructor creates the children, composes the text from the
 * profile and language strings, derives the width from the text and then calls Arrange, which
 * resizeEvent repeats for later size changes. ShowAbout runs one such dialog on its own stack and
 * publishes its address in a file-level pointer for ShownAbout.
 */
#include "ufmAbout.h"

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>

#include <algorithm>
#include <random>

#include "uKezLanguage.h"
#include "uKezProfile.h"
#include "uKezApplication.h"

namespace {

TfmAbout* shown = nullptr;

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string VersionText(const std::string& format, const TAppVersion& v) {
    return Format(format, {int(v.Major), int(v.Minor), int(v.Release), int(v.Build)});
}

// The product picture: a night sky over a ringed planet.
QPixmap ProductPicture() {
    QPixmap picture(100, 256);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 256);
    sky.setColorAt(0, QColor(4, 8, 32));
    sky.setColorAt(1, QColor(24, 40, 96));
    p.fillRect(picture.rect(), sky);
    // The constant seed makes the stars fall in the same places each time the picture is painted.
    std::mt19937 seed(20240117);
    std::uniform_int_distribution<int> x(0, 99), y(0, 255), bright(120, 255);
    for (int i = 0; i < 90; ++i) {
        // One grey level serves red and green, with blue 30 higher but capped: 120 gives 150, 240
        // gives 255.
        const int b = bright(seed);
        p.setPen(QColor(b, b, std::min(255, b + 30)));
        p.drawPoint(x(seed), y(seed));
    }
    // The gradient's centre lies 6 pixels left of and above the disc's centre at (50, 170), so the
    // planet looks lit from the upper left.
    QRadialGradient body(44, 164, 34);
    body.setColorAt(0, QColor(250, 210, 150));
    body.setColorAt(1, QColor(150, 90, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(50, 170), 28, 28);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(220, 220, 240, 200), 3));
    p.drawEllipse(QPointF(50, 170), 46, 10);
    return picture;
}

}  // namespace

TfmAbout::TfmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("fmAbout");
    resize(360, 272);
    const int w = width(), h = height();
    // The width may grow from 360 to 720, while the height stays within 272 and 273; the
    // constructor's later clamp relies on these limits.
    setMinimumSize(w, h);
    setMaximumSize(2 * w, h + 1);

    Image1 = new QLabel(this);
    Image1->setGeometry(8, 8, 100, 256);
    Image1->setPixmap(ProductPicture());

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);
    // A size smaller than the window's, so that the block, its line and the splash's bar
    // under it fit above the link.
    QFont small = Label1->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    Label1->setFont(small);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setCursor(Qt::PointingHandCursor);
    QPalette pal = Label2->palette();
    pal.setColor(QPalette::WindowText, QColor(96, 102, 210));
    Label2->setPalette(pal);
    Label2->setText(kAppWebSite);
    Label2->setToolTip(kAppWebSite);
    // QLabel has no click signal, so the dialog watches the label's events and recognises the
    // click in eventFilter.
    Label2->installEventFilter(this);

    Button1 = new QPushButton("Ok", this);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    setWindowTitle(Q(ReplaceAppNames(rsfmaboutcaption)));
    std::string mode = rsappmode + ": " + GetAppModeText();
    if (KezProfile && KezProfile->DevMode) mode += "\n" + rsdevmode;
    // With no profile, default version data stands in, so the box can be built before one exists.
    const TAppInfo app = KezProfile ? KezProfile->AppInfo : TAppInfo();
    const TAppInfo package = KezProfile ? KezProfile->PackageInfo : TAppInfo();
    const std::string text = VersionText(rsfmaboutvastrelversion, package.Version) + "\n\n" +
                             VersionText(rsfmaboutappversion, app.Version) + "\n\n" + mode + "\n\n" +
                             app.LegalCopyright + "\n" + app.LegalTrademarks + "\n\n" +
                             ReplaceAppNames(rsfmaboutfilecomments);
    Label1->setText(Q(text));

    // Wide enough for two thirds of the comment line, within the limits.
    const int textWidth = QFontMetrics(Label1->font()).horizontalAdvance(Q(rsfmaboutfilecomments));
    const int left = Image1->x() + Image1->width() + 8;
    resize(std::clamp(left + textWidth / 3 * 2 + 8, minimumWidth(), maximumWidth()), h);
    Arrange();
}

// Places text and rule from the top down, button and link from the bottom up. At 360 by 272 the
// column starts at 116, is 236 wide and centres on 234, so the button goes to (197, 239).
void TfmAbout::Arrange() {
    const int left = Image1->x() + Image1->width() + 8;
    const int inner = width() - left - 8;
    const int labelHeight = Label1->heightForWidth(inner);
    Label1->setGeometry(left, 16, inner, std::max(labelHeight, 16));
    const int center = left + inner / 2;
    Bevel1->setGeometry(center - 74, Label1->y() + Label1->height() + 16, 148, 2);
    Button1->setGeometry(center - 37, height() - 8 - 25, 75, 25);
    const int linkHeight = QFontMetrics(Label2->font()).height() + 2;
    Label2->setGeometry(left, Button1->y() - 16 - linkHeight, inner, linkHeight);
}

void TfmAbout::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Arrange();
}

void TfmAbout::Label2Click() { OpenURL(Label2->toolTip().toStdString()); }

bool TfmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label2 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label2Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowAbout() {
    TfmAbout about;
    about.move(PlaceOver(nullptr, about.size()));
    shown = &about;
    about.exec();
    // Cleared before the local dialog is destroyed, so ShownAbout does not hand out a dead
    // pointer.
    shown = nullptr;
}

TfmAbout* ShownAbout() { return shown; }
