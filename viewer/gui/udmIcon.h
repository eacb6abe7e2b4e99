#pragma once
// The data module of the viewer's shared image lists:
//   ilCommon      40 icons 16 x 16 of the main menu and actions, in pairs: an even index
//                 is the enabled look, the next odd index the greyed look of the same icon;
//   ilObjEnabled  32 tool-bar icons of the tool windows and object frames, 16 x 16;
//   ilObjDisabled the same icons at the same indexes, greyed;
//   ilObjSmall    2 small markers, 6 x 6.
// SetActionEnabled switches an action and shows the matching member of its icon pair.
#include <QObject>
#include <QPixmap>

#include <vector>

class QAction;

class TdmIcon : public QObject {
    Q_OBJECT
public:
    explicit TdmIcon(QObject* parent = nullptr);

    std::vector<QPixmap> ilCommon;
    std::vector<QPixmap> ilObjEnabled;
    std::vector<QPixmap> ilObjDisabled;
    std::vector<QPixmap> ilObjSmall;
};

// The one data module of the run.
extern TdmIcon* dmIcon;

// The index of an action's image in ilCommon, -1 for none; setting it also sets the icon.
int ActionImageIndex(const QAction* action);
void SetActionImageIndex(QAction* action, int index);

// Enables or disables the action; an action with an image then shows the enabled (even)
// or greyed (odd) member of its pair.
void SetActionEnabled(QAction* action, bool enabled);
