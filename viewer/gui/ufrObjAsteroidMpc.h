#pragma once
// The frame of the asteroids identified with the MPC catalogue.
#include "ufrObjMarkFrame.h"

class TfrObjAsteroidMpc : public TfrObjMarkFrame {
    Q_OBJECT
public:
    explicit TfrObjAsteroidMpc(QWidget* owner);
    static bool IsAvailable();
};
