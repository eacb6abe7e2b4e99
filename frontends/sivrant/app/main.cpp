// sivrant: plots the objects of a survey of processed series and saves reports of them
// through quessel.
#include <QApplication>

#include "uSivrant.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    return app.exec();
}
