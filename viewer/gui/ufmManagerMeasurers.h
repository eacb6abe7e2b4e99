#pragma once
// The tool window of the hand measurement of objects.
// It stays empty until its content is built.
#include <Qt>

#include "ufmFormDock.h"

#include <stdexcept>
#include <string>

class TKezFits;

class EKezMeasurer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TfmManagerMeasurers : public TfmFormDock {
    Q_OBJECT
public:
    TfmManagerMeasurers();
    void UpdateLanguage() override;

    // A click with Ctrl held on the image view (x, y in the picture's pixels). Until
    // the active measurer frame takes clicks, a left click brings the window up.
    // Makes the measurer of that class current and shows the window; its class name, or
    // empty when the window cannot be used.
    std::string OpenMeasurer(const std::string& frameClass);
    const std::string& CurrentMeasurer() const { return currentMeasurer_; }
    void ImageMouseDown(Qt::MouseButton button, QWidget* image, int x, int y, TKezFits* fits);

private:
    std::string currentMeasurer_;
};

// The one window of the run.
extern TfmManagerMeasurers* fmManagerMeasurers;
