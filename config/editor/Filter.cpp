#include "Filter.h"

#include <QAction>
#include <QIcon>

// Resources of a static library are registered by hand, once, outside any namespace.
static void InitEditorResources() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(editor);
        return true;
    }();
    (void)registered;
}

Filter::Filter(QWidget* parent) : QLineEdit(parent) {
    _setup();
    _init();
    _connect();
}

void Filter::_setup() { forcedClear = false; }

void Filter::_init() {
    InitEditorResources();
    addAction(QIcon(":/graphics/search.png"), QLineEdit::LeadingPosition);
    setPlaceholderText("Search...");
    setClearButtonEnabled(true);
}

void Filter::_connect() { connect(this, &QLineEdit::textChanged, this, &Filter::sl_textChenged); }

void Filter::sl_textChenged(const QString& filter) {
    if (!filter.isEmpty()) {
        emit sig_searchQuery(filter);
        return;
    }
    if (forcedClear) {
        forcedClear = false;
        return;
    }
    emit sig_reset(true);
}

void Filter::sl_textForcedCleared() {
    if (text().isEmpty()) return;
    // The change that clear() causes is the one sl_textChenged swallows.
    forcedClear = true;
    clear();
}
