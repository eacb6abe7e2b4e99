#pragma once
// The program's pictures: the image lists of the dashboard buttons (enabled and
// disabled) and the pictures of the dashboard and the credentials panel, drawn once.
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
    QPixmap About;
    QPixmap AboutGray;
    QPixmap Credentials;
};

// The program's data module, or none.
extern TdmMain* dmMain;

}  // namespace wul
