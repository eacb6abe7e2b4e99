#pragma once
// What the viewer's windows need of the application: its main form, the screen's work
// area, and the placing of a dialog or panel over an owner control so that it stays
// inside the main form and the work area.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The main form (none before the main window exists).
QWidget* GetMainForm();
void SetMainForm(QWidget* form);

// The work area of the screen that shows the main form (the primary screen without one).
QRect ScreenWorkArea();

// Brings the application back when the main form is minimised.
void RestoreApplication();

// The screen position of a box of the given size centred over the owner's client area (or
// over the main form without an owner), then kept 10 pixels inside the main form and 10
// pixels inside the work area; the work area wins, and the right and bottom limits win
// over the left and top ones. Windows are measured by their client areas.
QPoint PlaceOver(QWidget* owner, QSize size);
