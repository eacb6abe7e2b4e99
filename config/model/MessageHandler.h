#pragma once
// Keeps the last message the schema classes report, so that the caller can name the
// place where a schema or a configuration went wrong.
#include <QAbstractMessageHandler>
#include <QSourceLocation>
#include <QString>
#include <QUrl>

class MessageHandler : public QAbstractMessageHandler {
public:
    MessageHandler() : QAbstractMessageHandler(nullptr) {}
    ~MessageHandler() override = default;

    QtMsgType type = QtDebugMsg;
    QString description;
    QSourceLocation sourceLocation;

protected:
    void handleMessage(QtMsgType type, const QString& description, const QUrl& identifier,
                       const QSourceLocation& sourceLocation) override;
};
