// orvexconfigmanager [FILE]: the editor of user configurations.
#include <QApplication>

#include "Manager.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Manager manager;
    manager.show();
    return app.exec();
}
