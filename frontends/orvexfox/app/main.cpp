// orvexfox: drives the outside guest client from one window.
#include <QApplication>

#include "ufmmain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("orvexfox");
    TfmMain fmMain;
    fmMain.show();
    return QApplication::exec();
}
