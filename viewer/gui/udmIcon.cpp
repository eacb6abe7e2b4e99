/*
 * Builds the viewer's icon lists from the style's standard icons and ties actions to them by an
 * index. In ilCommon each icon takes two places, the enabled look at an even index and the
 * disabled one right after it, and SetActionEnabled swaps between them. The index is kept as a
 * dynamic property of the action. The TdmIcon constructor fills the lists, so an action that gets
 * its index while dmIcon is null is left without an icon.
 */
#include "udmIcon.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>

TdmIcon* dmIcon = nullptr;

namespace {

const char* const kImageIndex = "kezImageIndex";

// The style's icons that give the common pairs their enabled look, in pair order.
constexpr QStyle::StandardPixmap kCommon[20] = {
    QStyle::SP_FileIcon,          QStyle::SP_DirOpenIcon,         QStyle::SP_DialogCloseButton,
    QStyle::SP_DirClosedIcon,     QStyle::SP_TrashIcon,           QStyle::SP_FileDialogInfoView,
    QStyle::SP_ComputerIcon,      QStyle::SP_DialogCancelButton,  QStyle::SP_DesktopIcon,
    QStyle::SP_FileDialogContentsView, QStyle::SP_ArrowUp,        QStyle::SP_FileDialogDetailedView,
    QStyle::SP_DirHomeIcon,       QStyle::SP_DriveHDIcon,         QStyle::SP_MessageBoxInformation,
    QStyle::SP_MediaPlay,         QStyle::SP_DialogApplyButton,   QStyle::SP_BrowserReload,
    QStyle::SP_TitleBarNormalButton, QStyle::SP_DialogHelpButton};

QPixmap Look(QStyle* style, QStyle::StandardPixmap which, QIcon::Mode mode, int size) {
    return style->standardIcon(which).pixmap(size, size, mode);
}

QPixmap Marker(const QColor& colour) {
    QPixmap p(6, 6);
    // A new pixmap has undefined content, so the corners outside the disc must be cleared first.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(0, 0, 6, 6);
    return p;
}

}  // namespace

TdmIcon::TdmIcon(QObject* parent) : QObject(parent) {
    setObjectName("dmIcon");
    QStyle* style = QApplication::style();
    // Icon i of the table lands at 2i and 2i + 1: SP_TrashIcon, at position 4, gives entries 8 and
    // 9.
    for (QStyle::StandardPixmap which : kCommon) {
        ilCommon.push_back(Look(style, which, QIcon::Normal, 16));
        ilCommon.push_back(Look(style, which, QIcon::Disabled, 16));
    }
    for (int i = 0; i < 32; ++i) {
        // Takes 32 consecutive values of Qt's enum, so the pictures follow Qt's order and the two
        // lists share one index.
        const auto which = static_cast<QStyle::StandardPixmap>(QStyle::SP_TitleBarMenuButton + i);
        ilObjEnabled.push_back(Look(style, which, QIcon::Normal, 16));
        ilObjDisabled.push_back(Look(style, which, QIcon::Disabled, 16));
    }
    ilObjSmall.push_back(Marker(QColor(0, 160, 0)));
    ilObjSmall.push_back(Marker(QColor(200, 0, 0)));
}

int ActionImageIndex(const QAction* action) {
    // -1 means no image, both for a null action and for one whose property was never set.
    const QVariant v = action ? action->property(kImageIndex) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

void SetActionImageIndex(QAction* action, int index) {
    if (!action) return;
    // Stored even when no icon can be given, so ActionImageIndex still returns it.
    action->setProperty(kImageIndex, index);
    if (dmIcon && index >= 0 && index < static_cast<int>(dmIcon->ilCommon.size()))
        action->setIcon(QIcon(dmIcon->ilCommon[static_cast<std::size_t>(index)]));
    else
        action->setIcon(QIcon());
}

void SetActionEnabled(QAction* action, bool enabled) {
    if (!action) return;
    action->setEnabled(enabled);
    // The parity tells the present look: enabling turns 9 into 8, disabling turns 8 into 9, and an
    // index that already fits stays.
    const int index = ActionImageIndex(action);
    if (index == -1) return;
    if (enabled && index % 2 == 1)
        SetActionImageIndex(action, index - 1);
    else if (!enabled && index % 2 == 0)
        SetActionImageIndex(action, index + 1);
}
