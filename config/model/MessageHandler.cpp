/*
 * Each reported message overwrites the stored one, so callers see just the latest.
 */
#include "MessageHandler.h"

void MessageHandler::handleMessage(QtMsgType type_, const QString& description_, const QUrl&,
                                   const QSourceLocation& sourceLocation_) {
    type = type_;
    description = description_;
    sourceLocation = sourceLocation_;
}
