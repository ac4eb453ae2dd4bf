// The dialog's messages as the person reads them.
#pragma once

#include <QString>

namespace texts {
inline const QString kConnectFirst = QStringLiteral("Please connect to a device first.");
inline const QString kEnterInteger = QStringLiteral("Enter an integer.");
inline const QString kEnterRange = QStringLiteral("Enter an integer between 1 and 250.");
inline const QString kResetFailed = QStringLiteral("Failed to disable blink pattern");
inline const QString kDutyFailed = QStringLiteral("Failed to retrieve blink statistics");
inline const QString kDisconnectFailed = QStringLiteral("Failed to disconnect.");
// "Failed to connect to <path>."
inline QString ConnectFailed(const QString& path) {
  return QStringLiteral("Failed to connect to ") + path + QStringLiteral(".");
}
}  // namespace texts
