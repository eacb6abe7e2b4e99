#pragma once
// Every message box of the project manager goes through one small interface, so that the
// windowed program shows real boxes while tests answer them without waiting on a modal one.
#include <string>
#include <vector>

namespace wul {

enum class TWulDialogKind { Information, Warning, Error, Confirmation };

class TWulDialogs {
public:
    virtual ~TWulDialogs() = default;
    // Shows a message with the buttons in order and answers the index of the button
    // chosen, or -1 when the box was closed without one.
    virtual int Show(TWulDialogKind kind, const std::string& caption, const std::string& text,
                     const std::vector<std::string>& buttons) = 0;
};

// The dialogs in use. Until a program installs its own, messages are written to the
// standard error and answered with -1 (no button chosen).
TWulDialogs& WulDialogs();
// Installs dialogs (not owned); nullptr restores the default.
void SetWulDialogs(TWulDialogs* dialogs);

// A warning with an OK button.
void ShowWarning(const std::string& caption, const std::string& text);
// An error with an OK button.
void ShowError(const std::string& caption, const std::string& text);

}  // namespace wul
