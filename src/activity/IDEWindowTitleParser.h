#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace vesk::IDEWindowTitleParser {

struct ParsedTitle {
    std::optional<QString> workspaceName;
    std::optional<QString> documentName;
    std::optional<QString> branchName;
    std::optional<QString> contextLabel;
    bool operator==(const ParsedTitle&) const = default;
};

bool isSupportedEditor(const QString& bundleID, const QString& appName);
std::optional<ParsedTitle> parse(const QString& windowTitle);

// The steps of `parse`.
QStringList splitComponents(const QString& title);
QString cleanComponent(const QString& part);
bool isFileName(const QString& text);
QString contextDisplayLabel(const QString& text);
// The name and the detail in its final parentheses ("backend (develop)" → "backend", "develop").
std::pair<QString, std::optional<QString>> splitParenthetical(const QString& text);

}  // namespace vesk::IDEWindowTitleParser
