/*
 * Builds a fixed-size modal window with a read-only HTML text, a link line and an Ok button.
 * create() is the whole life of one dialog: it constructs it, runs it and frees it.
 */
#include "DialogInfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <memory>

DialogInfo::DialogInfo(QString const& title, QString const& text, QString const& link, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    _setup();
    _init(title, text, link);
    _connect();
}

void DialogInfo::_setup() {
    textView = nullptr;
    linkLabel = nullptr;
    okButton = nullptr;
}

void DialogInfo::_init(QString const& title, QString const& text, QString const& link) {
    setWindowTitle(title);
    textView = new QTextEdit(this);
    // The text is rendered as HTML, so markup in it takes effect and plain line breaks collapse.
    textView->setHtml(text);
    textView->setReadOnly(true);

    linkLabel = new QLabel(this);
    linkLabel->setTextFormat(Qt::RichText);
    linkLabel->setOpenExternalLinks(true);
    // Escaping keeps a quote in the link from ending the href attribute early, and turns & into
    // &amp;. With no link the label stays empty.
    if (!link.isEmpty())
        linkLabel->setText(QString("<a href=\"%1\">Online documentation</a>").arg(link.toHtmlEscaped()));

    okButton = new QPushButton("Ok", this);

    auto* layout = new QGridLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(textView, 0, 0, 2, 3);
    layout->addWidget(linkLabel, 2, 0, 1, 3);
    layout->addWidget(okButton, 3, 2);
}

void DialogInfo::_connect() { connect(okButton, &QPushButton::clicked, this, &QDialog::accept); }

int DialogInfo::create(QString const& title, QString const& text, QString const& link, QWidget* parent) {
    // Freed on return even when it has a parent; otherwise closed dialogs would gather as hidden
    // children of that parent.
    std::unique_ptr<DialogInfo> dialog(new DialogInfo(title, text, link, parent));
    return dialog->exec();
}
