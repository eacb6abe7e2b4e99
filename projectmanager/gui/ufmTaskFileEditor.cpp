/*
 * Shows an XML text in a modal editor window and colours it as it is edited. The dialog's
 * constructor builds the editor, attaches the highlighter to its document and then loads the text;
 * callers read the outcome through Modified() and Text(). Qt calls highlightBlock one line at a
 * time, so the block state saved with each line is what carries an unclosed comment into the next.
 */
#include "ufmTaskFileEditor.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

namespace wul {

namespace {

// Qt reports -1 as the state before the first line, which differs from InComment, so a document
// starts outside a comment.
enum TBlockState { InText = 0, InComment = 1 };

}  // namespace

TWulXmlHighlighter::TWulXmlHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    TagFormat.setForeground(QColor(0x00, 0x00, 0x80));
    TagFormat.setFontWeight(QFont::Bold);
    AttributeFormat.setForeground(QColor(0x80, 0x00, 0x00));
    ValueFormat.setForeground(QColor(0x00, 0x00, 0xFF));
    CommentFormat.setForeground(QColor(0x00, 0x80, 0x00));
    CommentFormat.setFontItalic(true);
}

void TWulXmlHighlighter::highlightBlock(const QString& text) {
    static const QRegularExpression tag(R"(</?[\w:.\-]+|/?>|<\?[\w:.\-]*|\?>|<!\w+)");
    static const QRegularExpression attribute(R"(([\w:.\-]+)\s*=\s*("[^"]*"|'[^']*'))");
    int start = 0;
    // A comment from an earlier line goes on until its end.
    if (previousBlockState() == InComment) {
        const int end = text.indexOf("-->");
        if (end < 0) {
            setFormat(0, text.size(), CommentFormat);
            setCurrentBlockState(InComment);
            return;
        }
        setFormat(0, end + 3, CommentFormat);
        start = end + 3;
    }
    // Set before the scan, and replaced by InComment below only if a comment stays open at the
    // line's end.
    setCurrentBlockState(InText);
    // Outside comments: tags and their attributes.
    int from = start;
    while (from < text.size()) {
        // For <a b="1"><!-- x the comment starts at 9: the first nine characters are matched as
        // markup, the last six coloured as comment, and the state becomes InComment.
        const int comment = text.indexOf("<!--", from);
        const int stop = comment < 0 ? text.size() : comment;
        const QString part = text.mid(from, stop - from);
        for (auto it = tag.globalMatch(part); it.hasNext();) {
            auto m = it.next();
            setFormat(from + m.capturedStart(), m.capturedLength(), TagFormat);
        }
        // Runs after the tags so that its formats win: in x="<b>" the tag pattern also matches
        // inside the quotes, and the value colour then covers it.
        for (auto it = attribute.globalMatch(part); it.hasNext();) {
            auto m = it.next();
            setFormat(from + m.capturedStart(1), m.capturedLength(1), AttributeFormat);
            setFormat(from + m.capturedStart(2), m.capturedLength(2), ValueFormat);
        }
        if (comment < 0) break;
        // Searching past the four opening characters keeps the dashes of <!--> from counting as
        // the end too.
        const int end = text.indexOf("-->", comment + 4);
        if (end < 0) {
            setFormat(comment, text.size() - comment, CommentFormat);
            setCurrentBlockState(InComment);
            break;
        }
        setFormat(comment, end + 3 - comment, CommentFormat);
        from = end + 3;
    }
}

TfmTaskFileEditor::TfmTaskFileEditor(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    setModal(true);
    resize(600, 600);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        // Relies on the size set above: an available area of 1920 by 1040 at the origin has its
        // centre at (959, 519), giving (659, 219).
        move(desktop.center() - QPoint(width() / 2, height() / 2));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bvlTop = new QFrame(this);
    bvlTop->setFrameShape(QFrame::HLine);
    bvlTop->setFrameShadow(QFrame::Sunken);
    bvlTop->setFixedHeight(4);
    layout->addWidget(bvlTop);
    synEdit = new QPlainTextEdit(this);
    synEdit->setFrameShape(QFrame::NoFrame);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Without a desktop theme the "fixed" system font is the general one.
    if (!QFontInfo(font).fixedPitch()) {
        font.setFamily("monospace");
        font.setStyleHint(QFont::TypeWriter);
    }
    synEdit->setFont(font);
    synEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    synXml = new TWulXmlHighlighter(synEdit->document());
    synEdit->setPlainText(text);
    // Makes the loaded text the baseline against which Modified() reports.
    synEdit->document()->setModified(false);
    layout->addWidget(synEdit);
}

bool TfmTaskFileEditor::Modified() const { return synEdit->document()->isModified(); }

QString TfmTaskFileEditor::Text() const { return synEdit->toPlainText(); }

}  // namespace wul
