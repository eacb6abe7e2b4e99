#pragma once
// The part of the language unit that works on widgets.
#include <string>

class QAction;

// Sets both the caption and the hint of an action to the text.
void SetActionText(QAction* action, const std::string& text);
