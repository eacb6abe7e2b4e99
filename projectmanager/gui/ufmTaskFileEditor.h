#pragma once
// The task file editor: a modal window with an XML source editor in the system's
// fixed-pitch font.
#include <QDialog>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QFrame;
class QPlainTextEdit;

namespace wul {

// Colours tags, attribute names and values, comments and declarations of XML text.
class TWulXmlHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit TWulXmlHighlighter(QTextDocument* document);

    QTextCharFormat TagFormat, AttributeFormat, ValueFormat, CommentFormat;

protected:
    void highlightBlock(const QString& text) override;
};

class TfmTaskFileEditor : public QDialog {
    Q_OBJECT
public:
    TfmTaskFileEditor(const QString& caption, const QString& text, QWidget* parent = nullptr);

    QFrame* bvlTop;
    QPlainTextEdit* synEdit;
    TWulXmlHighlighter* synXml;

    // Whether the text was changed since it was loaded.
    bool Modified() const;
    QString Text() const;
};

}  // namespace wul
