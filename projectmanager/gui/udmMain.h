#pragma once
// The program's pictures: the image lists of the dashboard buttons (enabled and
// disabled), the list of the windows' actions, and the pictures of the dashboard and
// the credentials panel, drawn once.
#include <QIcon>
#include <QObject>
#include <QPixmap>

#include <vector>

namespace wul {

class TdmMain : public QObject {
    Q_OBJECT
public:
    enum TImage { imgProjects, imgNewProject, imgTrackProject, imgPeerLux, imgConfigManager, imgCheckUpdate, imgSignin,
                  imgCount };

    // Becomes the program's data module (dmMain) until destroyed.
    explicit TdmMain(QObject* parent = nullptr);
    ~TdmMain() override;

    std::vector<QPixmap> imglMainEnabled;
    std::vector<QPixmap> imglMainDisabled;
    // The actions' pictures, 16 by 16, by their number: 1 edit a configuration, 2 add,
    // 4 remove, 5 remove all, 7 edit a task file, 8 browse a folder, 14 a folder.
    // Numbers without a picture hold an empty one.
    static constexpr int ActionImageCount = 16;
    std::vector<QPixmap> imglActions;
    QPixmap About;
    QPixmap AboutGray;
    QPixmap Credentials;
};

// The program's data module, or none.
extern TdmMain* dmMain;

// The action picture of that number; none without a data module.
QIcon ActionIcon(int image);

}  // namespace wul
